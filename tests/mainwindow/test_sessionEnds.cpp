#include "mainWindowTest.h"
#include "platform/registry.h"
#include "support/looks.h"
#include "app/mainModule.h"
#include "app/singleRun.h"
#include "mainwindow/recoveryMan.h"
#include "platform/textfile.h"
#include "podcasts/rssMan.h"
#include "support/ownChild.h"
#include "support/unsavedWork.h"
#include "support/feedServer.h"
#include "library/trashMan.h"
#include "platform/Application.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

// The program run in its own message loop, in a process of its own, is ended by a signal the way
// the system or the desktop ends it (a shut-down, a logout, the terminal it runs in closed):
// with a library and a playlist changed and not saved, a song's details and a plugin script
// edited in their windows and not yet stored. It ends cleanly with everything kept, and the next
// start offers the unsaved lists back.
namespace {

class SessionEnds : public MainWindowTest {
protected:
    void TearDown() override
    {
        // The recovery files a test opened are not the next test's.
        recoveryMan::forgetKeptLists();
        MainWindowTest::TearDown();
    }

    // Starts the program itself, as the system starts it, with its program folder and settings in
    // `root`; its temporary files (the media check's sound, cut short by an end) go there too.
    // (Or the shell that starts it, given the shell's arguments.)
    static void startProgram(QProcess& program, const QString& root, const QStringList& args = {},
                             const QString& executable = VQ_BIN_DIR "/Velloquin")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELLOQUIN_HOME", root + "/prog");
        env.insert("VELLOQUIN_SETTINGS", root + "/settings.ini");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TMPDIR", root);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        registry::waitWritten(); // the program started reads the settings as written so far
        program.start(executable, args);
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
        // A list opened keeps its recovery file until it is saved; one discarded loses it.
        EXPECT_TRUE(QFile::exists(root + "/recovered-library.vql"));
        EXPECT_EQ(QFile::exists(root + "/recovered-playlist.m3u"), playlistAnswer == dialogs::vbYes);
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
            EXPECT_FALSE(QFile::exists(root + "/recovered-playlist.m3u"));
            const QString saved = QString::fromUtf8(readFile(root + "/list.m3u"));
            EXPECT_TRUE(saved.contains("\r\nm/Song 1.mp3\r\n")) << saved.toStdString();
            EXPECT_TRUE(saved.contains("Song 2.mp3")) << saved.toStdString();
        } else {
            EXPECT_EQ(playlistMan::getSongCount(), 0);
            EXPECT_TRUE(status.contains("Discarded the recovered playlist [" + listFile + "].")) << status.toStdString();
        }

        // Save writes the library the user left into its own file, and its recovery file goes: an
        // end from now on keeps nothing, and the next start offers nothing.
        libraryMan::saveLibrary();
        EXPECT_FALSE(libraryMan::isDirty());
        EXPECT_EQ(unsavedWork::librarySongs(root + "/lib.vql"), QStringList({"Song 1|Calm|0", "Song 2||40"}));
        EXPECT_FALSE(QFile::exists(root + "/recovered-library.vql"));
        EXPECT_EQ(recoveryMan::keepUnsavedLists(), QStringList());
        EXPECT_FALSE(recoveryMan::hasRecoveredLists());
    }

    // The settings of a run whose library file is "lib.vql", with a recovery file of that library
    // (bytes) waiting for the next start.
    static QString recoveryWaits(const QString& root, const QByteArray& bytes)
    {
        unsavedWork::writeLists(root);
        unsavedWork::write(root + "/recovered-library.vql", bytes);
        unsavedWork::useFolder(root);
        const QString libFile = win(root + "/lib.vql");
        registry::saveSetting("velloquin", "general", "libraryFile", libFile);
        registry::saveSetting("velloquin", "recovery", "recovered-library.vql", libFile);
        return libFile;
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
        startProgram(program, root);
        ASSERT_TRUE(program.waitForStarted(30000));
        // Once it has started to log, it is told to end.
        QElapsedTimer waited;
        waited.start();
        while (!QString::fromUtf8(readFile(root + "/prog/debug.log")).contains("Starting program") &&
               waited.elapsed() < 30000)
            QThread::msleep(20);
        ASSERT_TRUE(ownChild::signal(program, number)) << "it had ended: " << program.readAll().toStdString();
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
    // Its recovery file stays until the list is saved.
    EXPECT_TRUE(QFile::exists(tmp("recovered-feeds.rfl")));
    rssMan::saveFeedsList();
    EXPECT_FALSE(QFile::exists(tmp("recovered-feeds.rfl")));
    EXPECT_EQ(recoveryMan::keepUnsavedLists(), QStringList());
    rssMan::reset();
}

