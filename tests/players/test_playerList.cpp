/*
 * Tests for the player list: songs are booked onto drives in first-fit order, get copy folders
 * from their device type, are refused or warned about on adding, and are moved, trashed, restored
 * and filtered. Each test builds its drives with setDevicesForTests and setDeviceSpaceForTests,
 * then adds songs through mp3man::addSong. The result is checked through placement(), whose
 * entries read "name@drive", where drive 0 means no drive took the song.
 */
#include "playertest.h"
#include "mainwindow/frmSongDetails.h"

using namespace dialogs;

namespace {

class PlayerList : public PlayerTest {
protected:
    // Adds the songs in the order given, so their list numbers follow that order starting at 1.
    void addAll(std::initializer_list<std::pair<const char*, double>> songs)
    {
        for (const auto& [name, size] : songs) {
            song s = makeSong(name, size);
            mp3man::addSong(s, "", true);
        }
    }
    // Space already booked on drive d, counted in the same units as the song sizes.
    static double used(int d) { return mp3man::getDevice(d).used; }
};

TEST_F(PlayerList, FirstFitMarksPassedDrivesFullUntilTheSpaceIsReset)
{
    mp3man::setDevicesForTests({"Standard", "Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 100);
    mp3man::setDeviceSpaceForTests(2, 1000);
    // Drive 1 holds 100 and drive 2 holds 1000. "big" (150) passes drive 1, which is then marked
    // full, so "small" also goes to drive 2 and drive 2 books 200. "exact" (950) then fits no
    // drive with 800 left on drive 2.
    addAll({{"big", 150}, {"small", 50}, {"exact", 950}, {"huge", 5000}, {"tiny", 1}});
    EXPECT_EQ(placement(), QStringList({"big@2", "small@2", "exact@0", "huge@0", "tiny@0"}));
    EXPECT_TRUE(mp3man::getDevice(1).full);
    EXPECT_EQ(used(2), 200);
    EXPECT_EQ(mp3man::getDevice(2).free, 800);

    // Taking the first song off books the rest again from the first drive.
    mp3man::removeSongFromList(1);
    // With "big" gone, "small" books 50 on drive 1. "exact" passes drive 1 and takes 950 of drive
    // 2. "huge" passes both drives, so "tiny" finds every drive marked full and gets no drive,
    // even with 50 left on each.
    EXPECT_EQ(placement(), QStringList({"small@1", "exact@2", "huge@0", "tiny@0"}));
    EXPECT_EQ(used(1), 50);
    EXPECT_EQ(used(2), 950);
    EXPECT_EQ(mp3man::getDevice(2).free, 50);

    // List numbers start at 1, so 0 is only logged as an error.
    mp3man::assignSongToDevice(0);
    EXPECT_TRUE(log().contains("Error in mp3man.assignSongToDevice() : supplied song num (0) is invalid"));
}

TEST_F(PlayerList, CopyFolderFollowsTheDeviceType)
{
    clsMP3DeviceType music;
    music.name("Music Player");
    music.rootFolder("Music");
    music.createSubFolderForArtist(true);
    music.createSubFolderForAlbum(true);
    // Type names are given in varying case. "Removed" matches no type and falls back to standard,
    // which the log check below confirms.
    mp3man::setDevicesForTests({"IPOD SHUFFLE", "standard", "music player", "Removed"}, {music});
    // Drive 1's room also fits the shuffle's one-song index, so its 10-sized song still fits.
    for (int d = 1; d <= 4; ++d) // the shuffle's room holds its index file of one song too
        mp3man::setDeviceSpaceForTests(d, d == 1 ? 10 + mp3man::iTunesSDSize(1) : 10);
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) {
        song s = makeSong(name, 10);
        s.artist("AC/DC");
        s.album("..");
        mp3man::addSong(s, "", true);
    }
    QStringList paths;
    for (int n = 1; n <= 4; ++n)
        paths << mp3man::getSongReference(n)->copyPath();
    // Drive letters follow drive order from e:. The "/" in "AC/DC" is dropped and the ".." album
    // becomes "_".
    EXPECT_EQ(paths, QStringList({"e:\\iPod_Control\\Music\\S00\\", "f:\\", "g:\\Music\\ACDC\\_\\", "h:\\"}));
    EXPECT_TRUE(log().contains("Error in mp3man.assignSongToDevice() : The device type couldn't be identified, defaulted to 'standard'"));
}

TEST_F(PlayerList, AddsRefuseKnownIDsWarnOnLookAlikesAndFollowTheOfflineText)
{
    song a = makeSong("a.mp3", 10);
    a.setChecked("true");
    // Added with "" and false, the song starts offline with its checkmark cleared and no drive,
    // since none is registered.
    mp3man::addSong(a, "", false);
    EXPECT_EQ(status(), "a.mp3 added to mp3 player");
    EXPECT_TRUE(mp3man::unsyncedChanges());
    songPtr first = mp3man::getSongReference(1);
    EXPECT_TRUE(first->offline());
    EXPECT_FALSE(first->checked());
    EXPECT_EQ(first->listNum(), 1);
    EXPECT_EQ(first->outputDevice(), 0); // no drive registered

    // Adding the same song object a second time is refused by the list.
    mp3man::addSong(a, "true", false);
    EXPECT_EQ(status(), "The song [a.mp3] is already on this list");
    EXPECT_EQ(mp3man::getSongCount(), 1);

    mp3man::setUnsyncedChanges(false);
    // A different song with the same name and size is only warned about and is still added.
    song twin = makeSong("a.mp3", 10);
    mp3man::addSong(twin, "False", true);
    EXPECT_EQ(status(), "The song [a.mp3] appears to be a duplicate");
    EXPECT_EQ(mp3man::getSongCount(), 2);
    EXPECT_FALSE(mp3man::getSongReference(2)->offline());
    EXPECT_FALSE(mp3man::unsyncedChanges()); // an entry already on the player changes nothing to copy
}

TEST_F(PlayerList, AFileOnAShuffleStaysOnlyWhereItsPlaceSaysSo)
{
    mp3man::setDevicesForTests({"iPod Shuffle"}, {});
    mp3man::setDeviceSpaceForTests(1, 10000);
    // Both songs claim the file 0001.mp3, but only list number 1 belongs there, so the second one
    // stays offline.
    song right = makeSong("0001.mp3", 10, "e:\\iPod_Control\\Music\\S00");
    song wrong = makeSong("0001.mp3", 20, "e:\\iPod_Control\\Music\\S00");
    mp3man::addSong(right, "false", true);
    mp3man::addSong(wrong, "false", true);
    EXPECT_FALSE(mp3man::getSongReference(1)->offline());
    EXPECT_TRUE(mp3man::getSongReference(2)->offline()); // song 2 belongs in 0002.mp3
    EXPECT_TRUE(mp3man::unsyncedChanges());
}

TEST_F(PlayerList, MovesAllocateTheListAgainInItsNewOrder)
{
    mp3man::setDevicesForTests({"Standard", "Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 100);
    mp3man::setDeviceSpaceForTests(2, 1000);
    // A (90) leaves 10 on drive 1, so B (20) goes to drive 2.
    addAll({{"A", 90}, {"B", 20}});
    EXPECT_EQ(placement(), QStringList({"A@1", "B@2"}));

    mp3man::setUnsyncedChanges(false);
    frmSettings::get()->chkConfirmMove->setChecked(true);
    expectMsgBox("Are you sure you want to move [B] to # 1", vbCancel);
    mp3man::moveSong(2, 1);
    EXPECT_EQ(placement(), QStringList({"A@1", "B@2"}));
    EXPECT_FALSE(mp3man::unsyncedChanges());

    expectMsgBox("Are you sure you want to move [B] to # 1", vbOK);
    // After the move, B books 20 on drive 1, and A (90) passes the 80 left there and goes to drive
    // 2.
    mp3man::moveSong(2, 1);
    EXPECT_EQ(placement(), QStringList({"B@1", "A@2"}));
    EXPECT_EQ(mp3man::getSongReference(2)->copyPath(), "f:\\");
    EXPECT_TRUE(mp3man::unsyncedChanges());
    EXPECT_EQ(status(), "B moved to number 1");
    EXPECT_EQ(used(1), 20);
    EXPECT_EQ(used(2), 90);

    // A checkmarked block answered No stays; answered Yes it moves in its order.
    mp3man::setUnsyncedChanges(false);
    // Drive 1 was marked full when A passed it, so C, D and E go to drive 2.
    addAll({{"C", 1}, {"D", 1}, {"E", 1}});
    mp3man::checkSong(4, "true");
    mp3man::checkSong(5, "true");
    expectMsgBox("Are you sure you wish to move this group of 2 songs?", vbNo);
    mp3man::moveSong(4, 1);
    EXPECT_EQ(placement().join(","), "B@1,A@2,C@2,D@2,E@2"); // drive 1 stays full after A
    expectMsgBox("Are you sure you wish to move this group of 2 songs?", vbYes);
    mp3man::moveSong(5, 1);
    // D and E land at 1 and 2 in their own order. Drive 1 then holds 22, A passes it again, and C
    // follows A to drive 2.
    EXPECT_EQ(placement().join(","), "D@1,E@1,B@1,A@2,C@2");
    EXPECT_TRUE(mp3man::unsyncedChanges());

    mp3man::moveSong(9, 1);
    EXPECT_TRUE(log().contains("Error in mp3Man.moveSong() : supplied song number (9) is out of range"));
}

TEST_F(PlayerList, TrashMarksOnlyCopiesOnAPlayerAndRestoreReturnsToTheOldPlace)
{
    mp3man::setDevicesForTests({"Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 1000);
    // A real file under the player folder makes this song a copy on the player, so trashing it
    // marks its file for deletion.
    writeFile(playerDir() + "/onplayer.mp3", QByteArray(10, 'x'));
    song onPlayer = makeSong("onplayer.mp3", 10, "E:");
    mp3man::addSong(onPlayer, "false", true);
    addAll({{"two", 1}, {"three", 1}, {"four", 1}});

    mp3man::setUnsyncedChanges(false);
    mp3man::trashSong(1, false);
    EXPECT_EQ(status(), "onplayer.mp3 Trashed");
    ASSERT_EQ(trashMan::getCount(), 1);
    EXPECT_TRUE(trashMan::entry(1)->deleteFile());
    EXPECT_TRUE(mp3man::unsyncedChanges());
    // "three" moved to number 2 after the first song was trashed.
    mp3man::trashSong(2, false); // "three": not copied yet, its source file stays
    EXPECT_FALSE(trashMan::entry(2)->deleteFile());
    EXPECT_EQ(placement(), QStringList({"two@1", "four@1"}));

    // Each goes back to the number it had when it was trashed.
    mp3man::restoreSongObject(*trashMan::entry(2));
    EXPECT_EQ(placement(), QStringList({"two@1", "three@1", "four@1"}));
    mp3man::restoreSongObject(*trashMan::entry(1));
    EXPECT_EQ(placement(), QStringList({"onplayer.mp3@1", "two@1", "three@1", "four@1"}));
    // The song is on the list again: it is not listed twice.
    EXPECT_FALSE(mp3man::restoreSongObject(*trashMan::entry(1)));
    EXPECT_EQ(placement(), QStringList({"onplayer.mp3@1", "two@1", "three@1", "four@1"}));
    EXPECT_TRUE(log().contains(
        "mp3man.restoreSongObject : the mp3 player lists [onplayer.mp3] already, it stays in the trash"));

    // Checkmarked songs go together unless the song goes alone; emptying takes every song.
    mp3man::checkSong(2, "true");
    mp3man::checkSong(4, "true");
    mp3man::trashSong(4, false);
    EXPECT_EQ(status(), "Entries deleted: 2");
    EXPECT_EQ(placement(), QStringList({"onplayer.mp3@1", "three@1"}));
    mp3man::checkSong(2, "true");
    mp3man::trashSong(2, true);
    EXPECT_EQ(mp3man::getSongCount(), 1);
    mp3man::emptyPlayer();
    EXPECT_EQ(mp3man::getSongCount(), 0);
    EXPECT_TRUE(mp3man::unsyncedChanges());
    // After emptying, the list has no song 1.
    mp3man::trashSong(1, false);
    EXPECT_TRUE(log().contains("Error in mp3man.trashSong() : supplied song number (1) is invalid."));
}

TEST_F(PlayerList, FilterSortAndChecksWorkOnTheView)
{
    addAll({{"b title", 3}, {"a title", 2}, {"c other", 1}});
    // Only "b title" and "a title" match, so the view holds list numbers 1 and 2.
    mp3man::applyFilter("title", "title");
    EXPECT_EQ(mp3man::viewOrder(), std::vector<int>({1, 2}));
    EXPECT_EQ(status(), "Search complete, found 2 results.");
    // Checking all covers only the songs in the view, so "c other" stays unchecked.
    mp3man::checkAll(true);
    EXPECT_FALSE(mp3man::getSongReference(3)->checked());
    mp3man::sortByColumn("Title");
    EXPECT_EQ(mp3man::viewOrder(), std::vector<int>({2, 1}));

    // A removal keeps the view naming the same songs.
    mp3man::removeSongFromList(1);
    // Removing "b title" renumbers "a title" to 1, and the view follows it.
    EXPECT_EQ(mp3man::viewOrder(), std::vector<int>({1}));

    mp3man::clearFilter(false);
    EXPECT_FALSE(mp3man::viewInUse());
    EXPECT_EQ(status(), "Search filter cleared, showing all 2 songs.");
    expectMsgBox("No results found", vbOK);
    // A filter that finds nothing shows a message box and leaves no view in use.
    mp3man::applyFilter("all", "nothing;;");
    EXPECT_FALSE(mp3man::viewInUse());

    mp3man::checkSong(0, "");
    EXPECT_TRUE(log().contains("Error in mp3man.checkSong() : songNum (0) is out of range."));
}

}
