#include "coretest.h"
#include "support/looks.h"
#include "support/feedServer.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/frmSplash.h"
#include "app/mainModule.h"
#include "app/singleRun.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmMain.h"
#include "mixdisc/mixDiscMan.h"
#include "moods/frmMood.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/lease.h"
#include "platform/registry.h"
#include "players/frmFindFile.h"
#include "players/mp3man.h"
#include "playlist/frmFindCDTrack.h"
#include "playlist/playlistMan.h"
#include "podcasts/clsRssFile.h"
#include "podcasts/rssMan.h"
#include "song/song.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/listman.h"
#include "support/soundServer.h"
#include "platform/events.h"
#include "platform/MediaPlayer.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include <QAction>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QTimer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QScopeGuard>
#include <QProcess>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using mainModule::CommandLineAction;

class StartUp : public CoreTest {};

TEST_F(StartUp, RunsEveryStepInTheDesignedOrder)
{
    setLogLevel(0);
    frmSettings* s = frmSettings::get();
    setCheckbox("general", "mouseWheel", s->chkScrollWheel, true);
    setCheckbox("general", "autoLoadLibrary", s->chkAutoLoadLibrary, false);
    setCheckbox("confirmations", "checkUpdates", s->chkCheckUpdate, true);

    mainModule::Main(QString());

    const QStringList expected = {
        "frmSplash.show", "mainModule.getOSName", "mainModule.capDebugLog", "mainModule.setMainCaption",
        "mainModule.startProgram", "mainModule.initGenreTable", "frmSettings.load",
        "mainModule.migrateOldSettings", "mainModule.loadSettings", "genreManager.initMoodRing",
        "rssMan.loadSeenList", "frmFindFile.load", "frmFindCDTrack.load", "frmLog.load", "frmMood.load",
        "frmMain.load", "themeMan.initThemes", "doEvents", "mainModule.buildDriveTable",
        "libraryMan.loadRecents", "listman.hookMouseWheel", "listman.resetGrid", "frmMain.show",
        "frmSplash.setFocus", "mp3man.loadDevices", "mainModule.showTip", "frmMain.checkUpdates"};
    EXPECT_EQ(mainModule::startupTrace(), expected);

    EXPECT_EQ(mainModule::progVer(), "3.7.3");
    EXPECT_EQ(frmMain::get()->windowTitle(), "Velloquin 3.7.3");
    EXPECT_TRUE(frmMain::get()->isVisible());
    EXPECT_FALSE(frmMain::get()->isMinimized());
    EXPECT_TRUE(frmSplash::exists() && frmSplash::get()->isVisible());
    for (QWidget* hidden : {static_cast<QWidget*>(frmLog::get()), static_cast<QWidget*>(frmMood::get()),
                            static_cast<QWidget*>(frmFindFile::get()), static_cast<QWidget*>(frmFindCDTrack::get())})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_EQ(mainModule::genreTable().size(), 192);
    EXPECT_EQ(mainModule::genreTable().at(12), "Other");
    EXPECT_TRUE(frmMain::get()->lbStatus->text().startsWith("Tip:"));

    const QString log = QString::fromUtf8(debugLogBytes());
    EXPECT_TRUE(log.contains("10:20:30: Starting program.  Version: 3.7.3 Date: 03-04-2026\r\n"));
    EXPECT_TRUE(log.contains(": loading settings\r\n"));
    EXPECT_LT(log.indexOf("Starting program."), log.indexOf("loading settings"));
}

TEST_F(StartUp, TheLibraryMessageStandsInFullBeforeTheFirstTip)
{
    // The status line fades on the real clock.
    mainModule::setFadeHook({});
    rt::setClock({});
    rt::setTickSource({});
    frmSettings* s = frmSettings::get();
    setCheckbox("general", "autoLoadLibrary", s->chkAutoLoadLibrary, true);
    setCheckbox("confirmations", "checkUpdates", s->chkCheckUpdate, false);
    writeFile(tmp("lib.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:id1\r\n title:One\r\n</song>\r\n"
                              "<song>\r\n IDnum:id2\r\n title:Two\r\n</song>\r\n");
    registry::saveSetting("velloquin", "general", "libraryFile", win(tmp("lib.vql")));

    mainModule::Main(QString());
    // What the line shows at each turn of the loop, until the tip has come.
    QLabel* line = frmMain::get()->lbStatus;
    struct Seen {
        QString text;
        int grey;
        bool fading;
        qint64 at; // ms since Main returned
    };
    QVector<Seen> seen;
    QElapsedTimer clock;
    clock.start();
    auto look = [&] {
        const Seen now{line->text(), line->palette().color(QPalette::WindowText).red(), mainModule::statusFading(),
                       clock.elapsed()};
        if (seen.isEmpty() || seen.last().text != now.text || seen.last().grey != now.grey ||
            seen.last().fading != now.fading)
            seen << now;
    };
    look();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, look);
    watch.start(2);
    lookUntil([&] { return line->text().startsWith("Tip:") && !mainModule::statusFading(); }, 1200, 50);
    look();
    std::string history;
    for (const Seen& x : seen)
        history += std::to_string(x.at) + " ms: " + x.text.toStdString() + " " + std::to_string(x.grey) +
                   (x.fading ? " fading\n" : "\n");

    const QString loaded = "Library loaded, there are now 2 songs";
    int firstTip = -1, standing = -1;
    for (int i = 0; i < seen.size() && firstTip < 0; ++i) {
        if (seen[i].text.startsWith("Tip:"))
            firstTip = i;
        else if (seen[i].text == loaded && seen[i].grey == 0 && !seen[i].fading && standing < 0)
            standing = i;
    }
    EXPECT_GE(standing, 0) << "the library message never stood in full\n" << history;
    ASSERT_GT(firstTip, standing) << history;
    // It stood for its reading time (3 s) before the line began to change: at least a third of
    // that between the look that found it standing and the look that found it changed (a busy
    // machine makes the looks later, and the stand longer).
    EXPECT_GE(seen[standing + 1].at - seen[standing].at, 1000) << history;
    // The tip took its place with a fade of its own, from the message in full.
    EXPECT_TRUE(seen.last().text.startsWith("Tip:")) << history;
    EXPECT_TRUE(frmLog::get()->text().contains(loaded));
    libraryMan::closeLibrary(false);
}