// With no drive letter over the settings folder (the lists on a player's drive, nothing mapped at
// "/"), the lists kept at an end still go beside the settings file, not into the working folder,
// and the next start offers them back from there whole.
TEST_F(SessionEnds, ListsKeptBesideASettingsFileNoDriveHoldsComeBackFromThere)
{
    qputenv("VELLOQUIN_DRIVES", QString("D=%1:CDRom:AUDIOCD;E=%2:USB:PLAYER1").arg(cdDir(), playerDir()).toUtf8());
    drives::reload();
    const QString settingsFolder = QFileInfo(registry::filePath()).absolutePath();
    ASSERT_TRUE(drives::toWindows(settingsFolder).isEmpty()) << "the settings folder has a drive letter";
    writeFile(playerDir() + "/m/Song.mp3", "x");
    writeFile(playerDir() + "/lib.vql",
              "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:id1\r\n title:Song\r\n path:E:\\m\r\n longFilename:Song.mp3\r\n</song>\r\n");
    libraryMan::openLibrary("E:\\lib.vql");
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    libraryMan::songAt(1)->rating(40);
    libraryMan::setDirty(true);
    writeFile(playerDir() + "/list.m3u", "#EXTM3U\r\nm\\Song.mp3\r\n");
    playlistMan::loadPlaylistContents("E:\\list.m3u");
    ASSERT_EQ(playlistMan::getSongCount(), 1);
    playlistMan::setDirty(true);
    rssMan::rssFeed a, b;
    a.url = "http://127.0.0.1:9/a.xml";
    b.url = "http://127.0.0.1:9/b.xml";
    textfile::writeLines("E:\\feeds.rfl", rssMan::feedsListText(QVector<rssMan::rssFeed>{a, b}));
    ASSERT_TRUE(rssMan::openRecoveredFeedsList("E:\\feeds.rfl", "E:\\feeds.rfl"));
    rssMan::removeFeed(b.url);

    const QStringList kept = recoveryMan::keepUnsavedLists();
    EXPECT_EQ(kept, QStringList({"library", "playlist", "feeds list"}));
    for (const char* name : {"recovered-library.vql", "recovered-playlist.m3u", "recovered-feeds.rfl"}) {
        EXPECT_TRUE(QFile::exists(settingsFolder + "/" + name)) << name;
        EXPECT_FALSE(QFile::exists(QDir::currentPath() + "/\\" + name)) << name;
    }

    // The next start offers each back.
    libraryMan::closeLibrary(false);
    playlistMan::reset();
    rssMan::reset();
    expectMsgBox("Velloquin ended before the library [E:\\lib.vql] was saved", dialogs::vbYes);
    expectMsgBox("Velloquin ended before the playlist [E:\\list.m3u] was saved", dialogs::vbYes);
    expectMsgBox("Velloquin ended before the feeds list [E:\\feeds.rfl] was saved", dialogs::vbYes);
    EXPECT_TRUE(recoveryMan::offerRecoveredLists());
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_EQ(libraryMan::songAt(1)->rating(), 40);
    EXPECT_EQ(libraryMan::getLibraryFile(), "E:\\lib.vql");
    ASSERT_EQ(playlistMan::getSongCount(), 1);
    EXPECT_EQ(playlistMan::getSongReference(1)->folder(), "E:\\m");
    EXPECT_EQ(rssMan::getFeedsListFile(), "E:\\feeds.rfl");
    EXPECT_EQ(rssMan::feedsListLines(), rssMan::feedsListText(QVector<rssMan::rssFeed>{a}));
    rssMan::reset();
}

// Songs enough that a load or a save takes many turns of the event loop, however fast the machine.
constexpr int kMany = 60000;

TEST_F(SessionEnds, AnEndWhileTheRecoveredLibraryLoadsKeepsItsRecoveryFileForTheNextStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString root = unsavedWork::sharedFolder(tmp(), "recoveredLoad");
    const QByteArray kept = unsavedWork::manySongs(root, 1, kMany);
    const QString libFile = recoveryWaits(root, kept);
    // Yes to the offer, and SIGTERM while the recovered library is read.
    EXPECT_EXIT(
        {
            expectMsgBox("Velloquin ended before the library [" + libFile + "] was saved", [] {
                unsavedWork::endAtTurn(2, SIGTERM);
                return dialogs::vbYes;
            });
            unsavedWork::runFromStart(root, 1, asked());
        },
        ::testing::ExitedWithCode(0), "returned 0");
    unsavedWork::forgetSharedFolder();

    // The end came while the file was read and kept it as it was; the settings name the user's
    // own library file.
    unsavedWork::useFolder(root);
    const QString log = QString::fromUtf8(readFile(root + "/prog/debug.log"));
    EXPECT_TRUE(log.contains("Ending at once on SIGTERM")) << log.toStdString();
    EXPECT_TRUE(log.contains("the program ended while [" + win(root + "/recovered-library.vql") + "] was read"))
        << log.toStdString();
    EXPECT_EQ(readFile(root + "/recovered-library.vql"), kept);
    EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile"), libFile);

    // The next start offers it again, and it comes back whole.
    expectMsgBox("Velloquin ended before the library [" + libFile + "] was saved", dialogs::vbYes);
    mainModule::Main(QString());
    EXPECT_EQ(asked().size(), 1);
    EXPECT_EQ(libraryMan::getSongCount(), kMany);
    EXPECT_EQ(libraryMan::getLibraryFile(), libFile);
    EXPECT_TRUE(libraryMan::isDirty());
}

TEST_F(SessionEnds, AnEndWhileTheRecoveredPlaylistLoadsKeepsItsRecoveryFileForTheNextStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString root = unsavedWork::sharedFolder(tmp(), "recoveredPlaylist");
    QByteArray kept = "#EXTM3U\r\n";
    for (int i = 1; i <= kMany / 4; ++i)
        kept += "#EXTINF:,Song " + QByteArray::number(i) + "\r\nm/Song " + QByteArray::number(i) + ".mp3\r\n";
    unsavedWork::writeLists(root);
    unsavedWork::write(root + "/recovered-playlist.m3u", kept);
    unsavedWork::useFolder(root);
    const QString listFile = win(root + "/list.m3u");
    registry::saveSetting("velloquin", "recovery", "recovered-playlist.m3u", listFile);
    // Yes to the offer, and SIGTERM while the recovered playlist is read.
    EXPECT_EXIT(
        {
            expectMsgBox("Velloquin ended before the playlist [" + listFile + "] was saved", [] {
                unsavedWork::endAtTurn(2, SIGTERM);
                return dialogs::vbYes;
            });
            unsavedWork::runFromStart(root, 1, asked());
        },
        ::testing::ExitedWithCode(0), "returned 0");
    unsavedWork::forgetSharedFolder();

    unsavedWork::useFolder(root);
    EXPECT_TRUE(QString::fromUtf8(readFile(root + "/prog/debug.log")).contains("Ending at once on SIGTERM"));
    EXPECT_EQ(readFile(root + "/recovered-playlist.m3u"), kept);
    expectMsgBox("Velloquin ended before the playlist [" + listFile + "] was saved", dialogs::vbYes);
    mainModule::Main(QString());
    EXPECT_EQ(asked().size(), 1);
    EXPECT_EQ(playlistMan::getSongCount(), kMany / 4);
    EXPECT_EQ(playlistMan::getPlaylistFile(), listFile);
}

