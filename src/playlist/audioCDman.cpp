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
#include "platform/textfile.h"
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
// The tracks of the running import that were not added for their ripper or encoder: why, and
// where the WAV file of a track ripped but not encoded is kept (empty: none was left).
struct NotAdded {
    int track = 0;
    QString title, why, wave;
    bool ripped = true;
};
std::vector<NotAdded> g_notAdded;
// The tracks of the running import added under another name than their readable one, which
// was taken in the import folder.
struct Renamed {
    int track = 0;
    QString title, name, taken;
};
std::vector<Renamed> g_renamed;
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

// Runs a plugin script with its batch window shown, and waits for it, or until the import is
// ended; false when the import was ended meanwhile (the plugin may still be at work). `result`
// is how the script ended: a script that could not be started, or that was stopped or ended
// from outside, has no known result.
bool runPlugin(const QString& command, clsThread::Result& result)
{
    QCheckBox* showBat = frmSettings::get()->chkShowBat;
    const bool wasShown = showBat->isChecked();
    showBat->setChecked(true);
    const int ended = g_ended;
    clsThread thread;
    result = clsThread::Result::Unknown;
    if (thread.launchScript(command, 600)) {
        waitWhile([&] { return ended == g_ended && thread.isOpen(); });
        if (ended == g_ended)
            result = thread.scriptResult();
    }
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
    g_notAdded.push_back({t.trackNum(), t.title(), why, wave, true});
}

// The ripper failed: the track is neither encoded nor added, and is named at the end. What it
// left in "ripTemp" may be cut short; the disc is where the track is.
void notRipped(const cdTrack& t, const QString& why)
{
    mainModule::logError("audioCDman.ripTrack", "track " + rt::format(t.trackNum(), "00") + " was not added: " + why);
    g_notAdded.push_back({t.trackNum(), t.title(), why, QString(), false});
}

QString trackText(int track, const QString& title) { return "Track " + rt::format(track, "00") + " (" + title + ")"; }

