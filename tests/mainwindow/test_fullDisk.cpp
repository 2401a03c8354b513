#include "mainWindowTest.h"
#include "podcasts/rssMan.h"
#include "support/fullDisk.h"
#include <QDir>

// A disk that fills up under the program: a save that cannot be written whole says so, leaves
// the file as it was and the list unsaved; once there is room again, the next save works.
namespace {
class FullDiskSaves : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        frmSettings::get()->chkNoDissolve->setChecked(true); // status lines show at once
    }
    // The library `lib.vql` in `folder`, of 40 songs, changed since it was opened.
    QString openChangedLibrary(const QString& folder)
    {
        openNumbered(40);
        const QString path = folder + "/lib.vql";
        QDir().mkpath(folder);
        EXPECT_TRUE(QFile::copy(tmp("lib.vql"), path));
        libraryMan::closeLibrary(false);
        libraryMan::openLibrary(win(path));
        expectMsgBox("Delete audio file as well?", dialogs::vbNo);
        libraryMan::trashSong(1);
        libraryMan::setDirty(true);
        return path;
    }
    // Save Library on the full disk, then with room again.
    void saveFailsThenWorks(const QString& path, const std::function<void()>& fill, const std::function<void()>& room)
    {
        const QByteArray before = readFile(path);
        fill();
        expectMsgBox("Could not save the library to [" + win(path) + "].\r\nThe file on disk was left as it was; "
                     "your changes are not saved.",
                     dialogs::vbOK);
        f->menuItem("mnuLibSaveLibrary")->trigger();
        room();
        EXPECT_EQ(f->lbStatus->text(), "Library not saved: could not write " + win(path));
        EXPECT_EQ(readFile(path), before) << "the library file was not left as it was";
        EXPECT_TRUE(libraryMan::isDirty()) << "Exit would not warn of the unsaved library";
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"lib.vql"});

        f->menuItem("mnuLibSaveLibrary")->trigger();
        EXPECT_EQ(f->lbStatus->text(), "Saved " + win(path));
        EXPECT_FALSE(libraryMan::isDirty());
        libraryMan::closeLibrary(false);
        libraryMan::openLibrary(win(path));
        EXPECT_EQ(libraryMan::getSongCount(), 39);
        EXPECT_EQ(libraryMan::songAt(1)->title(), "Song 2");
    }
};
}

TEST_F(FullDiskSaves, ALibrarySavedOverAFileSizeLimitIsNotSavedAndTheNextSaveWithRoomIs)
{
    const QString path = openChangedLibrary(tmp("music"));
    std::unique_ptr<FileSizeLimit> limit;
    saveFailsThenWorks(
        path, [&] { limit = std::make_unique<FileSizeLimit>(1024); }, [&] { limit.reset(); });
}

TEST_F(FullDiskSaves, ALibrarySavedToAFullFileSystemIsNotSavedAndTheNextSaveWithRoomIs)
{
    SmallDisk disk(tmp("small"), 64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = openChangedLibrary(tmp("small/music"));
    saveFailsThenWorks(
        path, [&] { ASSERT_TRUE(disk.fill()); }, [&] { disk.makeRoom(); });
}

TEST_F(FullDiskSaves, ALibraryWhoseSyncFailsIsNotSavedAndTheNextSaveIs)
{
    const QString path = openChangedLibrary(tmp("music"));
    std::unique_ptr<FailingSync> sync;
    saveFailsThenWorks(
        path, [&] { sync = std::make_unique<FailingSync>(); }, [&] { sync.reset(); });
}

TEST_F(FullDiskSaves, TheSeenEpisodesAreKeptWhenTheirListCannotBeWritten)
{
    for (int i = 0; i < 200; ++i)
        rssMan::markSeen("http://feeds.example/ep" + QString::number(i));
    rssMan::saveSeenList();
    const QByteArray before = readFile(home() + "/rss.old");
    ASSERT_GT(before.size(), 1024);
    rssMan::markSeen("http://feeds.example/new");
    {
        FileSizeLimit limit(1024);
        rssMan::saveSeenList();
    }
    EXPECT_EQ(readFile(home() + "/rss.old"), before);
    EXPECT_TRUE(debugLog().contains("rss.old could not be written")) << debugLog().toStdString();
    rssMan::loadSeenList();
    EXPECT_FALSE(rssMan::isUnseen("http://feeds.example/ep0"));
    EXPECT_FALSE(rssMan::isUnseen("http://feeds.example/ep199"));
}

// The settings saved by the exit on a full disk: a box names each file that could not be
// written and why; the old files stay as they were.
TEST_F(FullDiskSaves, TheSettingsTheExitCannotSaveAreNamedInABox)
{
    for (int i = 0; i < 200; ++i)
        rssMan::markSeen("http://feeds.example/ep" + QString::number(i));
    rssMan::saveSeenList();
    const QByteArray before = readFile(home() + "/rss.old");
    rssMan::markSeen("http://feeds.example/new");
    expectMsgBox(win(home()) + "\\rss.old: it would be larger than files may be here", dialogs::vbOK);
    {
        FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.ok());
        f->runEndStage(); // "Goodbye!" and the settings
    }
    EXPECT_EQ(f->endStage(), 1);
    EXPECT_EQ(readFile(home() + "/rss.old"), before);
}