TEST_F(SessionEnds, AnEndDuringAnAppendStopsItAndKeepsTheLibraryAsItWasBefore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString root = unsavedWork::sharedFolder(tmp(), "append");
    unsavedWork::writeLists(root);
    const QByteArray big = unsavedWork::manySongs(root, 3, kMany);
    unsavedWork::write(root + "/big.vql", big);
    const QByteArray libraryBefore = readFile(root + "/lib.vql");
    // The library of two songs, changed, and then Library > Open of a big one, Yes (append):
    // SIGHUP while it is read.
    EXPECT_EXIT(unsavedWork::runThen(
                    root,
                    [this, root] {
                        expectMsgBox("Append to already loaded songs?", dialogs::vbYes);
                        expectMsgBox("If you save the library, all songs will be stored in", dialogs::vbOK);
                        unsavedWork::endAtTurn(2, SIGHUP);
                        libraryMan::openLibrary(win(root + "/big.vql"));
                        fprintf(stderr, "the load returned with %d songs\n", libraryMan::getSongCount());
                    },
                    2, asked()),
                ::testing::ExitedWithCode(0), "the load returned with 2 songs");
    unsavedWork::forgetSharedFolder();

    // The library was kept as it was before the append, under its own name; both files are whole.
    unsavedWork::useFolder(root);
    const QString libFile = win(root + "/lib.vql");
    EXPECT_EQ(readFile(root + "/big.vql"), big);
    EXPECT_EQ(readFile(root + "/lib.vql"), libraryBefore);
    EXPECT_EQ(unsavedWork::librarySongs(root + "/recovered-library.vql"), QStringList({"Song 1|Calm|0", "Song 2||40"}));
    EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile"), libFile);
    expectMsgBox("Velloquin ended before the library [" + libFile + "] was saved", dialogs::vbYes);
    expectMsgBox("Velloquin ended before the playlist", dialogs::vbNo);
    mainModule::Main(QString());
    EXPECT_EQ(asked().size(), 2);
    EXPECT_EQ(libraryMan::getSongCount(), 2);
    EXPECT_EQ(libraryMan::getLibraryFile(), libFile);
}

TEST_F(SessionEnds, AnEndDuringASaveLetsTheSaveFinishAndTheNextStartAsksNothingAboutTheLibrary)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString root = unsavedWork::sharedFolder(tmp(), "save");
    unsavedWork::writeLists(root);
    unsavedWork::write(root + "/lib.vql", unsavedWork::manySongs(root, 1, kMany));
    // The library changed, its edits stored, and Save: SIGTERM while it writes.
    EXPECT_EXIT(unsavedWork::runThen(
                    root,
                    [] {
                        frmMain::storeOpenEdits();
                        unsavedWork::endAtTurn(1, SIGTERM);
                        libraryMan::saveLibrary();
                    },
                    0, asked()),
                ::testing::ExitedWithCode(0), "returned 0");
    unsavedWork::forgetSharedFolder();

    // The end came while the library was unsaved and kept it; the save then finished whole, and
    // what the end kept of the library went.
    unsavedWork::useFolder(root);
    const QString libFile = win(root + "/lib.vql");
    const QString log = QString::fromUtf8(readFile(root + "/prog/debug.log"));
    EXPECT_TRUE(log.contains("The unsaved library [" + libFile + "] was kept")) << log.toStdString();
    const QStringList saved = unsavedWork::librarySongs(root + "/lib.vql");
    EXPECT_EQ(saved.size(), kMany);
    EXPECT_EQ(saved.mid(0, 2), QStringList({"Song 1|Calm|0", "Song 2||40"}));
    EXPECT_FALSE(QFile::exists(root + "/recovered-library.vql"));
    // The next start asks only about the playlist, which was not saved.
    expectMsgBox("Velloquin ended before the playlist", dialogs::vbNo);
    mainModule::Main(QString());
    ASSERT_EQ(asked().size(), 1);
    EXPECT_TRUE(asked().value(0).contains("playlist")) << asked().value(0).toStdString();
}

TEST_F(SessionEnds, ARecoveryFileThatIsNotAWholeLibraryIsSetAsideWithABoxAndTheLibraryLoadsAsUsual)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"empty", QByteArray()},
        {"text", "Things to do:\r\nsort the records\r\n<song> is not a version line\r\n"},
        {"binary", QByteArray("\x7f" "ELF\x02\x01\x01\x00\x00\x00<song>\x00\x01", 18)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString root = tmp(row.name);
        const QString libFile = recoveryWaits(root, row.bytes);
        unsavedWork::prepare(root);
        registry::saveSetting("velloquin", "general", "autoLoadLibrary", "1");
        const QString recovered = win(root + "/recovered-library.vql");
        const int askedBefore = static_cast<int>(asked().size());
        expectMsgBox("The recovery file [" + recovered + "] is not a whole library file, so it was not opened.\r\n"
                     "It is kept, as [" + recovered + ".unreadable].",
                     dialogs::vbOK);
        mainModule::Main(QString());
        EXPECT_EQ(asked().size(), askedBefore + 1);
        // The library file of the settings, loaded as at any start.
        EXPECT_EQ(libraryMan::getSongCount(), 2);
        EXPECT_EQ(libraryMan::getLibraryFile(), libFile);
        EXPECT_FALSE(libraryMan::isDirty());
        EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile"), libFile);
        // Kept aside, whole, where no later start finds it.
        EXPECT_FALSE(QFile::exists(root + "/recovered-library.vql"));
        EXPECT_EQ(readFile(root + "/recovered-library.vql.unreadable"), row.bytes);
        EXPECT_FALSE(recoveryMan::hasRecoveredLists());
        libraryMan::closeLibrary(false);
    }
}