// One message for all the tracks of the import that were not added for their plugins, and for
// those added under another name.
void reportImport()
{
    if (g_notAdded.empty() && g_renamed.empty())
        return;
    const auto notAdded = std::exchange(g_notAdded, {});
    const auto renamed = std::exchange(g_renamed, {});
    QStringList lines;
    if (!notAdded.empty()) {
        const bool anyNotRipped =
            std::any_of(notAdded.begin(), notAdded.end(), [](const NotAdded& e) { return !e.ripped; });
        const QString done = anyNotRipped ? "ripped and encoded to MP3" : "encoded to MP3";
        lines << (notAdded.size() == 1
                      ? "A track was not " + done + ", so it was not added to the library:"
                      : QString::number(notAdded.size()) + " tracks were not " + done +
                            ", so they were not added to the library:");
        for (const NotAdded& e : notAdded)
            lines << trackText(e.track, e.title) + ": " +
                         (!e.ripped        ? e.why
                          : e.wave.isEmpty() ? "the encoder left no WAV file"
                                             : "its WAV file is kept as " + drives::toShown(e.wave) + " (" + e.why + ")");
    }
    if (!renamed.empty()) {
        if (!lines.isEmpty())
            lines << QString();
        lines << (renamed.size() == 1 ? QString("A track was added under another name, as its own was taken in the "
                                                "import folder:")
                                      : QString::number(renamed.size()) +
                                            " tracks were added under other names, as their own were taken in the "
                                            "import folder:");
        for (const Renamed& e : renamed)
            lines << trackText(e.track, e.title) + ": " + drives::toShown(e.name) + ", as " +
                         drives::toShown(e.taken) + " is there";
    }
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
    g_notAdded.clear();
    g_renamed.clear();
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
        reportImport();
        return;
    }
    dbAddCDTracksDone();
    reportImport();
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
    clsThread::Result result;
    if (!runPlugin(command, result))
        return false; // the import was ended: the ripper's files are its own
    mainModule::setStatus("Done ripping CD track", true);
    t->wavFile(App::Path() + "\\ripTemp\\" + t->cdaID() + ".wav");
    // A ripper that ended with an error may have written part of the track.
    if (const QString why = clsThread::failureText(result, "ripper"); !why.isEmpty()) {
        notRipped(*t, why);
        return false;
    }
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
    const QString mp3 = libraryMan::getHDDCopyPath(true) + "\\" + t->cdaID() + ".mp3";
    // A file of that name there before the encoder runs (an earlier import's) is not its work.
    const qint64 lengthBefore = fs::length(mp3), timeBefore = fs::modifiedTime(mp3);
    const QString command = expandForTrack(script, *t);
    mainModule::setStatus("Starting mp3 encoder plugin...", true);
    clsThread::Result result;
    if (!runPlugin(command, result))
        return false; // the import was ended: the encoder's files are its own
    mainModule::setStatus("Done encoding to mp3", true);
    t->mp3File(mp3);
    // An encoder that is missing, failed, was killed or found the disk full leaves no file, an
    // empty one or part of one: a song only of a file the encoder made, ended well, holding MP3
    // sound.
    const qint64 length = fs::length(mp3);
    const bool made =
        fs::fileExists(mp3) && (lengthBefore < 0 || length != lengthBefore || fs::modifiedTime(mp3) != timeBefore);
    QString why = clsThread::failureText(result, "encoder");
    if (why.isEmpty()) {
        if (!made)
            why = "the encoder did not make " + drives::toShown(mp3);
        else if (length <= 0)
            why = "the encoder left an empty file " + drives::toShown(mp3);
        else if (!toolBox::holdsMpegAudio(mp3))
            why = "the encoder's file " + drives::toShown(mp3) + " holds no MP3 sound";
    }
    if (!why.isEmpty()) {
        // What it left is no song; the WAV file stays the track's copy.
        if (made && !fs::remove(mp3))
            why += "; its file " + drives::toShown(mp3) + " could not be removed";
        notEncoded(*t, why);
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
        if (const QString readable = t->readableName("mp3"); name.compare(readable, Qt::CaseInsensitive) != 0)
            g_renamed.push_back({t->trackNum(), t->title(), name, readable});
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

namespace {
// A line of a reply as the add-CD window reads it: UTF-8 when it is that, else Windows-1252.
QString lineText(QByteArrayView bytes)
{
    return QUtf8StringView(bytes).isValidUtf8() ? QString::fromUtf8(bytes) : textfile::fromAnsi(bytes);
}

// A record's value over one or more lines: a server wraps a long value at a number of bytes, so
// that a letter may begin on one line and end on the next. The lines' bytes are joined, then
// read; only when the whole is no UTF-8 does each line read on its own, so that one stray byte
// changes only the line it stands in.
struct Value {
    QByteArray bytes;
    QString perLine;
    QString text() const { return QUtf8StringView(bytes).isValidUtf8() ? QString::fromUtf8(bytes) : perLine; }
    void add(QByteArrayView piece)
    {
        bytes += piece;
        perLine += lineText(piece);
    }
};
}

void takeRecord(const QByteArray& reply)
{
    QByteArray text = reply;
    text.replace('\r', '\n');
    const QList<QByteArray> lines = text.split('\n');
    const QString category = lineText(lines.value(0)).section(' ', 1, 1);
    for (const auto& t : g_tracks)
        t->genre(category);
    // A value too long for one line goes on in further lines of the same key: the pieces are
    // joined in their order.
    bool hasDiscTitle = false;
    Value discTitle;
    std::map<int, Value> titles;
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        const QByteArray key = line.left(6).toLower();
        if (key == "dtitle") {
            hasDiscTitle = true;
            discTitle.add(QByteArrayView(line).sliced(std::min<qsizetype>(7, line.size())));
        } else if (key == "ttitle") {
            const qsizetype eq = line.indexOf('=');
            if (eq < 0)
                continue;
            const double n = std::round(rt::val(QString::fromLatin1(line.mid(6, eq - 6))));
            if (n + 1 >= 1 && n + 1 <= trackCount())
                titles[int(n)].add(QByteArrayView(line).sliced(eq + 1));
        }
    }
    if (hasDiscTitle) {
        // "Artist / Album": only the slash between blanks parts them, a slash inside a name
        // ("AC/DC", "Face/Off") is the name's own. A title without that separator names both.
        const QString title = unescapeValue(discTitle.text());
        const qsizetype slash = title.indexOf(" / ");
        const QString artist = (slash < 0 ? title : title.left(slash)).trimmed();
        const QString album = (slash < 0 ? title : title.mid(slash + 3)).trimmed();
        for (const auto& t : g_tracks) {
            t->artist(artist);
            t->album(album);
        }
    }
    for (const auto& [n, title] : titles)
        g_tracks[size_t(n)]->title(unescapeValue(title.text()));
}

void dbSubmitGetRecord(const QString& text)
{
    if (!connected())
        return;
    g_dbState = 4;
    send("cddb read " + text);
}

void dbProcessReply(const QString& reply, const QByteArray& bytes)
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
            takeRecord(bytes.isEmpty() ? reply.toUtf8() : bytes);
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
