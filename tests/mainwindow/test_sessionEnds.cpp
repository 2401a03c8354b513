#include "mainWindowTest.h"
#include "app/mainModule.h"
#include "support/unsavedWork.h"
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <unistd.h>

// The program run in its own message loop, in a process of its own, is ended by a signal the way
// the system or the desktop ends it (a shut-down, a logout, the terminal it runs in closed):
// with a library and a playlist changed and not saved, a song's details and a plugin script
// edited in their windows and not yet stored. It ends cleanly with everything kept, and the next
// start offers the unsaved lists back.
namespace {

class SessionEnds : public MainWindowTest {
protected:
    // The program started, left with unsaved work and ended by the signal; the process ends with 0
    // when the loop returned 0 having asked nothing, 1 otherwise, 2 when it still ran half a
    // minute after the signal.
    [[noreturn]] void runToTheSignal(const QString& root, int number)
    {
        unsavedWork::prepare(root);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            fprintf(stderr, "still running half a minute after the signal\n");
            fflush(stderr);
            std::_Exit(2);
        });
        QTimer start;
        QObject::connect(&start, &QTimer::timeout, [&] {
            if (QThread::currentThread()->loopLevel() == 0)
                return;
            start.stop();
            unsavedWork::leave(root);
            guard.start(30000);
            kill(getpid(), number);
        });
        start.start(20);

        const int code = mainModule::runProgram(QString());
        fprintf(stderr, "returned %d, questions %d: %s\n", code, static_cast<int>(asked().size()),
                qPrintable(asked().join(" | ")));
        fflush(stderr);
        std::_Exit(code == 0 && asked().isEmpty() ? 0 : 1);
    }

    // Ends the program by the signal, then starts it again and answers the offer of the playlist
    // (the library is opened); the lists come back as the user left them, and Save writes them.
    void endBySignalAndComeBack(int number, const QString& name, int playlistAnswer)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // (A death test's child runs the test again from its start, up to the statement it
        // runs: nothing before it changes the program.)
        const QString root = unsavedWork::sharedFolder(tmp(), name);
        unsavedWork::writeLists(root);
        const QByteArray libraryBefore = readFile(root + "/lib.vql");
        EXPECT_EXIT(runToTheSignal(root, number), ::testing::ExitedWithCode(0), "returned 0");
        unsavedWork::forgetSharedFolder();

        // The end kept everything and left no work file; the user's own files are as they were.
        unsavedWork::useFolder(root);
        EXPECT_TRUE(registry::getSetting("velloquin", "plugins", "ripper").startsWith("rip it my way"));
        EXPECT_EQ(unsavedWork::workFiles(root), QStringList());
        EXPECT_EQ(readFile(root + "/lib.vql"), libraryBefore);
        EXPECT_EQ(unsavedWork::librarySongs(root + "/recovered-library.vql"),
                  QStringList({"Song 1|Calm|0", "Song 2||40"}));
        EXPECT_TRUE(QFile::exists(root + "/recovered-playlist.m3u"));
        EXPECT_TRUE(QString::fromUtf8(readFile(root + "/prog/debug.log")).contains("Ending at once on " + name.toUpper()));

        // The next start offers each list, naming it, and says what it did.
        const QString libFile = win(root + "/lib.vql"), listFile = win(root + "/list.m3u");
        expectMsgBox("Velloquin ended before the library [" + libFile + "] was saved", dialogs::vbYes);
        expectMsgBox("Velloquin ended before the playlist [" + listFile + "] was saved", playlistAnswer);
        mainModule::Main(QString());
        EXPECT_EQ(asked().size(), 2);
        ASSERT_EQ(libraryMan::getSongCount(), 2);
        EXPECT_EQ(libraryMan::songAt(1)->mood(), "Calm");
        EXPECT_EQ(libraryMan::songAt(2)->rating(), 40);
        EXPECT_TRUE(libraryMan::isDirty());
        EXPECT_EQ(libraryMan::getLibraryFile(), libFile);
        EXPECT_FALSE(QFile::exists(root + "/recovered-library.vql"));
        EXPECT_FALSE(QFile::exists(root + "/recovered-playlist.m3u"));
        const QString status = f->lbStatus->text();
        EXPECT_TRUE(status.contains("Opened the recovered library [" + libFile + "], not saved yet."))
            << status.toStdString();
        if (playlistAnswer == dialogs::vbYes) {
            EXPECT_EQ(playlistMan::getSongCount(), 2);
            EXPECT_EQ(playlistMan::getPlaylistFile(), listFile);
            EXPECT_TRUE(playlistMan::isDirty());
            EXPECT_TRUE(status.contains("Opened the recovered playlist [" + listFile + "], not saved yet."))
                << status.toStdString();
        } else {
            EXPECT_EQ(playlistMan::getSongCount(), 0);
            EXPECT_TRUE(status.contains("Discarded the recovered playlist [" + listFile + "].")) << status.toStdString();
        }

        // Save writes the library the user left into its own file.
        libraryMan::saveLibrary();
        EXPECT_FALSE(libraryMan::isDirty());
        EXPECT_EQ(unsavedWork::librarySongs(root + "/lib.vql"), QStringList({"Song 1|Calm|0", "Song 2||40"}));
    }
};
}

TEST_F(SessionEnds, SigtermKeepsTheEditsAndUnsavedListsAndTheNextStartOpensThem)
{
    endBySignalAndComeBack(SIGTERM, "sigterm", dialogs::vbYes);
}

TEST_F(SessionEnds, SighupKeepsTheEditsAndUnsavedListsAndTheNextStartDiscardsWhatTheUserSays)
{
    endBySignalAndComeBack(SIGHUP, "sighup", dialogs::vbNo);
}