TEST_F(SessionEnds, EachKindOfRecoveryFileIsOfferedOnlyWhenItIsAWholeFileOfItsKind)
{
    // An emptied list is kept as a whole file too: an emptied library is its version line alone,
    // an emptied feeds list no line at all.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* what; // "" when it is offered
    } rows[] = {
        {"recovered-library.vql", "<ver>3.7.3</ver>\r\n", ""},
        {"recovered-feeds.rfl", "", ""},
        {"recovered-playlist.m3u", QByteArray("#EXTM3U\r\n\x00\x01\x02\x03", 13), "playlist"},
        {"recovered-playlist.m3u", "m/Song 1.mp3\r\n", "playlist"},
        {"recovered-feeds.rfl", "https://127.0.0.1:9/a.xml\r\n", "feeds list"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name + std::string(" ") + row.bytes.toStdString());
        writeFile(tmp(row.name), row.bytes);
        const QString path = win(tmp(row.name));
        if (*row.what) {
            expectMsgBox("The recovery file [" + path + "] is not a whole " + row.what + " file", dialogs::vbOK);
            recoveryMan::offerRecoveredLists();
            EXPECT_EQ(readFile(tmp(row.name) + ".unreadable"), row.bytes);
            QFile::remove(tmp(row.name) + ".unreadable");
        } else {
            expectMsgBox("Velloquin ended before", dialogs::vbNo);
            recoveryMan::offerRecoveredLists();
        }
        EXPECT_FALSE(QFile::exists(tmp(row.name)));
        EXPECT_FALSE(recoveryMan::hasRecoveredLists());
    }
}

namespace {
// The user at the real boxes of a run: Yes to each box whose text holds one of `yesTo`, and the
// signal `number` to the process while the box whose text holds `endAt` is up. A box still up
// at three turns of the event loop after the end has run ends the process with code 3.
void userAtRealBoxes(const QStringList& yesTo, const QString& endAt, int number)
{
    dialogs::setResponder({});
    auto* user = new QTimer;
    auto sent = std::make_shared<bool>(false);
    auto upAfterEnd = std::make_shared<int>(0);
    QObject::connect(user, &QTimer::timeout, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (Application::programEnded() && ++*upAfterEnd >= 3) {
            fprintf(stderr, "the box stayed up after the end: %s\n", qPrintable(box->text()));
            fflush(stderr);
            std::_Exit(3);
        }
        if (Application::programEnded())
            return;
        if (!*sent && box->text().contains(endAt)) {
            *sent = true;
            kill(getpid(), number);
            return;
        }
        for (const QString& yes : yesTo)
            if (box->text().contains(yes)) {
                box->button(QMessageBox::Yes)->click();
                return;
            }
    });
    user->start(0);
}

// Ends the process with code 3 once the debug log holds `most` lines that hold `text`: a loop
// that spins on without anyone to answer it.
void endWhenLoggedOften(const QString& logFile, const QByteArray& text, int most)
{
    std::thread([logFile, text, most] {
        for (;;) {
            if (QFile f(logFile); f.open(QIODevice::ReadOnly) && f.readAll().count(text) >= most) {
                fprintf(stderr, "logged %d times: %s\n", most, text.constData());
                fflush(stderr);
                std::_Exit(3);
            }
            QThread::msleep(10);
        }
    }).detach();
}
}

TEST_F(SessionEnds, ASignalWhileABoxOfTheStartUpIsUpClosesItAndEndsWithWhatAnEndKeeps)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A library file cut inside its last record.
    const QByteArray cut = "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:id1\r\n title:Song 1\r\n</song>\r\n<song>\r\n"
                           " IDnum:id2\r\n title:Song 2\r\n";
    const struct {
        const char* name;
        QByteArray recovery; // the recovery file of the library; none when empty
        bool missingOnCommandLine; // the command line names a library file that is not there
        QStringList yesTo;
        const char* endAt;
        int signal;
    } rows[] = {
        {"recovery question", unsavedWork::manySongs("", 1, 3), false, {}, "Velloquin ended before the library", SIGTERM},
        {"not a whole file", "Things to do\r\n", false, {}, "is not a whole library file", SIGHUP},
        {"file not found", "", true, {}, "Error #53", SIGINT},
        {"cut record of the recovered library", cut, false, {"Velloquin ended before the library"}, "Error #62",
         SIGTERM},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString root = unsavedWork::sharedFolder(tmp(), QString(row.name).replace(' ', '-'));
        const QString libFile = row.recovery.isEmpty() ? win(root + "/lib.vql") : recoveryWaits(root, row.recovery);
        if (row.recovery.isEmpty()) {
            unsavedWork::writeLists(root);
            unsavedWork::useFolder(root);
            registry::saveSetting("velloquin", "general", "libraryFile", libFile);
        }
        const QString commandLine = row.missingOnCommandLine ? "\"" + win(root + "/gone.vql") + "\"" : QString();
        EXPECT_EXIT(
            {
                unsavedWork::prepare(root);
                userAtRealBoxes(row.yesTo, row.endAt, row.signal);
                mainModule::installEndRequests();
                const int code = mainModule::runProgram(commandLine);
                fprintf(stderr, "returned %d\n", code);
                fflush(stderr);
                std::_Exit(code);
            },
            ::testing::ExitedWithCode(0), "returned 0");

        // The end ran in full while the box was up, and kept what an end keeps: the settings,
        // which name the user's own library file, and the recovery file as it was, which the
        // next start offers again.
        unsavedWork::useFolder(root);
        const QString log = QString::fromUtf8(readFile(root + "/prog/debug.log"));
        EXPECT_TRUE(log.contains("Ending at once on " + QString(row.signal == SIGTERM  ? "SIGTERM"
                                                                : row.signal == SIGHUP ? "SIGHUP"
                                                                                       : "SIGINT")))
            << log.toStdString();
        EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile"), libFile);
        EXPECT_EQ(unsavedWork::workFiles(root).join(", "), "");
        if (row.recovery.startsWith("<ver>")) {
            EXPECT_EQ(readFile(root + "/recovered-library.vql"), row.recovery);
            EXPECT_TRUE(recoveryMan::hasRecoveredLists());
        } else if (!row.recovery.isEmpty()) {
            EXPECT_EQ(readFile(root + "/recovered-library.vql.unreadable"), row.recovery);
        }
    }
    // (Each row's run, in a process of its own, finds the folders of this process by it.)
    unsavedWork::forgetSharedFolder();
}

