#include "playlist/audioCDman.h"
#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/Winsock.h"
#include "platform/appPath.h"
#include "platform/cdAudio.h"
#include "platform/drives.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "players/mp3man.h"
#include "playlist/frmAddAudioCD.h"
#include "playlist/playlistMan.h"
#include "song/song.h"
#include <QCheckBox>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace audioCDman {
namespace {
// The tracks and songs are shared so that a step waiting for a plugin keeps its own alive.
std::vector<std::shared_ptr<cdTrack>> g_tracks;
std::vector<std::shared_ptr<song>> g_songs;
int g_targetMode = 0;
bool g_noRip = false;
bool g_busy = false;
int g_dbState = 0;
QString g_discID;
// Counts the imports ended: a loop that sees it change stops, its import having been ended
// (the add-CD window closed) while it waited.
int g_ended = 0;
// The ripped tracks of the running import that were not encoded, and where each one's WAV
// file is kept (empty: none was left).
struct NotEncoded {
    int track = 0;
    QString title, wave;
};
std::vector<NotEncoded> g_notEncoded;
// WAV files that could be kept nowhere but in "ripTemp": the shut-down leaves them.
QStringList g_keptInRipTemp;

// Frames before the first track: the CD database counts offsets from the start of the disc.
constexpr qint64 kLeadIn = 150;
constexpr qint64 kFramesPerSecond = 75;

frmAddAudioCD* window()
{
    return frmAddAudioCD::exists() ? frmAddAudioCD::get() : nullptr;
}

bool connected()
{
    frmAddAudioCD* w = window();
    return w && w->dbSock->State() == Winsock::sckConnected;
}

void send(const QString& line)
{
    if (connected())
        window()->dbSock->SendData((line + "\r\n").toUtf8());
}

// Runs a plugin command with its batch window shown, and waits for it, or until the import
// is ended; false when the import was ended meanwhile (the plugin may still be at work).
bool runPlugin(const QString& command)
{
    QCheckBox* showBat = frmSettings::get()->chkShowBat;
    const bool wasShown = showBat->isChecked();
    showBat->setChecked(true);
    const int ended = g_ended;
    clsThread thread;
    if (thread.launch(command, 600))
        waitWhile([&] { return ended == g_ended && thread.isOpen(); });
    showBat->setChecked(wasShown);
    return ended == g_ended;
}

// Moves the WAV file of a track that was not encoded out of "ripTemp", which the shut-down
// empties: to the import folder, where the user finds the disc's music, under its readable name
// (the next free name when that is taken); where it cannot go there, to "ripKept" in the
// program folder. The path it is kept at, or "" when there is no WAV file.
QString keepWave(const cdTrack& t)
{
    const QString wave = t.wavFile();
    if (wave.isEmpty() || !fs::fileExists(wave))
        return QString();
    const QString name = t.readableName("wav");
    for (const QString& folder : {libraryMan::getHDDCopyPath(true), App::Path() + "\\ripKept"}) {
        if (folder.isEmpty() || (!fs::dirExists(folder) && !fs::makeDir(folder)))
            continue;
        for (int n = 1; n <= 99; ++n) {
            const QString to = folder + "\\" + (n == 1 ? name : toolBox::numberedFilename(name, n));
            if (fs::move(wave, to, false))
                return to;
            if (!fs::exists(to))
                break; // not a taken name: this folder will not take it
        }
    }
    g_keptInRipTemp << wave;
    return wave;
}

// The track was ripped but will not be added: its WAV file is kept and named at the end.
void notEncoded(const cdTrack& t, const QString& why)
{
    const QString wave = keepWave(t);
    mainModule::logError("audioCDman.encTrack", "track " + rt::format(t.trackNum(), "00") + " was not added: " + why +
                                                    (wave.isEmpty() ? QString("; no WAV file was left")
                                                                    : "; its WAV file is kept as " + drives::toShown(wave)));
    g_notEncoded.push_back({t.trackNum(), t.title(), wave});
}

// One message for all the tracks of the import that were ripped but not encoded.
void reportNotEncoded()
{
    if (g_notEncoded.empty())
        return;
    const auto list = std::exchange(g_notEncoded, {});
    QStringList lines;
    lines << (list.size() == 1 ? QString("A track was not encoded to MP3, so it was not added to the library:")
                               : QString::number(list.size()) +
                                     " tracks were not encoded to MP3, so they were not added to the library:");
    for (const NotEncoded& e : list)
        lines << "Track " + rt::format(e.track, "00") + " (" + e.title + "): " +
                     (e.wave.isEmpty() ? QString("the encoder left no WAV file")
                                       : "its WAV file is kept as " + drives::toShown(e.wave));
    mainModule::setStatus(lines.front(), true);
    dialogs::msgBox(lines.join("\r\n"), dialogs::vbOKOnly | dialogs::vbExclamation);
}

QString expandForTrack(const QString& script, const cdTrack& t)
{
    QString id = t.cdaID(), title = t.title(), artist;
    const QString cdIndex = rt::str(mainModule::getCDRomIndex(t.driveLetter()));
    return libraryMan::expandScriptVariables(script, id, t.trackNum(), title, cdIndex, artist, QString(), nullptr);
}

// The most of the server's reply a message quotes (the whole reply is in the debug log).
constexpr qsizetype kQuotedChars = 500;

// Shows why the lookup failed and ends the import without songs.
void endImport(const QString& text, const QString& reply)
{
    const QString quoted = reply.size() > kQuotedChars ? reply.left(kQuotedChars) + "..." : reply;
    dialogs::msgBox(text + "\r\n" + quoted, dialogs::vbOKOnly);
    dbAddCDTracksDone();
}

// A list or a record ends with a line holding a dot; a server may end its lines with LF alone.
bool isComplete(const QString& reply)
{
    QStringView r(reply);
    if (r.endsWith(u"\r\n"))
        r.chop(2);
    else if (r.endsWith(u'\n'))
        r.chop(1);
    else
        return false;
    return r.endsWith(u"\n.");
}

void quitAndClose()
{
    send("quit");
    g_dbState = 0;
    doEvents();
    if (frmAddAudioCD* w = window())
        w->dbSock->Close();
    doEvents();
}

void showMatchList(const QString& reply)
{
    frmAddAudioCD* w = window();
    if (!w)
        return;
    w->frmMatchList->move(2, 4); // 30, 60 twips
    w->frmMatchList->setVisible(true);
    w->lstMatches->clear();
    w->lstMatches->addItems(matchLines(reply));
}
}

