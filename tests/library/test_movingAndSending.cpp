#include "libtest.h"
#include "support/loopMeter.h"

namespace {

class MovingAndSending : public LibTest {};

TEST_F(MovingAndSending, SingleMoves)
{
    struct Case {
        int from, to;
        const char* order;
        int endsAt;
    } cases[] = {
        {3, 8, "1,2,4,5,6,7,3,8,9,10", 7},
        {8, 3, "1,2,8,3,4,5,6,7,9,10", 3},
        {2, 0, "1,3,4,5,6,7,8,9,10,2", 10},
        {2, -5, "1,3,4,5,6,7,8,9,10,2", 10},
        {2, 11, "1,3,4,5,6,7,8,9,10,2", 10},
        {4, 4, "1,2,3,4,5,6,7,8,9,10", 4},
    };
    for (const Case& c : cases) {
        openNumbered(10);
        libraryMan::moveSong(c.from, c.to);
        EXPECT_EQ(order(), c.order) << c.from << "->" << c.to;
        EXPECT_EQ(status(), "Song " + QString::number(c.from) + " moved to number " + QString::number(c.endsAt));
        EXPECT_TRUE(libraryMan::isDirty());
        for (int n = 1; n <= 10; ++n)
            EXPECT_EQ(at(n)->getNum(), n);
        EXPECT_EQ(libraryMan::getSongNumByID("id" + QString::number(c.from)), c.endsAt);
    }
}

TEST_F(MovingAndSending, ConfirmationNamesTheNumberAsked)
{
    frmSettings::get()->chkConfirmMove->setChecked(true);
    openNumbered(10);
    expectMsgBox("Are you sure you want to move [Song 3] to # 8", vbCancel);
    libraryMan::moveSong(3, 8);
    EXPECT_EQ(order(), "1,2,3,4,5,6,7,8,9,10");
    EXPECT_FALSE(libraryMan::isDirty());

    for (int n : {4, 5, 6, 9})
        at(n)->setChecked("true");
    expectMsgBox("Are you sure you wish to move this group of 3 songs?", vbYes);
    libraryMan::moveSong(5, 1);
    EXPECT_EQ(order(), "4,5,6,1,2,3,7,8,9,10"); // song 9 is not part of the run
}

TEST_F(MovingAndSending, GroupMoves)
{
    struct Case {
        std::vector<int> checked;
        int from, to;
        const char* order;
    } cases[] = {
        {{2, 3}, 2, 8, "1,4,5,6,2,3,7,8,9,10"},
        {{6, 7}, 6, 3, "1,2,6,7,3,4,5,8,9,10"},
        {{2, 3}, 2, 3, "1,3,2,4,5,6,7,8,9,10"},
        {{2, 3}, 3, 0, "1,4,5,6,7,8,9,10,2,3"},
    };
    for (const Case& c : cases) {
        openNumbered(10);
        for (int n : c.checked)
            at(n)->setChecked("true");
        libraryMan::moveSong(c.from, c.to);
        EXPECT_EQ(order(), c.order) << c.from << "->" << c.to;
    }
}

// A checkmarked run of 100 songs at the end of 3,000 dragged to the top: the songs move as one
// by one, each looked up by its ID number, would move them, with the ID table made once at most
// (not once for each song), the window answering while the list is read. A song moved while the
// window answers has the run moved one by one as the list then stands.
TEST_F(MovingAndSending, ALongCheckedRunMovesAtOnceAndHeedsAChangeMeanwhile)
{
    constexpr int kSongs = 3000, kRun = 100;
    QStringList moved, rest;
    for (int i = kSongs - kRun + 1; i <= kSongs; ++i)
        moved << QString::number(i);
    for (int i = 1; i <= kSongs - kRun; ++i)
        rest << QString::number(i);
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change ? "a song moved meanwhile" : "as it stood");
        openNumbered(kSongs);
        for (int n = kSongs - kRun + 1; n <= kSongs; ++n)
            at(n)->setChecked("true");
        const int builds = libraryMan::idIndexBuilds();
        {
            SlowTurns turns(1000, [change](int turn) {
                if (change && turn == 1)
                    libraryMan::moveSongWithinList(1, 0, true);
            });
            libraryMan::moveSong(kSongs, 1);
            EXPECT_GE(turns.turns(), 2);
        }
        const QStringList expected = change ? moved + rest.mid(1) + QStringList{"1"} : moved + rest;
        EXPECT_EQ(order(), expected.join(','));
        if (!change)
            EXPECT_LE(libraryMan::idIndexBuilds() - builds, 1);
        EXPECT_EQ(status(), "Song " + QString::number(kSongs) + " moved to number " + QString::number(kRun));
        for (int n = 1; n <= kSongs; ++n)
            ASSERT_EQ(at(n)->getNum(), n);
        EXPECT_EQ(libraryMan::getSongNumByID("id" + QString::number(kSongs - kRun + 1)), 1);
        EXPECT_EQ(libraryMan::getSongNumByID("id1"), change ? kSongs : kRun + 1);
    }
}