TEST_F(SessionEnds, AnEndAtEmptyTrashsFailedToDeleteBoxStopsItAsAbortDoes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString root = unsavedWork::sharedFolder(tmp(), "emptyTrash");
    unsavedWork::writeLists(root);
    // Songs 2 and 1 go to the trash with their files; song 1's cannot go, a folder stands in its
    // place. The user empties the trash and SIGTERM comes while the box about song 1 is up: song
    // 2's file is gone and its entry with it, song 1's entry stays.
    EXPECT_EXIT(unsavedWork::runThen(
                    root,
                    [this, root] {
                        frmSettings::get()->chkConfirmDelete->setChecked(false);
                        playlistMan::reset(); // no list but the trash holds the songs' files
                        for (int n = 2; n >= 1; --n) {
                            expectMsgBox("Delete audio file as well?", dialogs::vbYes);
                            libraryMan::trashSong(n);
                        }
                        QFile::remove(root + "/m/Song 1.mp3");
                        QDir().mkpath(root + "/m/Song 1.mp3/inner");
                        endWhenLoggedOften(root + "/prog/debug.log", "FAILED TO DELETE FILE", 50);
                        userAtRealBoxes({}, "Failed to delete the file", SIGTERM);
                        trashMan::emptyTrash();
                        fprintf(stderr, "the trash holds %d\n", trashMan::getCount());
                    },
                    2, asked()),
                ::testing::ExitedWithCode(0), "the trash holds 1");
    unsavedWork::forgetSharedFolder();
    EXPECT_TRUE(QFileInfo(root + "/m/Song 1.mp3").isDir());
    EXPECT_FALSE(QFile::exists(root + "/m/Song 2.mp3"));
}

TEST_F(SessionEnds, ASigtermWhileLibrariesAreMergedMakesNoMergedFileAndLeavesTheInputsAsTheyWere)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString root = unsavedWork::sharedFolder(tmp(), "merge");
    unsavedWork::writeLists(root);
    QStringList inputs;
    std::vector<QByteArray> before;
    for (int i = 0; i < 3; ++i) {
        before.push_back(unsavedWork::manySongs(root, i * kMany + 1, (i + 1) * kMany));
        unsavedWork::write(root + "/big" + QString::number(i) + ".vql", before.back());
        inputs << win(root + "/big" + QString::number(i) + ".vql");
    }
    const QString merged = win(root + "/merged.vql");
    // Library > Merge of three big libraries: SIGTERM at a turn that shows how far it is.
    EXPECT_EXIT(unsavedWork::runThen(
                    root,
                    [this, inputs, merged] {
                        expectSaveFile("Merge Libraries", merged);
                        auto* watch = new QTimer;
                        QObject::connect(watch, &QTimer::timeout, [watch] {
                            if (!frmMain::get()->lbStatus->text().startsWith("Merging libraries... "))
                                return;
                            watch->stop();
                            kill(getpid(), SIGTERM);
                        });
                        watch->start(0);
                        libraryMan::mergeLibraries(inputs);
                    },
                    1, asked()),
                ::testing::ExitedWithCode(0), "returned 0");
    unsavedWork::forgetSharedFolder();

    // Nothing was made of the merge, whole or in part; the inputs are as they were, and none of
    // them is said to be damaged.
    EXPECT_EQ(QDir(root).entryList({"merged*"}, QDir::Files | QDir::Hidden), QStringList());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readFile(root + "/big" + QString::number(i) + ".vql"), before[static_cast<size_t>(i)]) << i;
    const QString log = QString::fromUtf8(readFile(root + "/prog/debug.log"));
    EXPECT_TRUE(log.contains("The program ended while libraries were merged: [" + merged + "] was not made"))
        << log.right(2000).toStdString();
    EXPECT_FALSE(log.contains("Input past end of file")) << log.right(2000).toStdString();
}