void setNoRip(bool noRip) { g_noRip = noRip; }
void setTargetMode(int mode) { g_targetMode = mode; }
int targetMode() { return g_targetMode; }
bool noRip() { return g_noRip; }
bool busy() { return g_busy; }
QStringList keptInRipTemp() { return g_keptInRipTemp; }
int dbState() { return g_dbState; }
QString discID() { return g_discID; }
int trackCount() { return int(g_tracks.size()); }
cdTrack& track(int n) { return *g_tracks.at(n - 1); }
int songCount() { return int(g_songs.size()); }
song& songAt(int n) { return *g_songs.at(n - 1); }

void resetStuff()
{
    g_tracks.clear();
    g_songs.clear();
}

void addCDAudio(bool useDatabase, const QString& driveLetter, int numTracks)
{
    // The tracks of a running import stay as they are until it ends.
    if (g_busy) {
        mainModule::debugLog("Leaving audioCDman.addCDAudio() : an import is still under way.");
        if (frmAddAudioCD* w = window())
            w->tmrNetTimeout->stop();
        return;
    }
    if (g_targetMode == 0 && !g_noRip) {
        libraryMan::setHDDCopyPath(QString());
        const bool none = libraryMan::getHDDCopyPath(false).isEmpty();
        // A folder typed into the settings file as no full path is refused by name.
        if (none || !libraryMan::importFolderUsable()) {
            if (none)
                mainModule::debugLog("Exiting addCDAudio, no import folder.  User aborted?", true);
            // Nothing was started: the time-out must not import the tracks of an earlier disc.
            if (frmAddAudioCD* w = window()) {
                w->tmrNetTimeout->stop();
                w->connectTime = 0;
            }
            return;
        }
    }
    resetStuff();
    const int limit = numTracks > 0 ? numTracks : 250;
    for (int n = 1; n <= limit; ++n) {
        auto t = std::make_shared<cdTrack>();
        t->init(n, driveLetter);
        frmAddAudioCD* w = window();
        t->enabled(w && n <= 99 ? w->isTrackEnabled(n) : false);
        if (!t->loadDataFromCDA())
            break;
        g_tracks.push_back(t);
    }
    if (useDatabase)
        dbStart();
    else
        addCDTracksAsSongs();
}