namespace {
// Another user's program holding the name this install's running copy is found by: a sleep of
// user nobody, which took the name before it began. Root only starts it.
class OtherUsersName {
public:
    explicit OtherUsersName(const QString& settingsFile)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = singleRun::serverName(settingsFile).toUtf8();
        std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        m_holder.setChildProcessModifier([address, length] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0 || fd < 0 ||
                ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0)
                ::_exit(125);
        });
        m_holder.start("sleep", {"300"});
        m_started = m_holder.waitForStarted();
    }
    ~OtherUsersName()
    {
        m_holder.kill();
        m_holder.waitForFinished();
        singleRun::release();
    }
    bool started() const { return m_started; }
    QString why() { return m_holder.errorString(); }

private:
    QProcess m_holder;
    bool m_started = false;
};

constexpr const char* kAloneSaid = "nother user's program holds the name this install's running copy is found by";
} // namespace

// A start that runs alone, because another user's program holds the name this install's running
// copy is found by, says so where the user looks: on the status line, where it stands before the
// start's own messages (and in the log).
TEST_F(StartUp, AStartThatRunsAloneSaysSoOnTheStatusLine)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "a process of another user is started as root only";
    frmSettings* s = frmSettings::get();
    setCheckbox("general", "autoLoadLibrary", s->chkAutoLoadLibrary, false);
    setCheckbox("confirmations", "checkUpdates", s->chkCheckUpdate, false);
    OtherUsersName other(registry::filePath());
    ASSERT_TRUE(other.started()) << other.why().toStdString();
    ASSERT_EQ(singleRun::claim(QString()), singleRun::Start::Alone);

    mainModule::Main(QString());
    const QString line = frmMain::get()->lbStatus->text();
    EXPECT_TRUE(line.contains(kAloneSaid)) << line.toStdString();
    EXPECT_TRUE(line.endsWith("Velloquin cannot tell whether another copy runs with these settings, and runs."))
        << line.toStdString();
    EXPECT_TRUE(QString::fromUtf8(debugLogBytes()).contains("another user's program holds the name"));
}

// Such a start before the sound server is up has two things to say that the user did not ask
// for: each stands on the status line in turn, the first still there 2 and 5 seconds after the
// start, the second after it, neither taking the other's place.
TEST_F(StartUp, AStartThatRunsAloneWithoutSoundSaysBothInTurn)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "a process of another user is started as root only";
    mainModule::setFadeHook({});
    rt::setClock({});
    rt::setTickSource({});
    const QByteArray server = qgetenv("PULSE_SERVER");
    const auto restore = qScopeGuard([server] {
        if (server.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", server);
        MediaPlayer::setSilentBackend(true);
        MediaPlayer::forgetBackendCheck();
    });
    qputenv("PULSE_SERVER", ("unix:" + tmp("no-such-server")).toUtf8());
    MediaPlayer::setSilentBackend(false);
    MediaPlayer::forgetBackendCheck();
    frmSettings* s = frmSettings::get();
    setCheckbox("general", "autoLoadLibrary", s->chkAutoLoadLibrary, false);
    setCheckbox("confirmations", "checkUpdates", s->chkCheckUpdate, false);
    registry::saveSetting("velloquin", "general", "songPlayer", "0");
    OtherUsersName other(registry::filePath());
    ASSERT_TRUE(other.started()) << other.why().toStdString();
    ASSERT_EQ(singleRun::claim(QString()), singleRun::Start::Alone);

    QElapsedTimer clock;
    clock.start();
    mainModule::Main(QString());
    QLabel* line = frmMain::get()->lbStatus;
    const QString fallback = "The built-in player cannot play on this computer (";
    QString history, at2, at5;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString now = line->text() + (mainModule::statusFading() ? " (fading)" : "");
        if (!history.endsWith(now + "\n"))
            history += QString::number(clock.elapsed()) + " ms: " + now + "\n";
        if (at2.isNull() && clock.elapsed() >= 2000)
            at2 = line->text();
        if (at5.isNull() && clock.elapsed() >= 5000)
            at5 = line->text();
    });
    watch.start(2);
    // Looks 50 ms apart: the first notice stands for its reading time (some 8 s), then the second.
    lookUntil([&] { return line->text().startsWith(fallback) && !at5.isNull(); }, 400);
    watch.stop();
    EXPECT_TRUE(at2.contains(kAloneSaid)) << history.toStdString();
    EXPECT_TRUE(at5.contains(kAloneSaid)) << history.toStdString();
    EXPECT_TRUE(line->text().startsWith(fallback)) << "the second notice never came\n" << history.toStdString();
    // In the status log, both, in the order given.
    const QString log = frmLog::get()->text();
    EXPECT_LT(log.indexOf(kAloneSaid), log.indexOf(fallback));
    EXPECT_TRUE(mainModule::noWMP());
}