TEST_F(SessionEnds, TheProgramItselfEndsOnSigtermAtItsRecoveryQuestionOpeningNothingAndALaterStartRunsInItsPlace)
{
    // The program as the system starts it, to load its last library at the start, with a
    // recovery file of that library: its question is up once the log says it asks.
    const QString root = tmp("binary-box");
    const QByteArray recovered = unsavedWork::manySongs(root, 1, 3);
    const QString libFile = recoveryWaits(root, recovered);
    unsavedWork::prepare(root);
    registry::saveSetting("velloquin", "general", "autoLoadLibrary", "1");
    unsavedWork::useFolder(tmp()); // this test's own settings again
    unsavedWork::write(root + "/third.vql", unsavedWork::manySongs(root, 1, 1));
    const QString third = win(root + "/third.vql");
    const auto log = [&root] { return QString::fromUtf8(readFile(root + "/prog/debug.log")); };
    QProcess program;
    startProgram(program, root);
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_TRUE(lookUntil([&] {
        return log().contains("Recovered lists: asking whether to open the library") ||
               program.state() != QProcess::Running;
    }, 1500, 40)) << "waited in vain for the recovery question";

    // A later start with a library of its own: the copy at its question may still end, so the
    // later one waits.
    QProcess later;
    startProgram(later, root, {third});
    ASSERT_TRUE(later.waitForStarted(30000));
    ASSERT_TRUE(lookUntil([&] {
        return log().contains("A later start waits with its command line [" + third + "]") ||
               later.state() != QProcess::Running;
    }, 1500, 40)) << "waited in vain for the later start to wait";
    ASSERT_EQ(later.state(), QProcess::Running) << later.readAll().toStdString();

    ASSERT_TRUE(ownChild::signal(program, SIGTERM)) << "it had ended: " << program.readAll().toStdString();
    const bool ended = program.waitForFinished(30000);
    if (!ended)
        program.kill(); // (the box stayed up: the end did not end it)
    ASSERT_TRUE(ended) << program.readAll().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    // The later start runs itself once the first has ended: the recovery file the first kept
    // is offered again, by the later one.
    // The looks bound only a start that never comes.
    lookUntil([&] {
        return log().count("Recovered lists: asking whether to open the library") >= 2 ||
               later.state() != QProcess::Running;
    }, 1500, 20);
    const QString all = log();
    const QString firstRun = all.left(all.indexOf("Starting program", all.indexOf("Starting program") + 1));
    EXPECT_TRUE(firstRun.contains("Ending at once on SIGTERM")) << firstRun.toStdString();
    // The first ended without opening the library it would load (nothing of the open after the box).
    const QString afterBox = firstRun.mid(firstRun.indexOf("Recovered lists: asking whether to open"));
    EXPECT_FALSE(afterBox.contains("Verifying song remixes")) << afterBox.toStdString();
    EXPECT_FALSE(afterBox.contains("Command line arguments")) << afterBox.toStdString();
    EXPECT_EQ(all.count("Starting program"), 2) << all.toStdString();
    EXPECT_TRUE(all.mid(firstRun.size()).contains("Recovered lists: asking whether to open the library"))
        << all.toStdString();
    EXPECT_TRUE(ownChild::signal(later, SIGTERM)) << "it did not run: " << later.readAll().toStdString();
    ASSERT_TRUE(later.waitForFinished(30000));
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_FALSE(log().contains("Command line arguments [" + third + "]")) << "opened after the end";

    // The settings the first kept name the user's own library, and the recovery file is as it
    // was: its question is asked again.
    unsavedWork::useFolder(root);
    EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile"), libFile);
    EXPECT_EQ(readFile(root + "/recovered-library.vql"), recovered);
}

namespace {
// Runs the program in this process as its entry point does, the running copy of the run's
// settings. Once its loop runs, the user opens a box of their own with the menu item; while it is
// up, a later start of the install comes with a library, and once the later start has waited
// longer than it would without a word, SIGTERM ends the copy. Ends the process: 0 when the later
// start waited and then ran itself with its line (never handed it over), 1 otherwise, 2 when the
// program still ran a minute on.
[[noreturn]] void laterStartWhileTheUsersBoxIsUp(const QString& root, const char* menu, const QString& third)
{
    unsavedWork::prepare(root);
    const auto log = [&root] { return QString::fromUtf8(unsavedWork::read(root + "/prog/debug.log")); };
    if (singleRun::claim(QString()) != singleRun::Start::First) {
        fprintf(stderr, "another copy runs with the test's settings\n");
        std::_Exit(1);
    }
    dialogs::setResponder({}); // the boxes themselves
    QProcess later;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // the run's settings
    env.insert("QT_QPA_PLATFORM", "offscreen");
    later.setProcessEnvironment(env);
    later.setProcessChannelMode(QProcess::MergedChannels);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        fprintf(stderr, "still running a minute on\n%s\n", qPrintable(log().right(3000)));
        fflush(stderr);
        // The later start ends with the test: nothing of it runs on behind it.
        if (later.state() != QProcess::NotRunning) {
            ownChild::signal(later, SIGKILL);
            later.waitForFinished(30000);
        }
        std::_Exit(2);
    });
    guard.start(60000);
    // The box as the user sees it: a message box or a window of the program, shown.
    const auto boxUp = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(), [](QWidget* w) {
            return w->isVisible() && (qobject_cast<QMessageBox*>(w) || (frmExport::exists() && w == frmExport::get()));
        });
    };
    bool opened = false, laterStarted = false, signalled = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (QThread::currentThread()->loopLevel() == 0 || signalled)
            return;
        if (!opened) {
            opened = true;
            QTimer::singleShot(0, [menu] { frmMain::get()->menuItem(menu)->trigger(); });
            return;
        }
        if (!boxUp())
            return;
        if (!laterStarted) {
            laterStarted = true;
            registry::waitWritten(); // the program started reads the settings as written so far
            later.start(VQ_BIN_DIR "/Velloquin", {third});
            // A loaded machine can leave it starting for a while: until then it is neither
            // running nor ended.
            later.waitForStarted(30000);
            return;
        }
        if ((log().contains("A later start waits with its command line [" + third + "]") &&
             singleRun::waitsAnswered() > 3 * singleRun::kAnswerMs / (2 * singleRun::kStillWaitMs)) ||
            later.state() == QProcess::NotRunning) {
            signalled = true;
            kill(getpid(), SIGTERM);
        }
    });
    user.start(10);
    mainModule::installEndRequests();
    const int code = mainModule::runProgram(QString());
    // The later start runs itself once this copy has ended. The looks bound only a start that
    // never comes.
    lookUntil([&] { return log().contains("Command line arguments [" + third + "]") || later.state() == QProcess::NotRunning; },
              1500, 20);
    const QString all = log();
    const bool laterRan = all.count("Starting program") == 2 && all.contains("Command line arguments [" + third + "]");
    // (A copy that took the line behind the box lost it to the end: the later start ended all the same.)
    const bool laterHanded = all.contains("Command line handed over [" + third + "]") ||
                             (later.state() == QProcess::NotRunning && !laterRan);
    if (later.state() != QProcess::NotRunning) {
        ownChild::signal(later, SIGTERM);
        later.waitForFinished(30000);
    }
    const bool good = code == 0 && signalled && laterRan && !laterHanded;
    fprintf(stderr, "returned %d; the later start %s; %s\n", code,
            laterHanded ? "ended as if its line were handed over" : laterRan ? "ran itself" : "did neither",
            good ? "all well" : qPrintable("log:\n" + all.right(4000)));
    fflush(stderr);
    std::_Exit(good ? 0 : 1);
}
}