void addCDTracksAsSongs()
{
    if (g_busy) {
        mainModule::debugLog("Leaving audioCDman.addCDTracksAsSongs() : It appears that the Rip & Encode process is "
                             "already under way.");
        return;
    }
    g_busy = true;
    g_notEncoded.clear();
    if (frmAddAudioCD* w = window())
        w->tmrNetTimeout->stop();
    // Closing the add-CD window ends the import: the loop stops at its next step.
    const int ended = g_ended;
    const auto tracks = g_tracks;
    for (int n = 1; n <= int(tracks.size()) && ended == g_ended; ++n) {
        if (!tracks[n - 1]->enabled())
            continue;
        switch (g_targetMode) {
        case 0:
            if (g_noRip)
                makeSong(n);
            else if (ripTrack(n) && ended == g_ended && encTrack(n) && ended == g_ended)
                makeSong(n);
            break;
        case 1:
        case 2:
        case 3: makeSong(n); break;
        default: break;
        }
    }
    if (ended != g_ended) {
        mainModule::debugLog("Leaving audioCDman.addCDTracksAsSongs() : the import was ended before its last track.");
        reportNotEncoded();
        return;
    }
    dbAddCDTracksDone();
    reportNotEncoded();
}

bool ripTrack(int n)
{
    if (n < 1 || n > trackCount())
        return false;
    const auto t = g_tracks[n - 1];
    const QString script = frmSettings::get()->pluginScript(0);
    if (script.isEmpty()) {
        dialogs::msgBox("The CD ripping plugin is not configured, failed to copy song from cd.");
        return false;
    }
    const QString command = expandForTrack(script, *t);
    mainModule::setStatus("Launching CD ripper plugin...", true);
    runPlugin(command);
    mainModule::setStatus("Done ripping CD track", true);
    t->wavFile(App::Path() + "\\ripTemp\\" + t->cdaID() + ".wav");
    return true;
}

bool encTrack(int n)
{
    if (n < 1 || n > trackCount())
        return false;
    const auto t = g_tracks[n - 1];
    const QString script = frmSettings::get()->pluginScript(1);
    if (script.isEmpty()) {
        dialogs::msgBox("MP3 Encoder plugin is not configured, failed to encode file.  Wave file is still in "
                        "'ripTemp' folder.");
        if (fs::fileExists(t->wavFile()))
            notEncoded(*t, "the MP3 encoder plugin is not configured");
        return false;
    }
    if (!toolBox::fileReadable(t->wavFile())) {
        dialogs::msgBox("Something must have gone wrong during the ripping process!\r\n"
                        "When I went to start encoding to MP3, I couldn't find the .wav file!");
        return false;
    }
    const QString command = expandForTrack(script, *t);
    mainModule::setStatus("Starting mp3 encoder plugin...", true);
    if (!runPlugin(command))
        return false; // the import was ended: the encoder's files are its own
    mainModule::setStatus("Done encoding to mp3", true);
    t->mp3File(libraryMan::getHDDCopyPath(true) + "\\" + t->cdaID() + ".mp3");
    // An encoder that is missing, failed or found the disk full leaves no file, or an empty one.
    const QString mp3 = t->mp3File();
    if (!fs::fileExists(mp3) || fs::length(mp3) <= 0) {
        const bool empty = fs::fileExists(mp3);
        if (empty)
            fs::remove(mp3);
        notEncoded(*t, "the encoder " + QString(empty ? "left an empty file " : "did not make ") + drives::toShown(mp3));
        return false;
    }
    if (frmAddAudioCD* w = window())
        w->disableTrack(t->trackNum());
    return true;
}

void makeSong(int n)
{
    if (n < 1 || n > trackCount())
        return;
    const auto t = g_tracks[n - 1];
    auto s = std::make_shared<song>();
    g_songs.push_back(s);
    s->artist(t->artist());
    s->album(t->album());
    s->title(t->title());
    s->genre(t->genre());
    const QString label = t->artist() + "-" + t->album();
    if (g_targetMode == 0 && !g_noRip) {
        const QString name = t->newMP3Filename();
        const double size = t->getMP3FileSize();
        s->init(0, size, QString(), name, libraryMan::getHDDCopyPath(true), false, QString(), QString());
        libraryMan::addSongObject(*s, QString());
    } else {
        s->init(0, 0, t->trackFile(), t->trackFile(), t->driveLetter() + ":\\", false, label, t->cdaID());
        s->IDnum(t->cdaID());
        switch (g_targetMode) {
        case 0: libraryMan::addSongObject(*s, "true"); break;
        case 1: mp3man::addSong(*s, "true", false); break;
        case 2: mixDiscMan::addSong(*s, "true", false); break;
        case 3: playlistMan::addSong(*s, "false", false); break;
        default: break;
        }
    }
    listman::refreshList();
}

