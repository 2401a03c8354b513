#include "app/mainModule.h"
#include "app/installLinks.h"
#include "app/themeMan.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/frmSplash.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "mainwindow/recoveryMan.h"
#include "mixdisc/mixDiscMan.h"
#include "moods/frmMood.h"
#include "moods/genreManager.h"
#include "platform/Application.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/drives.h"
#include "platform/endRequests.h"
#include "platform/events.h"
#include "platform/faces.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include "platform/soundThread.h"
#include "platform/ui.h"
#include "players/frmFindFile.h"
#include "players/mp3man.h"
#include "playlist/frmFindCDTrack.h"
#include "playlist/playlistMan.h"
#include "podcasts/clsRssFile.h"
#include "podcasts/rssMan.h"
#include "app/singleRun.h"
#include <QApplication>
#include <QScopeGuard>
#include <QSessionManager>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace mainModule {
namespace {
QString g_commandLine;
QStringList g_trace;
QString g_startFeed; // the feed of the command line, fetched once the message loop runs
QStringList g_missingFaces; // the program's own faces this machine lacks, logged once the log is open
// Why this start cannot keep to one running copy, for the user; empty when it can.
QString cannotKeepToOneCopy()
{
    const QString why = singleRun::whyAlone();
    return why.isEmpty() ? why
                         : why + ": Velloquin cannot tell whether another copy runs with these settings, and runs";
}

void step(const QString& what) { g_trace << what; }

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

// The exit question for the work not saved or synced now; "" when there is none.
QString exitQuestionNow()
{
    return exitQuestion({libraryMan::isDirty(), mp3man::unsyncedChanges(), mixDiscMan::unsyncedChanges(),
                         playlistMan::isDirty(), rssMan::isDirty(), trashMan::hasFilesToDelete()});
}
}

QString commandLine() { return g_commandLine; }

namespace {
QStringList g_handed;   // command lines later starts handed over, not yet acted on, the first first
bool g_acting = false;  // one of them is being acted on (an open lets events run)

// Acts on the command lines later starts of this install handed over, one after another: the
// window comes up, and the feed or library each names is taken as at the start. An open question
// is answered first, and a line waits while the one before it is still being opened.
void actOnHandedOver()
{
    if (g_handed.isEmpty() || g_acting || Application::programEnded() || !frmMain::exists() ||
        frmMain::get()->ending())
        return;
    // A box up, a step walking a list while the window answers (it holds the user's commands,
    // and an open or a feed's add would change what it reads), or a feed's fetch (a feed's add
    // would start another): the line waits for their end.
    if (QApplication::activeModalWidget() || Application::userInputRefused() || rssMan::fetchRunning()) {
        QTimer::singleShot(100, frmMain::get(), [] { actOnHandedOver(); });
        return;
    }
    const QString handed = g_handed.takeFirst();
    frmMain* main = frmMain::get();
    ui::showRestored(main);
    if (!handed.isEmpty()) {
        g_acting = true;
        const auto acted = qScopeGuard([] { g_acting = false; });
        debugLog("Command line handed over [" + toolBox::escapeControls(handed) + "]");
        const CommandLineAction action = parseCommandLine(handed);
        if (action.kind == CommandLineAction::Feed)
            rssMan::addFeed(action.argument);
        else
            libraryMan::openLibrary(action.argument);
    }
    if (!g_handed.isEmpty())
        QTimer::singleShot(0, frmMain::get(), [] { actOnHandedOver(); });
}
}

const QStringList& startupTrace() { return g_trace; }

void confirmExit()
{
    // Asked again while the exit runs (the window's close box): it has been answered.
    if (frmMain::exists() && frmMain::get()->ending())
        return;
    // A library load or save that runs ends first: the program would end in the middle of it.
    // A folder scan stops at the exit.
    if (libraryMan::refusedWhileBusy(true))
        return;
    // What later starts handed over and this copy took is acted on first: it was promised.
    for (qsizetype left = g_handed.size();
         left > 0 && !g_acting && !QApplication::activeModalWidget() && !Application::userInputRefused() &&
         !rssMan::fetchRunning();
         --left)
        actOnHandedOver();
    if (Application::programEnded() || libraryMan::refusedWhileBusy(true))
        return;
    // Edits still open go where they belong first, so that the question covers them.
    frmMain::storeOpenEdits();
    if (!exitConfirmed(exitQuestionNow()))
        return;
    frmMain::get()->beginExit();
}