// Started before the sound server is up (a desktop's autostart, a remote session): this run
// plays through the computer's own player and says so on the status line, where the message
// stands in full before the first tip takes its place; the stored choice stays the built-in
// player, which the next start checks again.
TEST_F(StartUp, AStartBeforeTheSoundServerFallsBackForThisRunAndKeepsTheStoredChoice)
{
    mainModule::setFadeHook({});
    rt::setClock({});
    rt::setTickSource({});
    const QByteArray server = qgetenv("PULSE_SERVER");
    struct Restore {
        QByteArray server;
        ~Restore()
        {
            if (server.isNull())
                qunsetenv("PULSE_SERVER");
            else
                qputenv("PULSE_SERVER", server);
            MediaPlayer::setSilentBackend(true);
            MediaPlayer::forgetBackendCheck();
        }
    } restore{server};
    qputenv("PULSE_SERVER", ("unix:" + tmp("no-such-server")).toUtf8());
    MediaPlayer::setSilentBackend(false);
    MediaPlayer::forgetBackendCheck();
    frmSettings* s = frmSettings::get();
    setCheckbox("general", "autoLoadLibrary", s->chkAutoLoadLibrary, false);
    setCheckbox("confirmations", "checkUpdates", s->chkCheckUpdate, false);
    registry::saveSetting("velloquin", "general", "songPlayer", "0");

    mainModule::Main(QString());
    QLabel* line = frmMain::get()->lbStatus;
    const QString fallback = "The built-in player cannot play on this computer (";
    // When the message first stood in full, and when the line next changed (-1: not yet), in ms.
    QElapsedTimer clock;
    clock.start();
    qint64 stoodAt = -1, changedAt = -1;
    QString history;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString now = line->text() + (mainModule::statusFading() ? " (fading)" : "");
        if (!history.endsWith(now + "\n"))
            history += QString::number(clock.elapsed()) + " ms: " + now + "\n";
        if (stoodAt < 0 && line->text().startsWith(fallback) && !mainModule::statusFading())
            stoodAt = clock.elapsed();
        else if (stoodAt >= 0 && changedAt < 0 && !line->text().startsWith(fallback))
            changedAt = clock.elapsed();
    });
    watch.start(2);
    // Looks 50 ms apart: up to 1200 for the message to stand in full, then 60 more (3 s, its
    // reading time) for anything to take its place.
    int looksSinceStood = 0;
    lookUntil([&] { return stoodAt >= 0 && (changedAt >= 0 || ++looksSinceStood > 60); }, 1200 + 60);
    watch.stop();
    ASSERT_GE(stoodAt, 0) << "the fall-back was never shown in full:\n" << history.toStdString();
    // It stands for its reading time (3 s) before anything takes its place: at least a third of
    // that (a busy machine makes the looks later, and the stand longer).
    if (changedAt >= 0)
        EXPECT_GE(changedAt - stoodAt, 1000) << history.toStdString();
    EXPECT_TRUE(mainModule::noWMP());
    EXPECT_TRUE(s->opnSongPlayer[1]->isChecked()) << "this run does not fall back";
    EXPECT_TRUE(frmLog::get()->text().contains(fallback));

    // Stored, the choice is still the built-in player; the user's own choice in the settings is
    // stored as made.
    ASSERT_TRUE(mainModule::saveSettings());
    EXPECT_EQ(registry::getSetting("velloquin", "general", "songPlayer", ""), "0");
    s->opnSongPlayer[1]->click();
    ASSERT_TRUE(mainModule::saveSettings());
    EXPECT_EQ(registry::getSetting("velloquin", "general", "songPlayer", ""), "1");
}

// Started while no sound server runs, with the library opening at the start: the fall-back is
// said where it can be read (the library's line comes behind it, and the status log holds both
// in the order said); a Play before the server is up goes to the computer's own player and says
// nothing false of the settings; once the server is up, the next Play plays in the built-in
// player, the one the settings hold.
class StartWithoutSound : public CoreTest {
protected:
    void TearDown() override
    {
        frmPlayer::unload();
        libraryMan::closeLibrary(false);
        shell::setOpener({});
        soundServer::startAgain("vqtest");
        MediaPlayer::setSilentBackend(true);
        MediaPlayer::forgetBackendCheck();
        qunsetenv("VELLOQUIN_WINVER");
        CoreTest::TearDown();
    }
};