void dbAddCDTracksDone()
{
    g_busy = false;
    // The lookup ends with the import: a reply read after this is nobody's.
    g_dbState = 0;
    ++g_ended;
    if (frmAddAudioCD* w = window()) {
        w->tmrNetTimeout->stop();
        w->connectTime = 0;
        if (w->dbSock->State() != Winsock::sckClosed)
            w->dbSock->Close();
        frmAddAudioCD::unload();
    }
    if (frmMain::exists())
        frmMain::get()->picHourglass->hide();
    mainModule::setStatus(" ", true);
}

// ---- CD database conversation

QString helloCommand()
{
    return "cddb hello velloquinUser velloquinHost velloquin " + mainModule::progVer();
}

void dbStart()
{
    g_dbState = 1;
    g_discID.clear();
    QPointer<frmAddAudioCD> w = window();
    if (!w)
        return;
    if (w->dbSock->State() != Winsock::sckClosed) {
        w->dbSock->Close();
        doEvents();
        if (!w)
            return;
    }
    w->dbSock->RemoteHost = w->txtServer->text().trimmed();
    const double port = std::round(rt::val(w->txtPort->text()));
    w->dbSock->RemotePort = port >= 1 && port <= 65535 ? int(port) : 0;
    mainModule::setStatus("Connecting to online CD database...", true);
    w->dbSock->Connect();
}

void dbConnectionFailed(const QString& text)
{
    if (g_busy || g_dbState < 1 || g_dbState > 4 || !window())
        return;
    g_dbState = 0;
    mainModule::setStatus(text, true);
    addCDTracksAsSongs();
    mainModule::setStatus(text, true);
}

namespace {
// The table of contents of the disc the tracks were read from, when its drive can give one
// and it is still that disc.
bool discToc(std::vector<cdAudio::TocEntry>& toc)
{
    if (g_tracks.empty() || g_tracks.front()->driveLetter().isEmpty())
        return false;
    const drives::Drive* d = drives::find(g_tracks.front()->driveLetter().at(0));
    if (!d || !cdAudio::tableOfContents(d->mountPoint, toc) || toc.back().track != cdAudio::kLeadOut)
        return false;
    for (const auto& t : g_tracks) {
        const auto same = [&t](const cdAudio::TocEntry& e) {
            return e.track == t->trackNum() && e.startSector == t->startSector();
        };
        if (std::none_of(toc.begin(), toc.end(), same))
            return false;
    }
    return true;
}
}

QString getDiscTOC()
{
    // The database counts every track of the disc, the data track of an enhanced CD too, and
    // its playing time runs to the disc's lead-out.
    std::vector<cdAudio::TocEntry> toc;
    if (discToc(toc)) {
        QStringList parts{QString::number(toc.size() - 1)};
        for (size_t i = 0; i + 1 < toc.size(); ++i)
            parts << QString::number(toc[i].startSector + kLeadIn);
        parts << QString::number((toc.back().startSector + kLeadIn) / kFramesPerSecond);
        return parts.join(' ');
    }
    // Without one: the tracks read from the track files.
    QStringList parts{QString::number(trackCount())};
    for (const auto& t : g_tracks)
        parts << QString::number(t->startSector() + kLeadIn);
    // The playing time runs to the end of the last track; a track file without its length in
    // sectors leaves the sum of the track lengths and the lead-in.
    qint64 seconds = 0;
    if (!g_tracks.empty() && g_tracks.back()->lengthSectors() > 0) {
        const cdTrack& last = *g_tracks.back();
        seconds = (last.startSector() + last.lengthSectors() + kLeadIn) / kFramesPerSecond;
    } else {
        for (const auto& t : g_tracks)
            seconds += t->Length();
        seconds += kLeadIn / kFramesPerSecond;
    }
    parts << QString::number(seconds);
    return parts.join(' ');
}

QString unescapeValue(const QString& value)
{
    if (!value.contains(u'\\'))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        const QChar next = i + 1 < value.size() ? value[i + 1] : QChar();
        if (c == u'\\' && (next == u'n' || next == u't' || next == u'\\')) {
            out += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : QChar(u'\\');
            ++i;
        } else {
            out += c; // any other backslash is the text's own
        }
    }
    return out;
}

