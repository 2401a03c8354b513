#include "mainWindowTest.h"
#include "app/mainModule.h"
#include "mainwindow/recoveryMan.h"
#include "platform/textfile.h"
#include "podcasts/rssMan.h"
#include "support/unsavedWork.h"
#include <QElapsedTimer>
#include <QProcess>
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
        EXPECT_EXIT(unsavedWork::runThen(
                        root, [number] { kill(getpid(), number); }, 0, asked()),
                    ::testing::ExitedWithCode(0), "returned 0");
        unsavedWork::forgetSharedFolder();

        // The end kept everything and left no work file; the user's own files are as they were.
        unsavedWork::useFolder(root);
        EXPECT_TRUE(registry::getSetting("velloquin", "plugins", "ripper").startsWith("rip it my way"));
        EXPECT_EQ(unsavedWork::workFiles(root).join(", "), "");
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
            // Its entries name their files from its own folder, as written there.
            EXPECT_EQ(playlistMan::getSongReference(1)->folder(), win(root + "/m"));
            playlistMan::savePlaylist();
            EXPECT_FALSE(playlistMan::isDirty());
            const QString saved = QString::fromUtf8(readFile(root + "/list.m3u"));
            EXPECT_TRUE(saved.contains("\r\nm/Song 1.mp3\r\n")) << saved.toStdString();
            EXPECT_TRUE(saved.contains("Song 2.mp3")) << saved.toStdString();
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

TEST_F(SessionEnds, TheProgramEndsCleanlyOnSigtermOrSigintFromItsFirstMoment)
{
    // The program itself, as the system starts and ends it, and as Ctrl+C in its terminal ends it.
    for (const auto& [number, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(name);
        const QString root = tmp(QString("binary-") + name);
        unsavedWork::prepare(root);
        unsavedWork::useFolder(tmp()); // this test's own settings again
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELLOQUIN_HOME", root + "/prog");
        env.insert("VELLOQUIN_SETTINGS", root + "/settings.ini");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(VQ_BIN_DIR "/Velloquin", {});
        ASSERT_TRUE(program.waitForStarted(30000));
        // Once it has started to log, it is told to end.
        QElapsedTimer waited;
        waited.start();
        while (!QString::fromUtf8(readFile(root + "/prog/debug.log")).contains("Starting program") &&
               waited.elapsed() < 30000)
            QThread::msleep(20);
        kill(pid_t(program.processId()), number);
        ASSERT_TRUE(program.waitForFinished(30000)) << program.readAll().toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(unsavedWork::workFiles(root).join(", "), "");
        EXPECT_TRUE(QString::fromUtf8(readFile(root + "/prog/debug.log")).contains(QString("Ending at once on ") + name));
    }
}

TEST_F(SessionEnds, AFeedsListIsKeptOnlyWhenItsFeedsAreNotThoseOfItsFile)
{
    // Every fetch marks the list; its file holds only the feeds.
    rssMan::rssFeed a, b;
    a.url = "http://127.0.0.1:9/a.xml";
    b.url = "http://127.0.0.1:9/b.xml";
    textfile::writeLines(win(tmp("feeds.rfl")), rssMan::feedsListText(QVector<rssMan::rssFeed>{a, b}));
    ASSERT_TRUE(rssMan::openRecoveredFeedsList(win(tmp("feeds.rfl")), win(tmp("feeds.rfl"))));
    EXPECT_TRUE(rssMan::isDirty());
    EXPECT_FALSE(recoveryMan::keepUnsavedLists().contains("feeds list"));
    EXPECT_FALSE(QFile::exists(tmp("recovered-feeds.rfl")));

    // A feed taken off the list is kept, and comes back so; the file stays as it was.
    rssMan::removeFeed(b.url);
    EXPECT_EQ(recoveryMan::keepUnsavedLists(), QStringList({"feeds list"}));
    rssMan::reset();
    expectMsgBox("Velloquin ended before the feeds list [" + win(tmp("feeds.rfl")) + "] was saved", dialogs::vbYes);
    EXPECT_FALSE(recoveryMan::offerRecoveredLists());
    EXPECT_EQ(rssMan::feedsListLines(), rssMan::feedsListText(QVector<rssMan::rssFeed>{a}));
    EXPECT_EQ(rssMan::getFeedsListFile(), win(tmp("feeds.rfl")));
    EXPECT_TRUE(rssMan::isDirty());
    EXPECT_FALSE(QFile::exists(tmp("recovered-feeds.rfl")));
    rssMan::reset();
}
