#include "desktopSession.h"
#include "fakeSessionManager.h"
#include "support/fixture.h"
#include "support/unsavedWork.h"
#include "app/mainModule.h"
#include "mainwindow/frmMain.h"
#include "platform/drives.h"
#include "song/song.h"
#include "core/frmSettings.h"
#include "mixdisc/mixDiscMan.h"
#include "mainwindow/frmPlayer.h"
#include "platform/MediaPlayer.h"
#include "platform/soundThread.h"
#include "podcasts/dripServer.h"
#include "podcasts/rssMan.h"
#include "support/otherProcess.h"
#include "support/soundServer.h"
#include <QApplication>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <dlfcn.h>
#include <thread>

// The program on a desktop, in a process of its own on a display of its own, left with its work
// unsaved when the desktop ends it: the display goes away, or the session manager ends the
// session (asking the program first, with or without leave to ask the user).
namespace {

using Step = FakeSessionManager::Step;

class DesktopEnds : public VqTest {
protected:
    void SetUp() override
    {
        if (!desktopSession::missing().isEmpty())
            GTEST_SKIP() << "no desktop with a window manager: " << desktopSession::missing().toStdString();
        VqTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override
    {
        if (!desktopSession::missing().isEmpty())
            return;
        unsavedWork::forgetSharedFolder();
        qunsetenv("SESSION_MANAGER");
        frmMain::unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        VqTest::TearDown();
    }
    // True in the process a death test starts: it runs the test again up to the statement.
    static bool inChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

    // A call of Xlib (XSync, a round trip to the server) on the program's display, made by a
    // thread of its own while this thread waits for it.
    static void xlibCallOfAnotherThread()
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        Display* display = x11 ? x11->display() : nullptr;
        const auto sync = reinterpret_cast<int (*)(Display*, int)>(dlsym(RTLD_DEFAULT, "XSync"));
        if (!display || !sync) {
            fprintf(stderr, "no Xlib display to call\n");
            std::_Exit(4);
        }
        std::thread([display, sync] { sync(display, 0); }).join();
    }

    // What the end kept: the settings with the edited script, the library with the stored
    // mood (when it was kept at all), and no work file.
    void expectKept(const QString& root, bool listsKept)
    {
        unsavedWork::useFolder(root);
        EXPECT_TRUE(registry::getSetting("velloquin", "plugins", "ripper").startsWith("rip it my way"));
        EXPECT_EQ(unsavedWork::workFiles(root).join(", "), "");
        if (listsKept) {
            EXPECT_EQ(unsavedWork::librarySongs(root + "/recovered-library.vql"),
                      QStringList({"Song 1|Calm|0", "Song 2||40"}));
            EXPECT_TRUE(QFile::exists(root + "/recovered-playlist.m3u"));
        } else {
            EXPECT_FALSE(QFile::exists(root + "/recovered-library.vql"));
            EXPECT_FALSE(QFile::exists(root + "/recovered-playlist.m3u"));
        }
    }
};
}

// The loss is met by the program's event loop, or first by another thread of the program in a
// call of Xlib on the program's display (as a media or drawing thread makes one), while the
// program's thread is busy.
TEST_F(DesktopEnds, TheDisplayGoingAwayKeepsTheEditsAndUnsavedListsAndEndsCleanly)
{
    for (const bool byThread : {false, true}) {
        SCOPED_TRACE(byThread ? "met by another thread" : "met by the event loop");
        const QString root = unsavedWork::sharedFolder(tmp(), byThread ? "display-thread" : "display");
        unsavedWork::writeLists(root);
        EXPECT_EXIT(unsavedWork::runThen(
                        root,
                        [byThread] {
                            desktopSession::endServer();
                            if (byThread)
                                xlibCallOfAnotherThread();
                        },
                        0, asked()),
                    ::testing::ExitedWithCode(0), "");
        expectKept(root, true);
        const QString log = QString::fromUtf8(readFile(root + "/prog/debug.log"));
        EXPECT_TRUE(log.contains("Ending at once on the loss of the display")) << log.toStdString();
        EXPECT_TRUE(log.contains("Deleting temporary work files and media")) << log.toStdString();
    }
}