QStringList matchLines(const QString& reply)
{
    QStringList out;
    QString text = reply;
    text.replace('\r', '\n');
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith("211") && !line.startsWith('.'))
            out << line;
    return out;
}

void takeRecord(const QString& reply)
{
    const QString firstLine = reply.section('\n', 0, 0).section('\r', 0, 0);
    const QString category = firstLine.section(' ', 1, 1);
    for (const auto& t : g_tracks)
        t->genre(category);
    // A value too long for one line goes on in further lines of the same key: the pieces are
    // joined in their order.
    bool hasDiscTitle = false;
    QString discTitle;
    std::map<int, QString> titles;
    QString text = reply;
    text.replace('\r', '\n');
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        const QString key = line.left(6).toLower();
        if (key == "dtitle") {
            hasDiscTitle = true;
            discTitle += line.mid(7);
        } else if (key == "ttitle") {
            const int eq = line.indexOf('=');
            if (eq < 0)
                continue;
            const double n = std::round(rt::val(line.mid(6, eq - 6)));
            if (n + 1 >= 1 && n + 1 <= trackCount())
                titles[int(n)] += line.mid(eq + 1);
        }
    }
    if (hasDiscTitle) {
        // "Artist / Album": only the slash between blanks parts them, a slash inside a name
        // ("AC/DC", "Face/Off") is the name's own. A title without that separator names both.
        discTitle = unescapeValue(discTitle);
        const qsizetype slash = discTitle.indexOf(" / ");
        const QString artist = (slash < 0 ? discTitle : discTitle.left(slash)).trimmed();
        const QString album = (slash < 0 ? discTitle : discTitle.mid(slash + 3)).trimmed();
        for (const auto& t : g_tracks) {
            t->artist(artist);
            t->album(album);
        }
    }
    for (const auto& [n, title] : titles)
        g_tracks[size_t(n)]->title(unescapeValue(title));
}

void dbSubmitGetRecord(const QString& text)
{
    if (!connected())
        return;
    g_dbState = 4;
    send("cddb read " + text);
}

void dbProcessReply(const QString& reply)
{
    if (reply == ".\r\n" || reply == ".\n")
        return;
    // A reply may come in pieces: it is read once its first line is whole, and a list or a
    // record once its end line has come too.
    if (!reply.contains('\n'))
        return;
    const QString code = reply.left(3);
    if (((g_dbState == 3 && code == "211") || (g_dbState == 4 && code == "210")) && !isComplete(reply))
        return;
    mainModule::debugLog("Received from freeDB server [" + reply + "]");
    switch (g_dbState) {
    case 1: {
        // The server's greeting ("201 ...") may come together with the answer to our hello.
        QString rest = reply;
        if (code == "201") {
            const int end = reply.indexOf('\n');
            rest = reply.mid(end + 1);
            if (rest.isEmpty())
                break;
            if (!rest.contains('\n'))
                return;
        }
        if (!rest.contains("200 hello", Qt::CaseInsensitive)) {
            endImport("The cd database server refused our connection, here's what it said:", reply);
            return;
        }
        g_dbState = 2;
        send("discid " + getDiscTOC());
        break;
    }
    case 2:
        if (code == "200") {
            g_discID = reply.mid(15).section('\r', 0, 0).section('\n', 0, 0);
            g_dbState = 3;
            send("cddb query " + g_discID + " " + getDiscTOC());
        } else {
            endImport("The cd database server wouldn't generate an ID number for this cd, it said:", reply);
            return;
        }
        break;
    case 3:
        if (code == "211") {
            showMatchList(reply);
        } else {
            const QStringList words = reply.section('\r', 0, 0).section('\n', 0, 0).split(' ', Qt::SkipEmptyParts);
            if (code == "200" && words.size() >= 3) {
                dbSubmitGetRecord(words[1] + " " + words[2]);
            } else {
                endImport("Could not locate this cd in the database, the server said:", reply);
                return;
            }
        }
        break;
    case 4:
        if (code == "210") {
            takeRecord(reply);
            if (frmAddAudioCD* w = window())
                w->replyHandled();
            quitAndClose();
            addCDTracksAsSongs();
            return;
        }
        // The server is told goodbye before the message, while the connection is still there.
        quitAndClose();
        endImport("The cd database didn't give me track info about this album, it said:", reply);
        return;
    default: break;
    }
    if (frmAddAudioCD* w = window())
        w->replyHandled();
}

}