TEST_F(StartWithoutSound, TheFallBackStandsBeforeTheLibraryLineAndTheNextPlayWithTheServerUsesTheBuiltInPlayer)
{
    // The test's own sound server, taken away: the address the program's media backend goes to
    // has none.
    QString why;
    ASSERT_TRUE(soundServer::start(&why)) << why.toStdString();
    ASSERT_TRUE(soundServer::kill());
    MediaPlayer::setSilentBackend(false);
    MediaPlayer::forgetBackendCheck();
    frmSettings* s = frmSettings::get();
    setCheckbox("general", "autoLoadLibrary", s->chkAutoLoadLibrary, true);
    setCheckbox("confirmations", "checkUpdates", s->chkCheckUpdate, false);
    registry::saveSetting("velloquin", "general", "songPlayer", "0");
    QByteArray lib = "<ver>3.7.3</ver>\r\n";
    for (int i = 1; i <= 6; ++i) {
        const QString name = QString("s%1.wav").arg(i);
        // Still playing when its sound is looked for, however slowly the server lists it.
        ASSERT_TRUE(soundServer::writeToneWav(tmp("music/" + name), 20.0));
        lib += "<song>\r\n IDnum:id" + QByteArray::number(i) + "\r\n title:Song " + QByteArray::number(i) +
               "\r\n path:" + win(tmp("music")).toUtf8() + "\r\n longFilename:" + name.toUtf8() + "\r\n</song>\r\n";
    }
    writeFile(tmp("lib.vql"), lib);
    registry::saveSetting("velloquin", "general", "libraryFile", win(tmp("lib.vql")));
    // A box of the start-up (the notice of an older system) is up until the sound check has
    // answered: the library opens after the fall-back was said.
    qputenv("VELLOQUIN_WINVER", "2.6.0");
    registry::saveSetting("velloquin", "confirmations", "showVistaWarning", "True");
    expectMsgBox("Notice to Windows Vista users", [] {
        soundServer::waitFor([] { return !MediaPlayer::backendCheckRunning(); }, 60000);
        return dialogs::vbNo;
    });

    mainModule::Main(QString());
    QLabel* line = frmMain::get()->lbStatus;
    const QString fallback = "The built-in player cannot play on this computer (";
    const QString loaded = "Library loaded, there are now 6 songs";
    EXPECT_TRUE(s->opnSongPlayer[1]->isChecked()) << "this run does not fall back";
    EXPECT_TRUE(line->text().startsWith(fallback)) << line->text().toStdString();
    const QString history = frmLog::get()->text();
    EXPECT_GE(history.indexOf(fallback), 0) << history.toStdString();
    EXPECT_GT(history.indexOf(loaded), history.indexOf(fallback)) << history.toStdString();
    // Once it has been read, the library's line comes.
    EXPECT_TRUE(soundServer::waitFor([&] { return line->text() == loaded; }, 60000)) << line->text().toStdString();

    // Play before the server is up, on a desktop where nothing opens the playlist: the box does
    // not send the user to the settings, which choose the built-in player already.
    libraryMan::checkAll(true);
    shell::setOpener([](const QString&) { return false; });
    expectMsgBox("No program on this computer opens", dialogs::vbOK);
    listman::startOrStopPlayback();
    ASSERT_FALSE(asked().isEmpty());
    EXPECT_FALSE(asked().last().contains("choose the built in player in the settings")) << asked().last().toStdString();
    EXPECT_TRUE(asked().last().contains("The built-in player, which the settings choose, cannot play on this computer now ("))
        << asked().last().toStdString();
    EXPECT_FALSE(frmPlayer::exists());

    // The server is up: the next Play plays in the built-in player.
    ASSERT_TRUE(soundServer::startAgain("vqtest"));
    listman::startOrStopPlayback();
    EXPECT_TRUE(s->opnSongPlayer[0]->isChecked());
    EXPECT_TRUE(soundServer::waitFor(
        [&] {
            return frmPlayer::exists() && frmPlayer::get()->wmp->playState() == MediaPlayer::Playing &&
                   line->text() == "Playing 6 songs.";
        },
        60000))
        << line->text().toStdString() << "\n"
        << QString::fromUtf8(debugLogBytes()).toStdString();
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::flowingStreamCount() >= 1; }, 60000));
    ASSERT_TRUE(mainModule::saveSettings());
    EXPECT_EQ(registry::getSetting("velloquin", "general", "songPlayer", ""), "0");
}

// Only what the program can prove a dead run's own goes: work files named as a run names them,
// by a run that has ended, that no one holds. A living run's files, files held by a lease, and
// the user's files of like names stay; so do the batches whose lock file a run holds.
TEST_F(StartUp, WhatPodcastDownloadsOfAnEndedRunLeftGoesAndEverythingElseStays)
{
    // The download folder as first set up, a download's batch as the program writes it.
    const QString down = home() + "/My RSS Feeds";
    const auto batch = [&](const QString& work) {
        return ("@echo off\r\nC:\r\ncd \"" + win(down) + "\"\r\n\"" + appPath() +
                "\\plugins\\wget.exe\" --server-response --output-file=\"" + work + ".part.log\" -O \"" + work +
                ".part\" \"http://127.0.0.1:20000/ep.mp3\"\r\nif not errorlevel 1 echo done> \"" + work +
                ".part.ok\"\r\n:killLockFile\r\n")
            .toUtf8();
    };
    // A run that has ended: no process has its number (above the system's highest), or the one
    // that has it started at another time.
    const QString dead = "~download-4194305-77-1", reused = "~download-1-1-2";
    QFile init("/proc/1/stat");
    ASSERT_TRUE(init.open(QIODevice::ReadOnly));
    const QByteArray stat = init.readAll();
    const QString living = "~download-1-" + QString::fromLatin1(stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19)) + "-3";
    writeFile(home() + "/thread11.bat", batch(dead));
    writeFile(home() + "/~11.lck", "10:00:00"); // no run holds it
    for (const char* suffix : {".part", ".part.log", ".part.ok"})
        writeFile(down + "/" + dead + suffix, "left");
    writeFile(down + "/" + reused + ".part", "left");
    // A living run's, and one whose run has ended but whose part file a process still holds.
    writeFile(down + "/" + living + ".part", "coming");
    writeFile(down + "/" + living + ".part.log", "coming");
    const int partLease = lease::create(down + "/~download-4194305-77-4.part", "coming");
    ASSERT_GE(partLease, 0);
    writeFile(down + "/~download-4194305-77-4.part.log", "coming");
    // A dead run's part file that a program it started still writes (open, with no lease).
    writeFile(down + "/~download-4194305-77-5.part", "still coming");
    QFile stillWritten(down + "/~download-4194305-77-5.part");
    ASSERT_TRUE(stillWritten.open(QIODevice::Append));
    const int lockLease = lease::create(home() + "/~22.lck", "10:00:00");
    ASSERT_GE(lockLease, 0);
    writeFile(home() + "/thread22.bat", batch(living));
    // The user's own files, and another batch of the program's.
    const QStringList users{"ep.mp3", "~Download7.PART.LOG", "~download-4194305-77-1.part.bak", "~download-4194305-77.part",
                            "~download.part", "~download1.part", "~download3.part.bak"};
    for (const QString& name : users)
        writeFile(down + "/" + name, "the user's");
    writeFile(home() + "/thread33.bat", "copy a b\r\n");

    mainModule::Main(QString());
    QStringList kept = users;
    kept << living + ".part" << living + ".part.log" << "~download-4194305-77-4.part" << "~download-4194305-77-4.part.log"
         << "~download-4194305-77-5.part";
    kept.sort();
    QStringList found = QDir(down).entryList(QDir::Files);
    found.sort();
    EXPECT_EQ(found, kept);
    EXPECT_EQ(QDir(home()).entryList({"thread*.bat", "~*.lck"}, QDir::Files),
              QStringList({"thread22.bat", "thread33.bat", "~11.lck", "~22.lck"}));
    lease::release(partLease);
    lease::release(lockLease);
}