namespace {
// Runs the program in this process as its entry point does, the running copy of the run's
// settings, with a library of many songs. Its duplicate ID tool walks the library and lets the
// window answer; at its first turn a later start of the install comes with another library and
// waits longer than it would without a word. Once the tool has ended, the later start's library
// is opened, and SIGTERM ends the copy. Ends the process: 0 when the line waited for the tool and
// was opened after it, 1 otherwise, 2 when the program still ran a minute on.
[[noreturn]] void laterStartDuringAStep(const QString& root, const QString& big, const QString& third,
                                        const std::function<void()>& expectReplace)
{
    unsavedWork::prepare(root);
    const auto log = [&root] { return QString::fromUtf8(unsavedWork::read(root + "/prog/debug.log")); };
    if (singleRun::claim(QString()) != singleRun::Start::First) {
        fprintf(stderr, "another copy runs with the test's settings\n");
        std::_Exit(1);
    }
    QProcess later;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // the run's settings
    env.insert("QT_QPA_PLATFORM", "offscreen");
    later.setProcessEnvironment(env);
    later.setProcessChannelMode(QProcess::MergedChannels);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        fprintf(stderr, "still running a minute on\n%s\n", qPrintable(log().right(3000)));
        fflush(stderr);
        // The later start ends with the test: nothing of it runs on behind it.
        if (later.state() != QProcess::NotRunning) {
            ownChild::signal(later, SIGKILL);
            later.waitForFinished(30000);
        }
        std::_Exit(2);
    });
    guard.start(60000);
    QString statusAfterStep;
    int songsAfterStep = -1;
    bool waitedInStep = false;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        registry::waitWritten(); // the program started reads the settings as written so far
        later.start(VQ_BIN_DIR "/Velloquin", {third});
        later.waitForStarted(30000);
        waitedInStep = lookUntil(
            [&] {
                return (log().contains("A later start waits with its command line [" + third + "]") &&
                        singleRun::waitsAnswered() > 3 * singleRun::kAnswerMs / (2 * singleRun::kStillWaitMs)) ||
                       log().contains("Command line handed over [" + third + "]") ||
                       later.state() == QProcess::NotRunning;
            },
            1500, 20);
    });
    QTimer start;
    QObject::connect(&start, &QTimer::timeout, [&] {
        if (QThread::currentThread()->loopLevel() == 0)
            return;
        start.stop();
        libraryMan::openLibrary(big);
        during.start(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the tool turns the loop at its first look
        frmMain::get()->menuClick("mnuLibFindDupID");
        statusAfterStep = frmMain::get()->lbStatus->text();
        songsAfterStep = libraryMan::getSongCount();
        expectReplace();
        lookUntil([&] { return libraryMan::getLibraryFile() == third || later.state() == QProcess::NotRunning; }, 1500,
                  20);
        raise(SIGTERM);
    });
    start.start(20);
    mainModule::installEndRequests();
    const int code = mainModule::runProgram(QString());
    if (later.state() != QProcess::NotRunning) {
        ownChild::signal(later, SIGTERM);
        later.waitForFinished(30000);
    }
    const bool good = code == 0 && waitedInStep && songsAfterStep == 3000 &&
                      statusAfterStep == "Found 0 songs with duplicate id numbers, what a relief!" &&
                      libraryMan::getLibraryFile() == third && libraryMan::getSongCount() == 1;
    fprintf(stderr, "returned %d; in the tool the later start %s; after it %d songs, \"%s\"; then %d songs of [%s]; %s\n",
            code, waitedInStep ? "waited" : "was not seen", songsAfterStep, qPrintable(statusAfterStep),
            libraryMan::getSongCount(), qPrintable(libraryMan::getLibraryFile()),
            good ? "all well" : qPrintable("log:\n" + log().right(4000)));
    fflush(stderr);
    std::_Exit(good ? 0 : 1);
}
}

// A later start's line that comes while a step walks the library and holds the user's commands
// waits for its end, as the user's commands do, and is then opened: taken meanwhile, its open
// would be refused (the library is being checked) and the line lost.
TEST_F(SessionEnds, ALaterStartsLineWaitsWhileAStepHoldsTheCommandsAndIsOpenedAfterIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString root = unsavedWork::sharedFolder(tmp(), "stepHolds");
    unsavedWork::write(root + "/big.vql", unsavedWork::manySongs(root, 1, 3000));
    unsavedWork::write(root + "/third.vql", unsavedWork::manySongs(root, 1, 1));
    EXPECT_EXIT(laterStartDuringAStep(root, win(root + "/big.vql"), win(root + "/third.vql"),
                                      [this] { expectMsgBox("Append to already loaded songs?", dialogs::vbNo); }),
                ::testing::ExitedWithCode(0), "all well");
    unsavedWork::forgetSharedFolder();
}