// The display goes while a burner runs through a shell: the shell's child goes with the program,
// not only the command processor.
TEST_F(DesktopEnds, TheDisplayGoingAwayDuringABurnEndsTheBurnersWholeGroup)
{
    const QString root = unsavedWork::sharedFolder(tmp(), "burning");
    unsavedWork::writeLists(root);
    // The burner's child, named by this test's folder (another run of the test beside it has its own).
    const QString child = QString("sleep 309.%1").arg(qHash(root) % 100000);
    // The shell holds none of the files it was given (the test's report of this process's end),
    // so that a child left running does not hold up the report.
    unsavedWork::write(root + "/burn/run.sh",
                       "#!/bin/bash\nfor fd in /proc/$$/fd/*; do n=${fd##*/}; [ $n -gt 2 ] && [ $n -ne 255 ] && "
                       "eval \"exec $n>&-\"; done\n" + child.toUtf8() + "\necho done\n");
    EXPECT_EXIT(unsavedWork::runThen(
                    root,
                    [root, child] {
                        frmSettings::get()->setPluginScript(2, "bash \"" + drives::toWindows(root + "/burn/run.sh") + "\"");
                        mixDiscMan::setAudioDisc(true);
                        song s;
                        s.init(0, 1, "Song 1.mp3", "Song 1.mp3", drives::toWindows(root + "/m"), false, "", "");
                        s.title("Song 1");
                        mixDiscMan::addSong(s, "", true);
                        QTimer::singleShot(0, [] { mixDiscMan::burnCD(); });
                        auto* watch = new QTimer(qApp);
                        QObject::connect(watch, &QTimer::timeout, [watch, child] {
                            if (otherProcess::anyNames(child)) {
                                watch->stop();
                                desktopSession::endServer();
                            }
                        });
                        watch->start(20);
                    },
                    0, asked()),
                ::testing::ExitedWithCode(0), "");
    const QString log = QString::fromUtf8(readFile(root + "/prog/debug.log"));
    EXPECT_TRUE(log.contains("Ending at once on the loss of the display")) << log.toStdString();
    EXPECT_FALSE(otherProcess::anyNames(child));
}

// The display goes while the program has children at work: the Music Player plays through the
// real media backend, the sound check runs (a check that takes its time), and an episode
// downloads through the real downloader from a slow server. The whole end runs, the code is 0
// (the process does not fall over in its last moments, the sound thread still at work), and no
// child of the program runs on or leaves its work files.
TEST_F(DesktopEnds, TheDisplayGoingAwayWhileMusicPlaysAndChildrenWorkEndsThemAllAfterTheWholeEnd)
{
    const QString root = unsavedWork::sharedFolder(tmp(), "playing");
    const QString check = root + "/check/slowcheck", down = root + "/down";
    unsavedWork::writeLists(root);
    EXPECT_EXIT(
        {
            QString why;
            if (!soundServer::useRealPlayer(&why) || !soundServer::writeToneWav(root + "/m/tone.wav", 60)) {
                fprintf(stderr, "no real player: %s\n", qPrintable(why));
                std::_Exit(3);
            }
            // The check: a program of its own that answers in two minutes. It holds none of the
            // files it was given (the test's report of this process's end), so that one left
            // running does not hold up the report.
            QDir().mkpath(root + "/check");
            QFile::copy(QStandardPaths::findExecutable("sleep"), check);
            unsavedWork::write(root + "/check/run.sh",
                               ("#!/bin/bash\nfor fd in /proc/$$/fd/*; do n=${fd##*/}; [ $n -gt 2 ] && [ $n -ne 255 ] && "
                                "eval \"exec $n>&-\"; done\nexec '" + check + "' 120\n")
                                   .toUtf8());
            QFile::setPermissions(root + "/check/run.sh", QFile::permissions(check));
            auto* slow = new DripServer("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 2000000\r\n\r\n" +
                                            QByteArray(2000000, 'b'),
                                        20000, 100);
            unsavedWork::write(root + "/address", slow->address("/episode.mp3").toUtf8());
            unsavedWork::runThen(
                root,
                [root, check, down, slow] {
                    frmPlayer::playURL(drives::toWindows(root + "/m/tone.wav"), true);
                    auto* watch = new QTimer(qApp);
                    QObject::connect(watch, &QTimer::timeout, [=] {
                        static int step = 0;
                        if (step == 0 && frmPlayer::exists() && frmPlayer::get()->wmp->playState() == MediaPlayer::Playing) {
                            step = 1;
                            MediaPlayer::setCheckProgram(root + "/check/run.sh", 600000);
                            MediaPlayer::forgetBackendCheck();
                            MediaPlayer::checkBackend([](bool, const QString&) {});
                            frmSettings::get()->txtRssDownloadPath->setText(drives::toWindows(down));
                            frmSettings::get()->chkShowBat->setChecked(false);
                            rssMan::parseFeedData("<item>\r\n<title>Big</title>\r\n<enclosure url=\"" +
                                                  slow->address("/episode.mp3") +
                                                  "\" length=\"2000000\" type=\"audio/mpeg\"/>\r\n</item>\r\n");
                            rssMan::setDirty(false);
                            QTimer::singleShot(0, [] { rssMan::sendFilesToAnotherMode(3, 1); });
                        } else if (step == 1 && partSize(down) > 0 &&
                                   otherProcess::anyNames(check)) {
                            step = 2;
                            watch->stop();
                            // The sound thread uses the media backend all through the end, to
                            // the process's last moment, as a player that plays or a server that
                            // holds it makes it do: were the backend taken apart under it at the
                            // end of the process, it would meet that at once.
                            soundThread::post([] {
                                for (;;) {
                                    QMediaPlayer asker;
                                    QAudioOutput output(QMediaDevices::defaultAudioOutput());
                                    asker.setAudioOutput(&output);
                                    asker.setAudioOutput(nullptr);
                                }
                            });
                            desktopSession::endServer();
                        }
                    });
                    watch->start(20);
                },
                0, asked());
        },
        ::testing::ExitedWithCode(0), "");
    expectKept(root, true);
    const QString log = QString::fromUtf8(readFile(root + "/prog/debug.log"));
    EXPECT_TRUE(log.contains("Ending at once on the loss of the display")) << log.toStdString();
    EXPECT_TRUE(log.contains("Deleting temporary work files and media")) << log.toStdString();
    // Every child ended with the program: the check, the downloader; and the download left nothing.
    EXPECT_FALSE(otherProcess::anyNames(check));
    EXPECT_FALSE(otherProcess::anyNames(QString::fromUtf8(readFile(root + "/address"))));
    EXPECT_EQ(QDir(down).entryList(QDir::Files), QStringList());
}

