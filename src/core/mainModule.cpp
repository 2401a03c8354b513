#include "core/mainModule.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/frmSplash.h"
#include "core/themeMan.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "mixdisc/mixDiscMan.h"
#include "moods/frmMood.h"
#include "moods/genreManager.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "players/frmFindFile.h"
#include "players/mp3man.h"
#include "playlist/frmFindCDTrack.h"
#include "playlist/playlistMan.h"
#include "podcasts/rssMan.h"
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <cmath>

namespace mainModule {
namespace {
QString g_progVer;
QString g_osName;
QString g_commandLine;
QStringList g_trace;
bool g_inLog = false;
bool g_startupUpdateCheck = false;
int g_lastTip = 0;
std::function<void(int)> g_fadeHook;
QStringList g_genres;

constexpr qint64 kDebugLogCap = 5 * 1024 * 1024;

void step(const QString& what) { g_trace << what; }

QString debugLogFile() { return App::Path() + "\\debug.log"; }

// A setting read as the old Boolean conversion reads it: "True" in any case, or a number not 0.
bool readsTrue(const QString& value)
{
    const QString v = value.trimmed();
    if (v.compare("true", Qt::CaseInsensitive) == 0)
        return true;
    bool isNumber = false;
    const double d = v.toDouble(&isNumber);
    return isNumber && d != 0;
}

// The seconds-since-midnight clock as single-precision text with 7 significant digits.
QString clockText() { return QString::number(static_cast<float>(rt::timer()), 'g', 7); }

void setGrey(int g)
{
    QLabel* lb = frmMain::get()->lbStatus;
    QPalette p = lb->palette();
    p.setColor(QPalette::WindowText, QColor(g, g, g));
    lb->setPalette(p);
}

// Sets the grey, then lets the message loop run until the clock shows another value.
void fadeStep(int g)
{
    setGrey(g);
    const QString before = clockText();
    if (g_fadeHook)
        g_fadeHook(g);
    QElapsedTimer guard; // a clock that stands still (a fixed test clock) must not hang the program
    guard.start();
    do {
        doEvents();
    } while (clockText() == before && guard.elapsed() < 200);
}

const QString kTips[32] = {
    "This space for rent",
    "Click the speaker to play checked songs or drag a song onto the button to play it.",
    "You can remove songs from your library while still keeping the song file.",
    "Double click on this status bar to show recent status messages.",
    "Clicking on a column header (such as 'Artist') will sort the list by that column.",
    "Click on the trash button to manage trash contents.",
    "When you drag a checkmarked song to another list, all checkmarked songs will be copied.",
    "You can drag and drop in song files with windows explorer to add them to the current list.",
    "You can link songs together so that if one is randomly picked, it's neighbor will be also.",
    "You can specify songs as being remixes of other songs, which helps in picking random music.",
    "You can quickly scroll the list by holding down the middle mouse button and dragging.",
    "Right click on this status bar to show another tip.",
    "If you see an orange '?' button, click it to get help on that feature.",
    "Bored? Play 'Name That Tune' with songs in your library.  Found under the 'Library' menu.",
    "You can copy songs from your MP3 Player to your hard drive, just drag them to your library.",
    "Audio CD tracks added to the library can be converted to MP3.",
    "You can import music from an MP3 player into your library.",
    "To jump to an item in the list, type it's number in the search box and hit enter.",
    "Special search 'type:cda' shows all cd audio tracks.",
    "Special search 'linked:' shows songs linked to their neighbors.",
    "Special search 'remixes:' shows songs that have remixes.",
    "Special search 'duration<:10' shows songs under 10 minutes long.",
    "Special search 'duration>:10' shows songs over 10 minutes long.",
    "Custom device types allow me to treat different mp3 players in different ways.",
    "Can't decide on something to listen to?  Try doing a search for '?'.",
    "Recent podcast downloads can be added to the playlist by using the import tool in the menu.",
    "Use the mood ring to select random music of particular genres and/or moods.",
    "Use the RSS mode to listen to your favorite podcasts.",
    QString(), // 28: the video tutorials, with the maker's web site
    "In addition to genres, you can specify moods for your songs: happy rock vs angry rock, etc.",
    "Any menu item can be mapped to a dynamic button at the top of the main form.",
    "Search by songs' original ID3 tag; example: 'id3_year:198' shows 80's songs.",
};

struct HelpTopic {
    const char* topic;
    int context;
};
const HelpTopic kHelpTopics[] = {
    {"contents", 1}, {"songdetails", 2}, {"mp3devices", 3}, {"moodring", 42}, {"sizemod", 43},
    {"timeline", 44}, {"remixes", 45}, {"links", 46}, {"plugins", 47}, {"tagdevices", 48},
};
}

QString progVer() { return g_progVer; }
QString osName() { return g_osName; }
void setOSName(const QString& name) { g_osName = name; }
QString commandLine() { return g_commandLine; }
const QStringList& startupTrace() { return g_trace; }
bool startupUpdateCheck() { return g_startupUpdateCheck; }
void setStartupUpdateCheck(bool on) { g_startupUpdateCheck = on; }

QString makerWebSite()
{
    return registry::getSetting("velloquin", "general", "makerWebSite", "http://velloquin.example");
}

void debugLog(const QString& message, bool isError)
{
    if (g_inLog)
        return; // nothing the log does may come back into the log
    g_inLog = true;
    try {
        const int level = frmSettings::get()->debugLogLevel();
        if (level == 0 || (level == 1 && isError))
            textfile::appendLine(debugLogFile(), rt::timeText() + ": " + message); // a failed write is dropped
    } catch (...) {
    }
    g_inLog = false;
}

void logError(const QString& where, const QString& detail)
{
    debugLog("Error in " + where + "() : " + detail, true);
}

void setFadeHook(std::function<void(int grey)> hook) { g_fadeHook = std::move(hook); }

void setStatus(const QString& text, bool fade)
{
    frmSettings* settings = frmSettings::get();
    if (settings->chkNoDissolve->isChecked())
        fade = false;
    const int stepSize = std::clamp(settings->sldFadeSpeed->value(), 1, 20);

    if (fade)
        for (int g = 0; g <= 255; g += stepSize)
            fadeStep(g);
    frmMain::get()->lbStatus->setText(text);
    if (fade)
        for (int g = 255; g >= 0; g -= stepSize)
            fadeStep(g);
    else
        setGrey(0);

    frmLog* log = frmLog::get();
    QString logText = log->text();
    if (logText.size() > 32000)
        logText.clear();
    logText += "\r\n---" + rt::timeText() + "---\r\n" + text + "\r\n---";
    log->setText(logText);
}

// ---- Settings store

void migrateOldSettings()
{
}

void loadSettings()
{
}

void saveSettings()
{
}

// ---- Drive table and OS name

QString getOSName(const QString& /*commandLine*/)
{
    return "XP";
}

void buildDriveTable()
{
}

// ---- Start-up, shut-down, help, game

QString tipText(int index)
{
    if (index == 28)
        return "Find video tutorials on a video-sharing site: " + makerWebSite();
    if (index < 0 || index > 31)
        return QString();
    return kTips[index];
}

int lastTipIndex() { return g_lastTip; }

void showTip(bool nextInOrder)
{
    rt::randomize(rt::timer());
    int index;
    if (nextInOrder) {
        index = g_lastTip + 1;
        if (index > 31)
            index = 1;
    } else {
        index = static_cast<int>(std::floor(rt::rnd() * 31)) + 1;
    }
    g_lastTip = index;
    setStatus("Tip:" + tipText(index), true);
}

void capDebugLog()
{
    const QString host = fs::host(debugLogFile());
    QFile f(host);
    if (!f.open(QIODevice::ReadOnly)) {
        QFile::remove(host);
        return;
    }
    const qint64 size = f.size();
    f.close();
    if (size > kDebugLogCap)
        QFile::remove(host);
}

CommandLineAction parseCommandLine(const QString& text)
{
    CommandLineAction action;
    if (text.isEmpty())
        return action;
    QString arg = text;
    if (arg.startsWith('"'))
        arg.remove(0, 1);
    if (arg.endsWith('"'))
        arg.chop(1);
    if (arg.left(7).toLower() == "feed://") {
        action.kind = CommandLineAction::Feed;
        action.argument = "http://" + arg.mid(7);
    } else {
        action.kind = CommandLineAction::Library;
        action.argument = arg;
    }
    return action;
}

QString commandLineFromArgs(const QStringList& args)
{
    QStringList parts;
    for (const QString& a : args) {
        const QFileInfo fi(a);
        if (!a.isEmpty() && fi.exists() && fi.isFile())
            parts << drives::toWindows(fi.absoluteFilePath());
        else
            parts << a;
    }
    return parts.join(' ');
}

void setMainCaption()
{
    frmMain::get()->setWindowTitle("Velloquin " + g_progVer);
}

QString exitQuestion(const std::array<bool, 6>& warnings)
{
    static const char* const lines[6] = {
        " * There are unsaved changes to the library",
        " * The MP3 Player has not been sync'd",
        " * The Mix Disc has not been sync'd",
        " * The playlist has not been saved",
        " * The RSS Feeds list has not been saved",
        " * There are song files in the trash can that aren't deleted yet",
    };
    QString text = "Are you sure you wish to exit? Warnings:";
    bool any = false;
    for (int i = 0; i < 6; ++i)
        if (warnings[i]) {
            text += QString("\r\n") + lines[i];
            any = true;
        }
    return any ? text : QString();
}

void confirmExit()
{
    const QString question = exitQuestion({libraryMan::isDirty(), mp3man::unsyncedChanges(),
                                           mixDiscMan::unsyncedChanges(), playlistMan::isDirty(),
                                           rssMan::isDirty(), trashMan::hasFilesToDelete()});
    if (!question.isEmpty() && dialogs::msgBox(question, dialogs::vbOKCancel, "Velloquin") != dialogs::vbOK)
        return;
    frmMain::get()->tmrEndProgram->start();
}

void launchGame()
{
    const QString source = App::Path() + "\\qrk.mg";
    const QString game = App::Path() + "\\quorrick.exe";
    if (!fs::fileExists(source) || !fs::copy(source, game, true) || !fs::fileExists(game))
        return;
    const QString host = fs::host(game);
    QFile::setPermissions(host, QFile::permissions(host) | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup |
                                    QFile::ExeOther);
    QProcess::startDetached(host, {}, App::hostPath());
}

int helpContext(const QString& topic)
{
    const QString t = topic.toLower();
    for (const HelpTopic& h : kHelpTopics)
        if (t == h.topic)
            return h.context;
    return 0;
}

void showHelp(const QString& topic)
{
    const QString helpFile = App::Path() + "\\velloquin.hlp";
    const int context = helpContext(topic);
    if (!fs::fileExists(helpFile)) {
        debugLog("showHelp: no help file " + helpFile + " (topic " + topic + ", context " + rt::str(context) + ")");
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(fs::host(helpFile)));
}

std::array<double, 3> splitSeconds(double seconds)
{
    const double hours = std::floor(seconds / 3600);
    const double minutes = std::floor((seconds - 3600 * hours) / 60);
    const double secs = std::floor(seconds - 3600 * hours - 60 * minutes);
    return {hours, minutes, secs};
}

void startProgram()
{
    step("mainModule.initGenreTable");
    initGenreTable();

    step("frmSettings.load");
    frmSettings::get();

    step("mainModule.migrateOldSettings");
    migrateOldSettings();
    step("mainModule.loadSettings");
    loadSettings();

    debugLog("Starting program.  Version: " + g_progVer + " Date: " + rt::dateText());
    debugLog("loading settings");

    if (g_osName.toLower() == "vista" &&
        readsTrue(registry::getSetting("velloquin", "confirmations", "showVistaWarning", "True"))) {
        step("libraryMan.showVistaWarning");
        libraryMan::showVistaWarning();
    }

    step("genreManager.initMoodRing");
    genreManager::initMoodRing();
    step("rssMan.loadSeenList");
    rssMan::loadSeenList();

    step("frmFindFile.load");
    frmFindFile::get();
    step("frmFindCDTrack.load");
    frmFindCDTrack::get();
    step("frmLog.load");
    frmLog::get();
    step("frmMood.load");
    frmMood::get();
    step("frmMain.load");
    frmMain::get();

    step("themeMan.initThemes");
    themeMan::initThemes();

    step("doEvents");
    doEvents();

    step("mainModule.buildDriveTable");
    buildDriveTable();
    step("libraryMan.loadRecents");
    libraryMan::loadRecents();

    if (frmSettings::get()->chkScrollWheel->isChecked()) {
        step("listman.hookMouseWheel");
        listman::hookMouseWheel();
    }
    step("listman.resetGrid");
    listman::resetGrid(false);

    step("frmMain.show");
    frmMain::get()->show();

    if (frmSplash::exists() && frmSplash::get()->isVisible()) {
        step("frmSplash.setFocus");
        frmSplash::get()->raise();
        frmSplash::get()->activateWindow();
    }

    if (!g_commandLine.isEmpty()) {
        debugLog("Command line arguments [" + g_commandLine + "]");
        const CommandLineAction action = parseCommandLine(g_commandLine);
        if (action.kind == CommandLineAction::Feed) {
            step("rssMan.addFeed " + action.argument);
            rssMan::addFeed(action.argument);
        } else {
            step("libraryMan.openLibrary " + action.argument);
            libraryMan::openLibrary(action.argument);
        }
    } else if (frmSettings::get()->chkAutoLoadLibrary->isChecked()) {
        const QString last = registry::getSetting("velloquin", "general", "libraryFile", "");
        if (!last.isEmpty()) {
            step("libraryMan.openLibrary " + last);
            libraryMan::openLibrary(last);
        }
    }

    step("mp3man.loadDevices");
    mp3man::loadDevices();

    step("mainModule.showTip");
    showTip(false);

    if (frmSettings::get()->chkCheckUpdate->isChecked()) {
        step("frmMain.checkUpdates");
        g_startupUpdateCheck = true;
        frmMain::get()->checkUpdates(false);
    }
}

void Main(const QString& commandLine)
{
    g_trace.clear();
    g_commandLine = commandLine;

    step("frmSplash.show");
    frmSplash::get()->show();

    step("mainModule.getOSName");
    g_osName = getOSName(commandLine);
    const QString os = g_osName.toLower();
    if (os == "me" || os == "2k" || os == "failed" || os.left(2) == "nt")
        dialogs::msgBox("WARNING!\r\n"
                        "This program was designed for Windows XP and Vista, and has been modified to run under "
                        "Windows 98se.\r\n"
                        "It looks like your version of windows may be incompatible with this program.\r\n"
                        "I'll try to run anyway but I can't guarantee success.",
                        dialogs::vbOKOnly, "Velloquin");

    step("mainModule.capDebugLog");
    capDebugLog();

    g_progVer = QString::number(VQ_VERSION_MAJOR) + "." + QString::number(VQ_VERSION_MINOR) + "." +
                QString::number(VQ_VERSION_REVISION);

    step("mainModule.setMainCaption");
    setMainCaption();

    rt::randomize(rt::timer());

    step("mainModule.startProgram");
    startProgram();
}

int Main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("Velloquin");
    Main(commandLineFromArgs(app.arguments().mid(1)));
    return app.exec();
}