TEST_F(StartUp, AfterAnUpdateTheMainWindowStartsMinimised)
{
    setLogLevel(0);
    // The updater starts the program so.
    qputenv("VELLOQUIN_SHOW", "minimised");
    mainModule::Main(QString());
    qunsetenv("VELLOQUIN_SHOW");
    EXPECT_TRUE(frmMain::get()->isVisible());
    EXPECT_TRUE(frmMain::get()->isMinimized());
    frmMain::get()->showNormal();
}

TEST_F(StartUp, OptionalStepsFollowTheirSettings)
{
    frmSettings* s = frmSettings::get();
    setCheckbox("general", "mouseWheel", s->chkScrollWheel, false);
    setCheckbox("general", "autoLoadLibrary", s->chkAutoLoadLibrary, true);
    setCheckbox("confirmations", "checkUpdates", s->chkCheckUpdate, false);
    registry::saveSetting("velloquin", "general", "libraryFile", "C:\\music\\mine.vql");

    expectMsgBox("Error #53", dialogs::vbOK); // the library file is not there
    mainModule::Main(QString());
    const QStringList& trace = mainModule::startupTrace();
    EXPECT_FALSE(trace.contains("listman.hookMouseWheel"));
    EXPECT_FALSE(trace.contains("frmMain.checkUpdates"));
    EXPECT_TRUE(trace.contains("libraryMan.openLibrary C:\\music\\mine.vql"));
    EXPECT_EQ(trace.indexOf("libraryMan.openLibrary C:\\music\\mine.vql") + 1, trace.indexOf("mp3man.loadDevices"));

    // A command line wins over the last library. The feed is fetched from a server of our own.
    FeedServer server;
    ASSERT_TRUE(server.listening());
    const QString feed = server.address("/Cast.xml");
    mainModule::Main("FEED://" + feed.mid(7));
    EXPECT_TRUE(mainModule::startupTrace().contains("rssMan.addFeed " + feed));
    EXPECT_FALSE(mainModule::startupTrace().join('|').contains("openLibrary"));
}