TEST_F(DesktopEnds, ALogoutAsksAsExitDoesAndCancelKeepsTheSessionUntilItEndsTheProgramWithoutAsking)
{
    const QString root = unsavedWork::sharedFolder(tmp(), "cancel");
    unsavedWork::writeLists(root);
    // The user cancels the logout at the exit question; the next logout may not ask, and then the
    // session ends.
    FakeSessionManager manager;
    if (!inChild()) {
        ASSERT_TRUE(manager.start({{Step::WaitFor, 0, root + "/left"}, {Step::SaveYourself, 2}, {Step::SaveYourself, 0},
                                   {Step::Die}}))
            << manager.why().toStdString();
        qputenv("SESSION_MANAGER", manager.address().toLocal8Bit());
    }
    EXPECT_EXIT(
        {
            expectMsgBox("Are you sure you wish to exit? Warnings:\r\n * There are unsaved changes to the library",
                         dialogs::vbCancel);
            unsavedWork::runThen(root, [] {}, 1, asked());
        },
        ::testing::ExitedWithCode(0), "returned 0");
    EXPECT_EQ(manager.finish(), QStringList({"registered", "asked to save, interact style 2", "interact request",
                                             "interact done cancel=1", "save yourself done success=0",
                                             "asked to save, interact style 0", "save yourself done success=1", "die",
                                             "closed"}));
    expectKept(root, true);
    EXPECT_TRUE(
        QString::fromUtf8(readFile(root + "/prog/debug.log")).contains("Ending at once on the end of the desktop session"));
}

TEST_F(DesktopEnds, ALogoutAnsweredOkEndsAsExitDoes)
{
    const QString root = unsavedWork::sharedFolder(tmp(), "ok");
    unsavedWork::writeLists(root);
    FakeSessionManager manager;
    if (!inChild()) {
        ASSERT_TRUE(manager.start({{Step::WaitFor, 0, root + "/left"}, {Step::SaveYourself, 2}, {Step::Die}}))
            << manager.why().toStdString();
        qputenv("SESSION_MANAGER", manager.address().toLocal8Bit());
    }
    EXPECT_EXIT(
        {
            expectMsgBox("Are you sure you wish to exit? Warnings:", dialogs::vbOK);
            unsavedWork::runThen(root, [] {}, 1, asked());
        },
        ::testing::ExitedWithCode(0), "returned 0");
    const QStringList said = manager.finish();
    EXPECT_EQ(said.mid(0, 5), QStringList({"registered", "asked to save, interact style 2", "interact request",
                                           "interact done cancel=0", "save yourself done success=1"}));
    EXPECT_EQ(said.value(said.size() - 1), "closed");
    // The user let the unsaved lists go, as at Exit.
    expectKept(root, false);
}

TEST_F(DesktopEnds, TheDisplayGoingAwayWhileTheRecoveredLibraryLoadsKeepsItAndTheSettingsNameTheUsersOwnLibrary)
{
    const QString root = unsavedWork::sharedFolder(tmp(), "recoveredLoad");
    unsavedWork::writeLists(root);
    // A library long enough to be read over many turns of the event loop.
    const QByteArray kept = unsavedWork::manySongs(root, 1, 60000);
    unsavedWork::write(root + "/recovered-library.vql", kept);
    unsavedWork::useFolder(root);
    const QString libFile = win(root + "/lib.vql");
    registry::saveSetting("velloquin", "general", "libraryFile", libFile);
    registry::saveSetting("velloquin", "recovery", "recovered-library.vql", libFile);
    // Yes to the offer, and the display goes while the recovered library is read.
    EXPECT_EXIT(
        {
            expectMsgBox("Velloquin ended before the library [" + libFile + "] was saved", [] {
                unsavedWork::atSecondTurn([] { desktopSession::endServer(); });
                return dialogs::vbYes;
            });
            unsavedWork::runFromStart(root, 1, asked());
        },
        ::testing::ExitedWithCode(0), "");
    unsavedWork::forgetSharedFolder();
    unsavedWork::useFolder(root);
    const QString log = QString::fromUtf8(readFile(root + "/prog/debug.log"));
    EXPECT_TRUE(log.contains("Ending at once on the loss of the display")) << log.toStdString();
    // The settings name the user's own library file (a No to the offer at the next start opens
    // it), and the recovery file is as it was.
    EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile"), libFile);
    EXPECT_EQ(readFile(root + "/recovered-library.vql"), kept);
}