bool commitSessionData(const std::function<bool()>& mayAsk)
{
    if (Application::programEnded() || (frmMain::exists() && frmMain::get()->ending()))
        return true;
    frmMain::storeOpenEdits();
    const QString question = exitQuestionNow();
    if (!question.isEmpty() && mayAsk()) {
        const bool confirmed = exitConfirmed(question);
        // Ended meanwhile (a signal): it kept what there was to keep.
        if (Application::programEnded())
            return true;
        if (!confirmed)
            return false;
        frmMain::get()->beginExit();
        return true;
    }
    // Nothing to ask, or leave to ask was not given: whatever ends the program now loses
    // nothing. (This may be a save of the session only, which does not end it: the program runs
    // on.)
    if (settingsLoaded()) {
        try {
            QStringList notWritten;
            if (!saveSettings(&notWritten))
                logError("mainModule.commitSessionData",
                         "75 Path/File access error: the settings could not be written whole: " + notWritten.join("; "));
        } catch (...) {
        }
    }
    recoveryMan::keepUnsavedLists();
    return true;
}

void installEndRequests()
{
    endRequests::install([](const QString& why) {
        if (frmMain::exists())
            frmMain::get()->endAtOnce(why);
        else
            Application::endProgram(QCoreApplication::instance());
    });
    static bool connected = false;
    if (connected || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    connected = true;
    QObject::connect(
        qGuiApp, &QGuiApplication::commitDataRequest, qGuiApp,
        [](QSessionManager& manager) {
            if (!commitSessionData([&manager] { return manager.allowsInteraction(); }))
                manager.cancel();
        },
        Qt::DirectConnection);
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
    // What the load wrote (a first run's defaults) is in the file before the start goes on, as the
    // window is not up yet: a later start of the program reads the file as this one leaves it.
    registry::waitWritten();

    debugLog("Starting program.  Version: " + progVer() + " Date: " + rt::dateText());
    debugLog("loading settings");
    // Said on the status line, where it stands for its reading time before the start's own
    // messages, as well as in the log.
    if (const QString alone = cannotKeepToOneCopy(); !alone.isEmpty()) {
        logError("mainModule.Main", alone);
        QString shown = alone + ".";
        shown[0] = shown[0].toUpper();
        setNotice(shown);
    }
    for (const QString& family : g_missingFaces)
        logError("mainModule.Main", "the font \"" + family +
                                        "\" is not installed; windows use the next of the program's faces");

    if (osName().toLower() == "vista" &&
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
    // What podcast downloads of an earlier run left behind goes (that run was ended before them).
    clsRssFile::removeLeftovers();
    step("libraryMan.loadRecents");
    libraryMan::loadRecents();

    if (frmSettings::get()->chkScrollWheel->isChecked()) {
        step("listman.hookMouseWheel");
        listman::hookMouseWheel();
    }
    step("listman.resetGrid");
    listman::resetGrid(false);

    step("frmMain.show");
    // After an update the updater starts the program minimised.
    if (shell::startedMinimised())
        frmMain::get()->showMinimized();
    else
        frmMain::get()->show();

    if (frmSplash::exists() && frmSplash::get()->isVisible()) {
        step("frmSplash.setFocus");
        frmSplash::get()->raise();
        frmSplash::get()->activateWindow();
    }

    // Lists kept at an earlier end that could ask nothing are offered back, over the window.
    bool recovered = false, recoveredLibrary = false;
    if (recoveryMan::hasRecoveredLists()) {
        step("recoveryMan.offerRecoveredLists");
        recovered = true;
        recoveredLibrary = recoveryMan::offerRecoveredLists();
    }
    // Ended while a box of the start-up waited (a signal): the end kept what it keeps, and the
    // start-up stops here.
    if (Application::programEnded())
        return;

    if (!g_commandLine.isEmpty()) {
        // Logged on one line whatever it holds: a line break in it is written out.
        debugLog("Command line arguments [" + toolBox::escapeControls(g_commandLine) + "]");
        const CommandLineAction action = parseCommandLine(g_commandLine);
        if (action.kind == CommandLineAction::Feed) {
            step("rssMan.addFeed " + action.argument);
            g_startFeed = action.argument;
        } else {
            step("libraryMan.openLibrary " + action.argument);
            libraryMan::openLibrary(action.argument);
        }
    } else if (frmSettings::get()->chkAutoLoadLibrary->isChecked() && !recoveredLibrary) {
        // (A recovered library opened is the later state of the last one.)
        const QString last = registry::getSetting("velloquin", "general", "libraryFile", "");
        if (!last.isEmpty()) {
            step("libraryMan.openLibrary " + last);
            libraryMan::openLibrary(last);
        }
    }

    if (Application::programEnded())
        return;

    step("mp3man.loadDevices");
    mp3man::loadDevices();

    // The status line says what became of the recovered lists, in place of a tip.
    if (!recovered) {
        step("mainModule.showTip");
        showTipOnceRead();
    }

    if (frmSettings::get()->chkCheckUpdate->isChecked()) {
        step("frmMain.checkUpdates");
        setStartupUpdateCheck(true);
        frmMain::get()->checkUpdates(false);
    }
}

void Main(const QString& commandLine)
{
    // What the start says waits behind a notice given meanwhile (setNotice).
    setStarting(true);
    struct StartEnds {
        ~StartEnds() { setStarting(false); }
    } startEnds;
    installLinks();
    g_trace.clear();
    g_commandLine = commandLine;
    g_startFeed.clear();

    step("frmSplash.show");
    frmSplash::get()->show();

    step("mainModule.getOSName");
    setOSName(getOSName(commandLine));
    const QString os = osName().toLower();
    if (os == "me" || os == "2k" || os == "failed" || os.left(2) == "nt")
        dialogs::msgBox("WARNING!\r\n"
                        "This program was designed for Windows XP and Vista, and has been modified to run under "
                        "Windows 98se.\r\n"
                        "It looks like your version of windows may be incompatible with this program.\r\n"
                        "I'll try to run anyway but I can't guarantee success.",
                        dialogs::vbOKOnly, "Velloquin");

    if (Application::programEnded())
        return;

    step("mainModule.capDebugLog");
    capDebugLog();

    step("mainModule.setMainCaption");
    setMainCaption();

    rt::randomize(rt::timer());

    step("mainModule.startProgram");
    startProgram();
}

int Main(int argc, char** argv)
{
    // A file size limit (a shell's "ulimit -f", a quota) fails a write, as a full disk does,
    // instead of ending the program in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
    display::preferX11(argc, argv);
    Application app(argc, argv);
    display::choiceMade();
    app.setApplicationName("Velloquin");
    // One copy runs per settings file: a later start of the same install gives the running
    // copy its command line and ends before it reads or writes anything of the install's.
    const QString commandLine = commandLineFromArgs(drives::argumentsOf(argc, argv));
    switch (singleRun::claim(commandLine)) {
    case singleRun::Start::First:
        break;
    case singleRun::Start::HandedOver:
        return 0;
    case singleRun::Start::Alone: {
        // Said on the terminal now, and in the log and on the status line once they are there.
        std::fprintf(stderr, "Velloquin: %s\n", cannotKeepToOneCopy().toLocal8Bit().constData());
        break;
    }
    case singleRun::Start::NoAnswer: {
        const QString text = "Velloquin is already running with these settings, but it does not answer. Nothing was "
                             "done; try again when it answers, or end it first.";
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        const QString platform = QGuiApplication::platformName();
        if (platform != "offscreen" && platform != "minimal")
            dialogs::msgBox(text, dialogs::vbOKOnly | dialogs::vbExclamation, "Velloquin");
        return 1;
    }
    }
    g_missingFaces = faces::useOwnFaces();
    ui::keepCaptionsReadable();
    installEndRequests();
    return runProgram(commandLine);
}

int runProgram(const QString& commandLine)
{
    Main(commandLine);
    // Closed while it was starting, and the last shut-down stage has run already (or the
    // updater took over): its end found no loop to end. (Stages still to come run in the loop
    // and end it.)
    if (Application::programEnded()) {
        registry::waitWritten();
        singleRun::release();
        return 0;
    }
    // The feed of the command line is fetched from the loop itself, not from inside the
    // start-up (whose waits let events run): a close while it waits for its server then ends
    // the loop.
    if (!g_startFeed.isEmpty())
        QTimer::singleShot(0, frmMain::get(), [feed = g_startFeed] { rssMan::addFeed(feed); });
    // What later starts of this install hand over is acted on from the loop too. A line is taken
    // only while the program will act on it at once: not while the exit question is up or the end
    // has begun, nor while any box is up or the line before it is still being opened (what was
    // taken and not yet opened would be lost to a signal or a logout that ends the program
    // meanwhile), nor while a step walks a list and holds the user's commands or a feed is fetched. The later start then waits, and runs itself if this one ends.
    singleRun::acceptHandedOver(
        [] {
            return !Application::programEnded() && !frmMain::get()->ending() && !exitQuestionUp() &&
                   !QApplication::activeModalWidget() && !Application::userInputRefused() &&
                   !rssMan::fetchRunning() && g_handed.isEmpty() && !g_acting;
        },
        [](const QString& handed) {
            g_handed << handed;
            QTimer::singleShot(0, frmMain::get(), [] { actOnHandedOver(); });
        });
    const int code = Application::runLoop();
    // The settings written last are in their file before a later start may read it.
    registry::waitWritten();
    // The end has kept what it keeps: a later start that waits may run now.
    singleRun::release();
    // The sound thread ends with the program. One that a sound server holds (it does not
    // answer) is not waited for long: everything is kept by now, and the process ends without it.
    if (!soundThread::finish(2000)) {
        debugLog("The sound system does not answer: the program ends without waiting for it.", true);
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

}