// A library made with New Library and saved is the one the next start opens, and so is one
// saved under another name; a save that failed leaves the last one saved.
TEST_F(StartUp, TheNextStartOpensTheLibraryLastSaved)
{
    frmSettings* s = frmSettings::get();
    setCheckbox("general", "autoLoadLibrary", s->chkAutoLoadLibrary, true);
    setCheckbox("confirmations", "checkUpdates", s->chkCheckUpdate, false);
    auto addSong = [](const QString& title) {
        song one;
        one.init(0, 3, title + ".mp3", title + ".mp3", "C:\\Music", true, "", "");
        one.title(title);
        ASSERT_TRUE(libraryMan::addSongObject(one, "t"));
    };
    auto nextStart = [] {
        libraryMan::closeLibrary(false);
        mainModule::Main(QString());
    };

    expectSaveFile("New Library", win(tmp("mine")));
    ASSERT_TRUE(libraryMan::newLibrary());
    addSong("Yesterday");
    libraryMan::saveLibrary();
    ASSERT_FALSE(libraryMan::isDirty());
    nextStart();
    EXPECT_TRUE(mainModule::startupTrace().contains("libraryMan.openLibrary " + win(tmp("mine.vql"))));
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_EQ(libraryMan::songAt(1)->title(), "Yesterday");
    EXPECT_EQ(libraryMan::getLibraryFile(), win(tmp("mine.vql")));

    // Save As: the new file is the one.
    addSong("Today");
    expectSaveFile("Save Library As", win(tmp("copy.vql")));
    libraryMan::saveLibraryAs();
    nextStart();
    EXPECT_EQ(libraryMan::getLibraryFile(), win(tmp("copy.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    EXPECT_EQ(libraryMan::songAt(2)->title(), "Today");

    // A file that could not be written is not the one.
    expectSaveFile("Save Library As", win(tmp("no such folder")) + "\\lost.vql");
    expectMsgBox("Could not save the library to", dialogs::vbOK);
    libraryMan::saveLibraryAs();
    nextStart();
    EXPECT_EQ(libraryMan::getLibraryFile(), win(tmp("copy.vql")));
    EXPECT_EQ(libraryMan::getSongCount(), 2);
    libraryMan::closeLibrary(false);
}

TEST_F(StartUp, CommandLineIsLoggedAndHandedOn)
{
    setLogLevel(0);
    frmSettings::get()->chkAutoLoadLibrary->setChecked(false);
    expectMsgBox("Error #53", dialogs::vbOK); // no such library file
    mainModule::Main("\"C:\\My Music\\x.vql\" /os=xp");
    // Only the leading quote goes: the text does not end in one.
    EXPECT_TRUE(mainModule::startupTrace().contains("libraryMan.openLibrary C:\\My Music\\x.vql\" /os=xp"));
    EXPECT_TRUE(QString::fromUtf8(debugLogBytes())
                    .contains(": Command line arguments [\"C:\\My Music\\x.vql\" /os=xp]\r\n"));
    // A line break in the command line is written out: the log line stays one line.
    mainModule::Main("feed://h/x.xml HTTP/1.1\r\nX-Injected: yes");
    const QString log = QString::fromUtf8(debugLogBytes());
    EXPECT_TRUE(log.contains(": Command line arguments [feed://h/x.xml HTTP/1.1\\r\\nX-Injected: yes]\r\n"));
    EXPECT_FALSE(log.contains("\nX-Injected"));
}

TEST(CommandLine, ParsesQuotesFeedsAndSwitches)
{
    struct {
        QString in;
        CommandLineAction::Kind kind;
        QString arg;
    } cases[] = {
        {"", CommandLineAction::None, ""},
        {"\"C:\\a b\\x.vql\"", CommandLineAction::Library, "C:\\a b\\x.vql"},
        {"\"C:\\x.vql", CommandLineAction::Library, "C:\\x.vql"},
        {"C:\\x.vql\"", CommandLineAction::Library, "C:\\x.vql"},
        {"\"\"C:\\x.vql\"\"", CommandLineAction::Library, "\"C:\\x.vql\""},
        {"FEED://Host.example/Feed.XML", CommandLineAction::Feed, "http://Host.example/Feed.XML"},
        {"\"feed://h/x\"", CommandLineAction::Feed, "http://h/x"},
        {"feed:/h", CommandLineAction::Library, "feed:/h"},
        {"/os=xp", CommandLineAction::Library, "/os=xp"},
        {"C:\\x.vql /OS=9x", CommandLineAction::Library, "C:\\x.vql /OS=9x"},
    };
    for (const auto& c : cases) {
        const CommandLineAction a = mainModule::parseCommandLine(c.in);
        EXPECT_EQ(a.kind, c.kind) << c.in.toStdString();
        EXPECT_EQ(a.argument, c.arg) << c.in.toStdString();
    }
}

TEST_F(StartUp, ArgumentsNamingFilesBecomeWindowsPaths)
{
    writeFile(home() + "/lib one.vql", "x");
    EXPECT_EQ(mainModule::commandLineFromArgs({home() + "/lib one.vql", "/os=xp"}),
              appPath() + "\\lib one.vql /os=xp");
    EXPECT_EQ(mainModule::commandLineFromArgs({"feed://h/x"}), "feed://h/x");
    EXPECT_EQ(mainModule::commandLineFromArgs({}), "");

    // A name that is not UTF-8 is its bytes: that file, not one whose name decodes alike.
    const QByteArray latin = QFile::encodeName(home()) + "/caf\xE9.vql";
    const QByteArray replaced = QFile::encodeName(home()) + "/caf\xEF\xBF\xBD.vql";
    for (const QByteArray& name : {latin, replaced}) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    QByteArray program = "Velloquin", switchText = "/os=xp";
    QByteArray argument = latin;
    char* argv[] = {program.data(), argument.data(), switchText.data(), nullptr};
    const QStringList args = drives::argumentsOf(3, argv);
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(drives::hostBytes(args[0]), latin);
    const QString line = mainModule::commandLineFromArgs(args);
    EXPECT_EQ(line, drives::toWindows(drives::fromHostBytes(latin)) + " /os=xp");
    EXPECT_EQ(drives::hostBytes(fs::host(line.chopped(7))), latin);
}

TEST_F(StartUp, DebugLogIsDeletedOnlyPastFiveMebibytes)
{
    const QString path = home() + "/debug.log";
    for (qint64 size : {qint64(5242880), qint64(5242881)}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(f.resize(size));
        f.close();
        mainModule::capDebugLog();
        EXPECT_EQ(QFile::exists(path), size == 5242880) << size;
    }
    mainModule::capDebugLog(); // a missing log stays missing, quietly
    EXPECT_FALSE(QFile::exists(path));
    // A "log" that cannot be opened is removed as well.
    QDir().mkpath(path);
    mainModule::capDebugLog();
    EXPECT_FALSE(QFileInfo(path).isFile());
}

TEST_F(StartUp, VistaNoticeFollowsItsSetting)
{
    mainModule::Main(QString()); // no command line left from an earlier start
    mainModule::setOSName("Vista");
    registry::saveSetting("velloquin", "confirmations", "showVistaWarning", "False");
    mainModule::startProgram();
    EXPECT_FALSE(mainModule::startupTrace().contains("libraryMan.showVistaWarning"));

    registry::saveSetting("velloquin", "confirmations", "showVistaWarning", "True");
    expectMsgBox("Notice to Windows Vista users:\r\nYou will need to run Velloquin as an administrator", dialogs::vbNo);
    mainModule::startProgram();
    EXPECT_EQ(registry::getSetting("velloquin", "confirmations", "showVistaWarning"), "False");
    EXPECT_FALSE(frmSettings::get()->chkVistaWarning->isChecked());
    EXPECT_TRUE(asked().last().contains("web site, http://velloquin.example\r\n\r\nContinue showing"));
}

TEST_F(StartUp, VistaNoticeStoresTheAnswer)
{
    expectMsgBox("Continue showing this warning on startup?", dialogs::vbYes);
    libraryMan::showVistaWarning();
    EXPECT_EQ(registry::getSetting("velloquin", "confirmations", "showVistaWarning"), "True");
    EXPECT_TRUE(frmSettings::get()->chkVistaWarning->isChecked());
}

class Exit : public CoreTest {};

TEST_F(Exit, QuestionListsEveryWarningInOrder)
{
    EXPECT_EQ(mainModule::exitQuestion({true, true, true, true, true, true}),
              "Are you sure you wish to exit? Warnings:\r\n"
              " * There are unsaved changes to the library\r\n"
              " * The MP3 Player has not been sync'd\r\n"
              " * The Mix Disc has not been sync'd\r\n"
              " * The playlist has not been saved\r\n"
              " * The RSS Feeds list has not been saved\r\n"
              " * There are song files in the trash can that aren't deleted yet");
    EXPECT_EQ(mainModule::exitQuestion({false, false, true, false, false, false}),
              "Are you sure you wish to exit? Warnings:\r\n * The Mix Disc has not been sync'd");
    EXPECT_EQ(mainModule::exitQuestion({false, false, false, false, false, false}), "");
}

TEST_F(Exit, NothingUnsavedEndsWithoutAQuestion)
{
    mainModule::confirmExit();
    EXPECT_TRUE(frmMain::get()->tmrEndProgram->isActive());
    frmMain::get()->tmrEndProgram->stop();
}

TEST_F(Exit, CancelKeepsTheProgramRunningAndOkEndsIt)
{
    mp3man::setUnsyncedChanges(true);
    mixDiscMan::setUnsyncedChanges(true);
    playlistMan::setDirty(true);
    rssMan::setDirty(true);
    auto marked = std::make_shared<song>();
    marked->deleteFile(true);
    trashMan::addSong(marked);
    const QString lines = " * The MP3 Player has not been sync'd\r\n * The Mix Disc has not been sync'd\r\n"
                          " * The playlist has not been saved\r\n * The RSS Feeds list has not been saved\r\n"
                          " * There are song files in the trash can that aren't deleted yet";

    // Closing the main window asks too, and the close itself never happens.
    frmMain::get()->show();
    expectMsgBox("Are you sure you wish to exit? Warnings:\r\n" + lines, dialogs::vbCancel);
    EXPECT_FALSE(frmMain::get()->close());
    EXPECT_TRUE(frmMain::get()->isVisible());
    EXPECT_FALSE(frmMain::get()->tmrEndProgram->isActive());

    expectMsgBox(lines, dialogs::vbOK);
    frmMain::get()->menuItem("mnuFileExit")->trigger();
    EXPECT_TRUE(frmMain::get()->tmrEndProgram->isActive());
    EXPECT_EQ(frmMain::get()->tmrEndProgram->interval(), 50);
    frmMain::get()->tmrEndProgram->stop();
}

TEST_F(Exit, ShutDownStagesSaveUnhookAndDeleteTheWorkFiles)
{
    setLogLevel(0);
    const QStringList doomed = {"~tmpPlaylist.m3u", "thread123.bat", "THREAD9.BAT", "~123.bat", "~123.lck",
                                "~dev1.lst", "~import.lst", "dir.lst", "quorrick.exe", "ripTemp/track01.wav"};
    const QStringList kept = {"qrk.mg", "genres.txt", "library.vql", "~bkup_Velloquin.exe", "thread1.txt",
                              "rss.old"};
    for (const QString& f : doomed + kept)
        writeFile(home() + "/" + f, "x");

    frmMain* m = frmMain::get();
    m->runEndStage();
    EXPECT_EQ(m->lbStatus->text(), "Goodbye!");
    m->runEndStage();
    EXPECT_EQ(m->endStage(), 2);
    m->runEndStage();
    EXPECT_EQ(m->endStage(), 3);
    for (const QString& f : doomed)
        EXPECT_FALSE(QFile::exists(home() + "/" + f)) << f.toStdString();
    for (const QString& f : kept)
        EXPECT_TRUE(QFile::exists(home() + "/" + f)) << f.toStdString();
    EXPECT_TRUE(QString::fromUtf8(debugLogBytes()).contains(": Deleting temporary work files and media ...\r\n"));
}

TEST_F(Exit, ASettingsStoreThatCannotBeWrittenIsSaidAndTheExitGoesOn)
{
    setLogLevel(1);
    frmSettings::get()->chkConfirmDelete->setChecked(!frmSettings::get()->chkConfirmDelete->isChecked());
    // The store's folder cannot be made: a file stands in its place.
    writeFile(tmp("blocked"), "x");
    qputenv("VELLOQUIN_SETTINGS", tmp("blocked/settings.ini").toUtf8());
    frmMain* m = frmMain::get();
    expectMsgBox("Error #75\r\nPath/File access error", dialogs::vbOK);
    m->runEndStage();
    EXPECT_EQ(m->endStage(), 1);
    EXPECT_TRUE(QString::fromUtf8(debugLogBytes())
                    .contains("Error in mainModule.saveSettings() : 75 Path/File access error: the settings could not "
                              "be written to "));
    m->runEndStage();
    EXPECT_EQ(m->endStage(), 2);
}

TEST_F(Exit, TheExitRemovesOnlyThePodcastDownloadsFromTheTemporaryFolder)
{
    setLogLevel(0);
    // The podcast temporary folder is set to the root of a drive that holds the user's own files.
    writeFile(playerDir() + "/mine.mp3", "my own song");
    writeFile(playerDir() + "/Music/keep.mp3", "kept");
    frmSettings::get()->txtRssTempPath->setText("E:\\");
    frmSettings::get()->chkShowBat->setChecked(false);
    frmSettings::get()->chkNoDissolve->setChecked(true);
    // The downloader's batch is watched once a second of the real clock.
    rt::setClock({});
    rt::setTickSource({});

    // Real downloads from a server of ours; the second one fetches the episode again.
    FeedServer server;
    ASSERT_TRUE(server.listening());
    // An episode's bytes: a tag's head, which a download is told by, then its sound.
    const QByteArray body = QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + QByteArray(2990, 'e');
    server.reply = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 3000\r\nConnection: close\r\n\r\n" +
                   body;
    for (int i = 0; i < 2; ++i) {
        clsRssFile item;
        item.url(server.address("/ep1.mp3"));
        item.init(1);
        ASSERT_TRUE(item.download(true));
    }
    ASSERT_EQ(readFile(playerDir() + "/ep1.mp3"), body);

    // The real shut-down: the exit question's way in, then the stages on their timer.
    mainModule::confirmExit();
    QElapsedTimer waited; // only a bound for stages that never come
    waited.start();
    while (frmMain::get()->endStage() < 4 && waited.elapsed() < 60000)
        doEvents();
    ASSERT_EQ(frmMain::get()->endStage(), 4);
    EXPECT_FALSE(frmMain::get()->tmrEndProgram->isActive());

    EXPECT_FALSE(QFile::exists(playerDir() + "/ep1.mp3"));
    EXPECT_EQ(readFile(playerDir() + "/mine.mp3"), "my own song");
    EXPECT_EQ(readFile(playerDir() + "/Music/keep.mp3"), "kept");
    const QString log = QString::fromUtf8(debugLogBytes());
    EXPECT_TRUE(log.contains(": Podcast downloads removed from the temporary folder: E:\\ep1.mp3\r\n")) << log.toStdString();
}

TEST_F(Exit, TicksDuringTheGoodbyeFadeWaitForIt)
{
    frmMain* m = frmMain::get();
    bool slept = false;
    mainModule::setFadeHook([&](int) {
        if (!slept) {
            QThread::msleep(120); // two ticks of the end timer fall due in the fade
            slept = true;
        }
        advanceClock(10);
    });
    m->tmrEndProgram->start();
    m->runEndStage();
    EXPECT_EQ(m->endStage(), 1);
    EXPECT_EQ(m->lbStatus->text(), "Goodbye!");
    m->tmrEndProgram->stop();
}

TEST_F(Exit, GoodbyeIsSeenBeforeTheProgramEnds)
{
    // The fade on the real clock, the stages on their own timer.
    mainModule::setFadeHook({});
    rt::setClock({});
    rt::setTickSource({});
    frmMain* m = frmMain::get();
    m->lbStatus->setText("Ready");
    mainModule::confirmExit();
    QElapsedTimer waited;
    waited.start();
    while (m->endStage() < 4 && waited.elapsed() < 20000)
        waitEvents(10);
    // The status line as the last stage left it.
    ASSERT_EQ(m->endStage(), 4);
    const QString textAtEnd = m->lbStatus->text();
    const QColor greyAtEnd = m->lbStatus->palette().color(QPalette::WindowText);
    EXPECT_EQ(textAtEnd.toStdString(), "Goodbye!");
    EXPECT_LT(greyAtEnd.red(), 128) << "the window went before \"Goodbye!\" could be read";
}

class Game : public CoreTest {};

TEST_F(Game, StartsOnlyWhenTheCopySucceeded)
{
    mainModule::launchGame();
    EXPECT_FALSE(QFile::exists(home() + "/quorrick.exe"));

    writeFile(home() + "/qrk.mg", "#!/bin/sh\ntouch started\n");
    mainModule::launchGame();
    const QFileInfo game(home() + "/quorrick.exe");
    ASSERT_TRUE(game.exists());
    EXPECT_TRUE(game.permissions() & QFile::ExeOwner);
    QElapsedTimer waited; // only a bound for a game that never starts
    waited.start();
    while (!QFile::exists(home() + "/started") && waited.elapsed() < 30000)
        QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(home() + "/started"));
}

TEST(Help, TopicsMapToTheirContextsWithoutRegardToCase)
{
    struct {
        const char* topic;
        int context;
    } cases[] = {{"contents", 1}, {"songDetails", 2}, {"mp3Devices", 3}, {"moodRing", 42}, {"sizeMod", 43},
                 {"timeline", 44}, {"Remixes", 45}, {"links", 46}, {"plugins", 47}, {"tagDevices", 48},
                 {"TAGDEVICES", 48}, {"nosuchtopic", 0}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(mainModule::helpContext(c.topic), c.context) << c.topic;
}

class HelpPages : public CoreTest {
protected:
    // The pages the build installed beside the program, copied into the test's program folder.
    void installHelp() const
    {
        QDir().mkpath(home() + "/help");
        for (const QFileInfo& page : QDir(QString(VQ_BIN_DIR) + "/help").entryInfoList(QDir::Files))
            QFile::copy(page.filePath(), home() + "/help/" + page.fileName());
    }
};

TEST_F(HelpPages, TheBuildInstallsAPageForEveryTopicWithWorkingLinks)
{
    const QString dir = QString(VQ_BIN_DIR) + "/help/";
    const QStringList topics = {"contents", "songdetails", "mp3devices", "moodring", "sizemod",
                                "timeline", "remixes",     "links",      "plugins",  "tagdevices"};
    for (const QString& topic : topics) {
        EXPECT_NE(mainModule::helpContext(topic), 0) << topic.toStdString();
        const QString page = QString::fromUtf8(readFile(dir + topic + ".html"));
        ASSERT_TRUE(page.contains("<title>Velloquin Help")) << topic.toStdString();
        static const QRegularExpression link("href=\"([^\"#]+)\"");
        for (auto m = link.globalMatch(page); m.hasNext();) {
            const QString target = m.next().captured(1);
            EXPECT_TRUE(QFile::exists(dir + target)) << topic.toStdString() << " -> " << target.toStdString();
        }
    }
}

TEST_F(HelpPages, HelpOpensInTheBrowserAtItsTopicOrSaysWhyNot)
{
    QStringList opened;
    bool browserTakesIt = true;
    shell::setOpener([&](const QString& target) {
        opened << target;
        return browserTakesIt;
    });
    expectMsgBox("The help pages are not installed: " + appPath() + "\\help\\contents.html was not found.",
                 dialogs::vbOK);
    frmMain::get()->menuItem("mnuHelpContents")->trigger();
    EXPECT_TRUE(opened.isEmpty());

    installHelp();
    frmMain::get()->menuItem("mnuHelpContents")->trigger();
    mainModule::showHelp("sizeMod");
    mainModule::showHelp("no such topic");
    EXPECT_EQ(opened, (QStringList{home() + "/help/contents.html", home() + "/help/sizemod.html",
                                   home() + "/help/contents.html"}));

    browserTakesIt = false;
    expectMsgBox("could not be opened", dialogs::vbOK);
    mainModule::showHelp("moodRing");
    shell::setOpener({});
}

TEST(SplitSeconds, GivesWholeHoursMinutesAndSeconds)
{
    struct {
        double in;
        std::array<double, 3> out;
    } cases[] = {{3725, {1, 2, 5}}, {59.9, {0, 0, 59}}, {0, {0, 0, 0}}, {3600, {1, 0, 0}},
                 {86399.5, {23, 59, 59}}, {7322.999, {2, 2, 2}}};
    for (const auto& c : cases)
        EXPECT_EQ(mainModule::splitSeconds(c.in), c.out) << c.in;
}
