#include "desktopSession.h"
#include "fakeSessionManager.h"
#include "support/fixture.h"
#include "support/unsavedWork.h"
#include "app/mainModule.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <cstdio>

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

TEST_F(DesktopEnds, TheDisplayGoingAwayKeepsTheEditsAndUnsavedListsAndEndsCleanly)
{
    const QString root = unsavedWork::sharedFolder(tmp(), "display");
    unsavedWork::writeLists(root);
    EXPECT_EXIT(unsavedWork::runThen(root, [] { desktopSession::endServer(); }, 0, asked()),
                ::testing::ExitedWithCode(0), "");
    expectKept(root, true);
    EXPECT_TRUE(QString::fromUtf8(readFile(root + "/prog/debug.log")).contains("Ending at once on the loss of the display"));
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