// ---- ID3v1 genre table

void initGenreTable()
{
    g_genres = {"Blues", "ClassicRock", "Country", "Dance", "Disco", "Funk", "Grunge", "HipHop", "Jazz",
                "Metal", "NewAge", "Oldies", "Other", "Pop", "RythmAndBlues", "Rap", "Reggae", "Rock",
                "Techno", "Industrial", "Alternative", "Ska", "DeathMetal", "Pranks", "Soundtrack",
                "EuroTechno", "Ambient", "TripHop", "Vocal", "JazzAndFunk", "Fusion", "Trance", "Classical",
                "Instrumental", "Acid", "House", "Game", "SoundClip", "Gospel", "Noise", "AlternRock", "Bass",
                "Soul", "Punk", "Space", "Meditative", "InstrumentalPop", "InstrumentalRock", "Ethnic",
                "Gothic", "Darkwave", "TechnoIndustrial", "Electronic", "PopFolk", "Eurodance", "Dream",
                "SouthernRock", "Comedy", "Cult", "Gangsta", "Top40", "ChristianRap", "PopFunk", "Jungle",
                "NativeAmerican", "Cabaret", "NewWave", "Psychadelic", "Rave", "Showtunes", "Trailer", "LoFi",
                "Tribal", "AcidPunk", "AcidJazz", "Polka", "Retro", "Musical", "RockAndRoll", "HardRock", "Folk",
                "FolkRock", "NationalFolk", "Swing", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass",
                "Avantgarde", "GothicRock", "ProgressiveRock", "PsychedelicRock", "SymphonicRock", "SlowRock",
                "BigBand", "Chorus", "EasyListening", "Acoustic", "Humour", "Speech", "Chanson", "Opera",
                "ChamberMusic", "Sonata", "Symphony", "BootyBass", "Primus", "PornGroove", "Satire", "SlowJam",
                "Club", "Tango", "Samba", "Folklore"};
}

const QStringList& genreTable() { return g_genres; }

}