TEST_F(MovingAndSending, MovesCheckNeighbourLinksAndLogBadNumbers)
{
    openSongs({{{"artist", "A"}, {"neighborAfter", "true"}}, {{"artist", "A"}, {"neighborBefore", "true"}}, {}});
    libraryMan::moveSong(3, 2);
    EXPECT_FALSE(at(1)->neighborAfter());
    EXPECT_FALSE(at(3)->neighborBefore());
    clearLog();
    libraryMan::moveSong(4, 1);
    libraryMan::moveSongWithinList(0, 1, true);
    libraryMan::sendSongsToAnotherMode(3, 9);
    EXPECT_TRUE(log().contains("Error in libraryMan.moveSong() : supplied song number (4) is out of range"));
    EXPECT_TRUE(log().contains("Error in libraryMan.moveSongWithinList() : songNum (0) is invalid"));
    EXPECT_TRUE(log().contains("Error in libraryMan.sendSongsToAnotherMode() : supplied song number (9) is invalid."));
}

TEST_F(MovingAndSending, SendingHandsOverTheSongOrEveryCheckedOne)
{
    openNumbered(5);
    at(2)->setChecked("true");
    at(4)->setChecked("true");
    libraryMan::applyFilter("title", "Song 2"); // hidden songs go as well
    libraryMan::sendSongsToAnotherMode(3, 1);
    EXPECT_EQ(playlistMan::getSongCount(), 1);
    libraryMan::sendSongsToAnotherMode(3, 2);
    ASSERT_EQ(playlistMan::getSongCount(), 3);
    EXPECT_EQ(playlistMan::getSongID(3), "id4");
    EXPECT_EQ(playlistMan::getSongReference(3)->listNum(), 3);
    EXPECT_NE(playlistMan::getSongReference(3), at(4)); // the list keeps its own copy

    clearLog();
    libraryMan::sendSongsToAnotherMode(3, 1); // refused there, still a recent
    EXPECT_EQ(playlistMan::getSongCount(), 3);
    EXPECT_TRUE(libraryMan::getMix(libraryMan::mixCount() + 1).songIDs.contains("id1"));
    libraryMan::sendSongsToAnotherMode(1, 5);
    libraryMan::sendSongsToAnotherMode(2, 5);
    EXPECT_EQ(mp3man::getSongCount(), 1);
    EXPECT_EQ(mixDiscMan::getSongCount(), 1);

    clearLog();
    libraryMan::sendSongsToAnotherMode(0, 5);
    libraryMan::sendSongsToAnotherMode(4, 5);
    EXPECT_FALSE(log().contains("addToCurrentMix"));
}

// Check all and uncheck all over a large library let the window answer, library commands
// refused meanwhile; only the songs a search lists take the mark.
TEST_F(MovingAndSending, CheckAllLetsTheWindowAnswer)
{
    constexpr int kSongs = 3000;
    openNumbered(kSongs);
    for (const bool check : {true, false}) {
        SCOPED_TRACE(check ? "check" : "uncheck");
        at(kSongs)->setChecked(check ? "false" : "true");
        int turns = 0;
        bool walking = false;
        QString refusal;
        SlowTurns slow(1000, [&](int) {
            if (!walking)
                return;
            ++turns;
            libraryMan::saveLibrary();
            refusal = status();
        });
        walking = true;
        libraryMan::checkAll(check);
        walking = false;
        EXPECT_GE(turns, 2);
        EXPECT_EQ(refusal, "The library's songs are still being checked. Try again when that has finished.");
        for (int n : {1, kSongs / 2, kSongs})
            EXPECT_EQ(at(n)->checked(), check) << n;
    }
    libraryMan::applyFilter("title", "Song 2");
    libraryMan::checkAll(true);
    EXPECT_TRUE(at(2)->checked());
    EXPECT_TRUE(at(2999)->checked());
    EXPECT_FALSE(at(1)->checked());
    EXPECT_FALSE(at(3000)->checked());
}

// 300 checkmarked songs sent to the mix disc list: the window answers all along (each of the
// first 40 turns lasts long enough for the send to turn the loop again at once), the songs are
// listed in the library's order, and sent again they are all refused as listed already.
TEST_F(MovingAndSending, SendingManySongsLetsTheWindowAnswer)
{
    openNumbered(300);
    libraryMan::checkAll(true);
    {
        SlowTurns turns(40);
        libraryMan::sendSongsToAnotherMode(2, 1);
        EXPECT_GE(turns.turns(), 40);
    }
    ASSERT_EQ(mixDiscMan::getSongCount(), 300);
    for (int n : {1, 150, 300})
        EXPECT_EQ(mixDiscMan::getSongID(n), "id" + QString::number(n));
    libraryMan::sendSongsToAnotherMode(2, 1);
    EXPECT_EQ(mixDiscMan::getSongCount(), 300);
    EXPECT_EQ(frmMain::get()->lbStatus->text(), "The song [" + at(300)->title() + "] is already on this list");
}

}