// A box the user opened (not one that opening a line handed over raised) holds the lines later
// starts bring: a line taken then would wait in the copy's queue behind the box, and an end that
// comes meanwhile (a signal, a logout) would lose it. The later start waits, and runs itself with
// its line once SIGTERM has ended the copy with the box up.
TEST_F(SessionEnds, ALaterStartWaitsWhileABoxTheUserOpenedIsUpAndRunsWithItsLineOnceASignalEndsTheCopy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        const char* menu;
    } rows[] = {
        {"a message box", "mnuDebugDelFile"},
        {"a window shown as a box", "mnuFileExport"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString root = unsavedWork::sharedFolder(tmp(), row.menu);
        unsavedWork::write(root + "/third.vql", unsavedWork::manySongs(root, 1, 1));
        const QString third = win(root + "/third.vql");
        EXPECT_EXIT(laterStartWhileTheUsersBoxIsUp(root, row.menu, third), ::testing::ExitedWithCode(0), "all well");
        unsavedWork::forgetSharedFolder();
    }
}

// As a user's shell leaves it: a file size limit ("ulimit -f") with its signal at the default,
// which ends a program at a write past the limit unless the program ignores it. Velloquin
// ignores it: with a debug log already as large as the limit lets a file be, each line it logs is
// a write that fails, and it runs on. Given a feed on its command line it opens its last feeds
// list and fetches its feeds, and a SIGTERM while the second one is fetched (the first is read:
// the list is marked) ends it through its end, which keeps the list it did not save.
TEST_F(SessionEnds, UnderAShellsFileSizeLimitTheProgramRunsOnPastItsLogAndKeepsItsUnsavedListAtItsEnd)
{
    FeedServer site; // the feeds' site: the first feed is answered, the second is held
    ASSERT_TRUE(site.listening());
    site.closeAfterReply = false;
    site.routes["/a.xml"] = FeedServer::withLength("<rss><channel><title>Limits</title></channel></rss>");
    const QString root = tmp("limited");
    unsavedWork::prepare(root); // every line logged
    const QString feeds = root + "/feeds.rfl";
    writeFile(feeds, ("<feed>\r\nurl:" + site.address("/a.xml") + "\r\n</feed>\r\n<feed>\r\nurl:" + site.address("/b.xml") +
                      "\r\n</feed>\r\n")
                         .toUtf8());
    registry::saveSetting("velloquin", "rss", "feedsList", win(feeds));
    unsavedWork::useFolder(tmp()); // this test's own settings again
    const QByteArray log(1024 * 1024, 'x');
    writeFile(root + "/prog/debug.log", log);

    QProcess program;
    program.setChildProcessModifier([] { std::signal(SIGXFSZ, SIG_DFL); });
    // 1024 blocks: 512 KiB or 1 MiB, as the shell counts them.
    startProgram(program, root,
                 {"-c", "ulimit -f 1024 && exec \"$0\" \"$@\"", VQ_BIN_DIR "/Velloquin", "feed://" + site.address("/c.xml").mid(7)},
                 "/bin/sh");
    ASSERT_TRUE(program.waitForStarted(30000));
    // The looks bound only a fetch that never comes.
    lookUntil([&] { return site.requests.size() >= 2 || program.state() != QProcess::Running; }, 1200);
    ASSERT_EQ(site.requests.size(), 2) << "the program did not run on: " << program.readAll().toStdString();

    ASSERT_TRUE(ownChild::signal(program, SIGTERM)) << "it had ended: " << program.readAll().toStdString();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    const QByteArray kept = readFile(root + "/recovered-feeds.rfl");
    EXPECT_TRUE(kept.contains(" url:" + site.address("/a.xml").toUtf8() + "\r\n")) << kept.toStdString();
    EXPECT_TRUE(kept.contains(" url:" + site.address("/b.xml").toUtf8() + "\r\n")) << kept.toStdString();
    EXPECT_EQ(readFile(root + "/prog/debug.log"), log) << "a line was cut into the log";
}

// A signal that ends the program while a step walks a list and lets the window answer (the
// playlist's import of a large folder) stops the step at that turn: the program ends cleanly, and
// the unsaved lists are kept, the playlist with the user's own songs and those the import had
// added, none twice.
TEST_F(SessionEnds, AnEndDuringAnImportThatLetsTheWindowAnswerStopsItAndKeepsTheLists)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString root = unsavedWork::sharedFolder(tmp(), "importEnd");
    unsavedWork::writeLists(root);
    constexpr int kFiles = 3000;
    for (int i = 1; i <= kFiles; ++i)
        unsavedWork::write(root + QString("/imp/tune %1.mp3").arg(i), "x");
    EXPECT_EXIT(unsavedWork::runThen(
                    root,
                    [root] {
                        registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
                        unsavedWork::endAtTurn(1, SIGTERM);
                        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // it turns at its first look
                        playlistMan::importFolder(drives::toWindows(root + "/imp"));
                        fprintf(stderr, "the import returned with %d songs\n", playlistMan::getSongCount());
                    },
                    0, asked()),
                ::testing::ExitedWithCode(0), "the import returned with");
    unsavedWork::forgetSharedFolder();

    const QStringList lines = QString::fromUtf8(readFile(root + "/recovered-playlist.m3u")).split("\r\n");
    EXPECT_EQ(lines.filter("Song 1.mp3").size(), 1) << lines.mid(0, 8).join(" | ").toStdString();
    EXPECT_EQ(lines.filter("Song 2.mp3").size(), 1);
    const QStringList tunes = lines.filter(QRegularExpression("tune \\d+\\.mp3$"));
    EXPECT_LT(tunes.size(), kFiles); // it stopped at the end
    EXPECT_EQ(QSet<QString>(tunes.begin(), tunes.end()).size(), tunes.size());
    EXPECT_TRUE(QString::fromUtf8(readFile(root + "/prog/debug.log")).contains("Ending at once on SIGTERM"));
    EXPECT_EQ(unsavedWork::workFiles(root).join(", "), "");
}
