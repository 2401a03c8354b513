#include "libtest.h"
#include "support/loopMeter.h"
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

namespace {

class RemixesAndLinks : public LibTest {
protected:
    static QStringList remixesOf(int n)
    {
        QStringList ids;
        for (int i = 1; i <= at(n)->remixes(); ++i)
            ids << at(n)->remix(i);
        return ids;
    }
    // Songs of artist/album pairs; "after" flags as given (the load keeps links recorded there).
    void openAlbums(const QList<QPair<QString, bool>>& songs)
    {
        QList<Song> recs;
        for (const auto& s : songs)
            recs << Song{{"artist", s.first.section('/', 0, 0)}, {"album", s.first.section('/', 1, 1)},
                         {"neighborAfter", s.second ? "true" : "false"}};
        openSongs(recs);
    }
};

TEST_F(RemixesAndLinks, CheckedSongsBecomeRemixesOfEachOther)
{
    openNumbered(4);
    at(1)->setChecked("true");
    expectMsgBox("Are you sure that all of the checkmarked songs are different versions of the same song?", vbYes);
    libraryMan::setCheckedAsRemixes();
    EXPECT_EQ(at(1)->remixes(), 0);
    EXPECT_EQ(status(), "Done setting remixes.");

    at(3)->setChecked("true");
    at(4)->setChecked("true");
    expectMsgBox("Are you sure that all", vbYes);
    libraryMan::setCheckedAsRemixes();
    EXPECT_EQ(remixesOf(1), (QStringList{"id3", "id4"}));
    EXPECT_EQ(remixesOf(4), (QStringList{"id1", "id3"}));
    EXPECT_TRUE(libraryMan::isDirty());

    libraryMan::setDirty(false);
    libraryMan::removeSongRemix(1, "id3");
    EXPECT_EQ(remixesOf(1), QStringList{"id4"});
    EXPECT_EQ(remixesOf(3), QStringList{"id4"});
    EXPECT_TRUE(libraryMan::isDirty()); // a removed link is a change to save
    libraryMan::setDirty(false);
    libraryMan::removeSongRemix(1, "gone"); // no such song: this one only, no error
    EXPECT_FALSE(libraryMan::isDirty());    // and nothing removed: nothing to save
    clearLog();
    libraryMan::removeSongRemix(9, "id1");
    EXPECT_TRUE(log().contains("Error in libraryMan.removeSongRemix() : songNum(9) is out of range."));
}

// Setting remixes again on the same checkmarked songs adds nothing: each song lists each other
// once, and the saved library holds each link once.
TEST_F(RemixesAndLinks, CheckedSongsSetTwiceListEachOtherOnce)
{
    openNumbered(4);
    for (int n : {1, 2, 4})
        at(n)->setChecked("true");
    for (int round = 0; round < 2; ++round) {
        expectMsgBox("Are you sure that all", vbYes);
        libraryMan::setCheckedAsRemixes();
    }
    EXPECT_EQ(remixesOf(1), (QStringList{"id2", "id4"}));
    EXPECT_EQ(remixesOf(2), (QStringList{"id1", "id4"}));
    EXPECT_EQ(remixesOf(3), QStringList());
    EXPECT_EQ(remixesOf(4), (QStringList{"id1", "id2"}));

    libraryMan::saveLibrary();
    const QString saved = QString::fromUtf8(readFile(tmp("lib.vql")));
    const QStringList records = saved.split("</song>");
    ASSERT_EQ(records.size(), 5) << saved.toStdString(); // four songs and what follows the last
    const QStringList want[] = {{"id2", "id4"}, {"id1", "id4"}, {}, {"id1", "id2"}};
    for (int n = 0; n < 4; ++n) {
        QStringList lines;
        for (const QString& line : records[n].split("\r\n"))
            if (line.trimmed().startsWith("remix:"))
                lines << line.trimmed().mid(6);
        EXPECT_EQ(lines, want[n]) << "song " << n + 1;
    }
}

TEST_F(RemixesAndLinks, AutomaticSearchRules)
{
    openSongs({{{"artist", "Kay"}, {"title", "Night Drive (Radio Edit)"}},
               {{"artist", "Someone Else"}, {"title", "night-drive (club mix)"}},
               {{"artist", "Kay feat. Lo"}, {"title", "Night Drive Forever"}},
               {{"artist", "Kay"}, {"title", "2 Night Drive"}},
               {{"artist", "Kay"}, {"title", "(Intro) Night"}},
               {{"artist", "Kay"}, {"title", "Nig"}}});
    libraryMan::autoFindRemixes(1);
    // Equal base titles whatever the artist; a longer artist name with a containing title;
    // a shorter title contained in this one by the same artist.
    // "2 Night Drive" is linked too: only the song searched for is tested for a number.
    EXPECT_EQ(remixesOf(1), (QStringList{"id2", "id3", "id4", "id6"}));
    EXPECT_EQ(remixesOf(3), QStringList{"id1"});

    // From the longer artist name only the equal-title test can link.
    libraryMan::autoFindRemixes(3);
    EXPECT_EQ(remixesOf(3), QStringList{"id1"});

    libraryMan::autoFindRemixes(4); // a base title from 2 on is not searched for
    EXPECT_EQ(remixesOf(4), QStringList{"id1"});
    libraryMan::autoFindRemixes(5); // "(Intro) Night" is its own base title
    EXPECT_EQ(remixesOf(5), QStringList{"id6"});
}

TEST_F(RemixesAndLinks, TitlesWithNothingToCompareFindNoRemixes)
{
    // Empty, blank and sign-only base titles by the same artist as two real versions.
    openSongs({{{"artist", "Kay"}, {"title", "Night Drive"}},
               {{"artist", "Kay"}, {"title", ""}},
               {{"artist", "Kay"}, {"title", "   "}},
               {{"artist", "Kay"}, {"title", "?!"}},
               {{"artist", "Kay"}, {"title", "\u2014 (Remix)"}},
               {{"artist", "Kay"}, {"title", "Night Drive (Club)"}}});
    ASSERT_EQ(at(2)->title(), "");
    clearLog();
    for (int n = 2; n <= 5; ++n) {
        libraryMan::autoFindRemixes(n);
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(at(i)->remixes(), 0) << "searched " << n << ", song " << i;
    }
    EXPECT_FALSE(log().contains("Found a remix"));
    EXPECT_FALSE(libraryMan::isDirty());

    // Nor is such a title found as contained in a real one.
    libraryMan::autoFindRemixes(1);
    EXPECT_EQ(remixesOf(1), QStringList{"id6"});
    EXPECT_EQ(remixesOf(6), QStringList{"id1"});
}

TEST_F(RemixesAndLinks, ManyCheckedSongsAreLinkedWithProgressAndOneReport)
{
    // 180 of 200 songs checkmarked: 32,220 links.
    openNumbered(200);
    QStringList checkedIDs;
    for (int n = 1; n <= 200; ++n)
        if (n % 10 != 0) {
            at(n)->setChecked("true");
            checkedIDs << "id" + QString::number(n);
        }
    at(1)->addRemix("id10"); // listed before: kept first, not added again
    libraryMan::setDirty(false);
    clearLog();
    expectMsgBox("Are you sure that all", vbYes);
    QSet<QString> progress;
    QString refusal;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        frmMain* f = frmMain::get();
        if (f->cmdAbort->isHidden())
            return;
        EXPECT_EQ(f->cmdAbort->text(), "Abort!  Setting song remixes.");
        progress.insert(f->lbStatus->text());
        if (refusal.isEmpty()) {
            libraryMan::saveLibrary(); // would write half the links and mark them saved
            refusal = f->lbStatus->text();
        }
    });
    watch.start(0);
    LoopMeter meter(0);
    libraryMan::setCheckedAsRemixes();
    meter.finish();
    watch.stop();

    EXPECT_EQ(status(), "Done setting remixes.");
    EXPECT_TRUE(frmMain::get()->cmdAbort->isHidden());
    EXPECT_EQ(refusal, "Remixes are still being set. Try again when that has finished.");
    EXPECT_TRUE(progress.contains("178 remaining.  Setting remixes..."));
    EXPECT_TRUE(progress.contains("0 remaining.  Setting remixes..."));
    // The window answered at every song, not once at the end.
    EXPECT_GE(meter.turns(), 179);
    EXPECT_TRUE(libraryMan::isDirty());

    for (int n = 1; n <= 200; ++n) {
        QStringList expected;
        if (n % 10 != 0) {
            expected = checkedIDs;
            expected.removeAll("id" + QString::number(n));
        }
        if (n == 1)
            expected.prepend("id10");
        ASSERT_EQ(remixesOf(n), expected) << n;
    }
    // One report for the whole run, not a line for each link.
    EXPECT_EQ(log().count("remix"), 1) << log().left(400).toStdString();
    EXPECT_TRUE(log().contains("Set 32220 remix links between 180 checkmarked songs."));
}

// The checkmarked songs of a large library are found in a pass that lets the window answer,
// before any link is made; a library command is refused meanwhile, and the links are as ever.
TEST_F(RemixesAndLinks, CheckedSongsAreFoundWhileTheWindowAnswers)
{
    openNumbered(5000);
    for (int n : {2, 2500, 5000})
        at(n)->setChecked("true");
    at(2500)->addRemix("id7");
    int turns = 0, linkedAtTurn = -1;
    QString refusal;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        ++turns;
        linkedAtTurn = at(2)->remixes();
        libraryMan::saveLibrary(); // would write a library half linked
        refusal = status();
    });
    expectMsgBox("Are you sure that all", vbYes);
    during.start(0);
    // The window last answered long enough ago that the first look at the clock turns the loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    libraryMan::setCheckedAsRemixes();
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(linkedAtTurn, 0);
    EXPECT_EQ(refusal, "Remixes are still being set. Try again when that has finished.");
    EXPECT_EQ(status(), "Done setting remixes.");
    EXPECT_EQ(remixesOf(2), (QStringList{"id2500", "id5000"}));
    EXPECT_EQ(remixesOf(2500), (QStringList{"id7", "id2", "id5000"}));
    EXPECT_EQ(remixesOf(5000), (QStringList{"id2", "id2500"}));
    EXPECT_EQ(remixesOf(7), QStringList());
}

TEST_F(RemixesAndLinks, AbortWhileSettingRemixesKeepsTheLinksMadeBothWays)
{
    openNumbered(60);
    for (int n = 1; n <= 60; ++n)
        at(n)->setChecked("true");
    expectMsgBox("Are you sure that all", vbYes);
    int turns = 0;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (!frmMain::get()->cmdAbort->isHidden() && ++turns == 3)
            frmMain::get()->cmdAbort->click();
    });
    presser.start(0);
    libraryMan::setCheckedAsRemixes();
    presser.stop();

    EXPECT_EQ(status(), "Stopping setting remixes.");
    EXPECT_TRUE(frmMain::get()->cmdAbort->isHidden());
    EXPECT_TRUE(libraryMan::isDirty());
    // The first songs are all linked with each other, the rest with none.
    const int linked = at(1)->remixes() + 1;
    EXPECT_GE(linked, 2);
    EXPECT_LT(linked, 20);
    for (int n = 1; n <= 60; ++n)
        EXPECT_EQ(at(n)->remixes(), n <= linked ? linked - 1 : 0) << n;
    for (int a = 1; a <= 60; ++a)
        for (int b = 1; b <= 60; ++b)
            ASSERT_EQ(at(a)->isRemix("id" + QString::number(b)), at(b)->isRemix("id" + QString::number(a)))
                << a << " " << b;
}

TEST_F(RemixesAndLinks, SearchOfAllCheckedSongsStopsOnAbort)
{
    openSongs({{{"title", "A"}}, {{"title", "A (mix)"}}, {{"title", "B"}}, {{"title", "B (mix)"}}});
    at(1)->setChecked("true");
    at(3)->setChecked("true");
    const QString warning = "This tool isn't perfect!";
    expectMsgBox(warning, vbNo);
    libraryMan::autoFindAllRemixes();
    EXPECT_EQ(at(1)->remixes(), 0);

    expectMsgBox(warning, vbYes);
    libraryMan::autoFindAllRemixes();
    EXPECT_EQ(remixesOf(1), QStringList{"id2"});
    EXPECT_EQ(remixesOf(3), QStringList{"id4"});
    EXPECT_EQ(status(), "Done finding remixes");
    EXPECT_TRUE(frmMain::get()->cmdAbort->isHidden());

    // Abort pressed as the window first answers: the search stops there, nothing linked.
    QList<Song> many;
    for (int i = 1; i <= 3000; ++i)
        many << Song{{"title", i % 2 ? "A" : "A (mix)"}};
    openSongs(many);
    for (int n = 1; n <= 3000; ++n)
        at(n)->setChecked("true");
    expectMsgBox(warning, vbYes);
    SlowTurns slow(1, [](int) { frmMain::get()->cmdAbort->click(); });
    libraryMan::autoFindAllRemixes();
    EXPECT_EQ(slow.turns(), 1);
    EXPECT_EQ(status(), "Stopping the search for remixes.");
    for (int n = 1; n <= 3000; ++n)
        ASSERT_EQ(at(n)->remixes(), 0) << n;
    EXPECT_TRUE(frmMain::get()->cmdAbort->isHidden());
}

// The search of every checkmarked song finds, over every form of artist and title, the same
// versions in the same order as searching each checkmarked song in turn.
TEST_F(RemixesAndLinks, SearchOfAllCheckedSongsFindsWhatEachSongsSearchFinds)
{
    const QStringList artists = {"Kay", "kay", " KAY ", "Kay feat. Lo", "Kay & Lo", "Kay and Lo", "", "   ", "?!",
                                 "&", "\uFF2B\uFF41\uFF59", "Gr\u00FC\u00DFe", "Grusse", "Bj\u00F6rk", "Bjork",
                                 "\u2665", "\u2665\u2665 Love", "Lo", "AC/DC", "ac-dc"};
    const QStringList titles = {"Night Drive (Radio Edit)", "night-drive (club mix)", "Night Drive Forever",
                                "2 Night Drive", "(Intro) Night", "Nig", "", "   ", "?!", "\u2014 (Remix)",
                                "Rock & Roll", "Rock and Roll", "ROCK N ROLL", "Stra\u00DFe", "Strasse", "\u2665",
                                "\u2665 (mix)", "\uFF2E\uFF49\uFF47\uFF48\uFF54", "1 Night", "night drive", "Drive"};
    QList<Song> songs;
    for (const QString& a : artists)
        for (const QString& t : titles)
            songs << Song{{"artist", a}, {"title", t}};
    const auto search = [&](bool all) {
        openSongs(songs);
        for (int n = 1; n <= songs.size(); ++n)
            at(n)->setChecked(n % 3 != 0 ? "true" : "false");
        if (all) {
            expectMsgBox("This tool isn't perfect!", vbYes);
            libraryMan::autoFindAllRemixes();
            EXPECT_EQ(status(), "Done finding remixes");
        } else {
            for (int n = 1; n <= songs.size(); ++n)
                if (at(n)->checked())
                    libraryMan::autoFindRemixes(n);
        }
        QList<QStringList> found;
        for (int n = 1; n <= songs.size(); ++n)
            found << remixesOf(n);
        return found;
    };
    const QList<QStringList> each = search(false);
    qsizetype links = 0;
    for (const QStringList& ids : each)
        links += ids.size();
    ASSERT_GT(links, 1000);
    const QList<QStringList> all = search(true);
    for (int n = 1; n <= songs.size(); ++n)
        ASSERT_EQ(all[n - 1], each[n - 1]) << "song " << n << ": " << songs[n - 1]["artist"].toStdString() << " / "
                                           << songs[n - 1]["title"].toStdString();
}

// The search of many checkmarked songs walks the library through its tables: the window answers
// at most every 1,024 songs or candidates looked at, not after each checkmarked song's pass.
TEST_F(RemixesAndLinks, SearchOfAllCheckedSongsTurnsTheLoopEverySoOften)
{
    constexpr int kSongs = 3000;
    QList<Song> songs;
    for (int i = 1; i <= kSongs; ++i)
        songs << Song{{"artist", "Artist " + QString::number(i % 700)},
                      {"title", "Title " + QString::number(i % 1000) + (i > 1000 ? " (mix)" : "")}};
    openSongs(songs);
    for (int n = 10; n <= kSongs; n += 10)
        at(n)->setChecked("true");
    expectMsgBox("This tool isn't perfect!", vbYes);
    SlowTurns slow(1000);
    libraryMan::autoFindAllRemixes();
    EXPECT_EQ(status(), "Done finding remixes");
    // Some 10,000 songs and candidates looked at in all: far fewer turns than songs.
    EXPECT_LE(slow.turns(), 30);
    // Song 10 ("Title 10" by artist 10) and its versions by equal title, whatever the artist.
    EXPECT_TRUE(remixesOf(10).contains("id1010"));
    EXPECT_TRUE(remixesOf(10).contains("id2010"));
}

TEST_F(RemixesAndLinks, VerifiedLinksJoinOnlyMatchingNeighbours)
{
    openAlbums({{"A/X", true}, {"a/x", true}, {"A/Y", true}, {"A/Y", false}});
    EXPECT_FALSE(at(1)->neighborBefore());
    EXPECT_TRUE(at(1)->neighborAfter());
    EXPECT_TRUE(at(2)->neighborBefore()); // letter case plays no part
    EXPECT_FALSE(at(2)->neighborAfter()); // another album
    EXPECT_TRUE(at(3)->neighborAfter());
    EXPECT_TRUE(at(4)->neighborBefore());
    EXPECT_FALSE(at(4)->neighborAfter()); // the last song

    // A "before" flag whose earlier neighbour had no "after" flag is dropped.
    at(4)->neighborBefore(true);
    at(3)->neighborAfter(false);
    libraryMan::verifyNeighborLinks();
    EXPECT_FALSE(at(4)->neighborBefore());
}

TEST_F(RemixesAndLinks, SettingOneLinkChecksTheOtherSong)
{
    openAlbums({{"A/X", false}, {"A/X", false}, {"A/Z", false}, {"B/Z", false}});
    libraryMan::setNeighborLink("id1", "After", true);
    EXPECT_TRUE(at(1)->neighborAfter());
    EXPECT_TRUE(at(2)->neighborBefore());
    libraryMan::setNeighborLink("ID2", "b", false);
    EXPECT_FALSE(at(1)->neighborAfter());

    clearLog();
    at(2)->neighborAfter(true);
    libraryMan::setNeighborLink("id1", "before", true);
    libraryMan::setNeighborLink("id2", "after", false);
    libraryMan::setNeighborLink("id3", "a", true);
    libraryMan::setNeighborLink("id3", "x", true);
    libraryMan::setNeighborLink("nope", "a", true);
    EXPECT_TRUE(at(2)->neighborAfter()); // refused even when clearing
    const QString where = "Error in libraryMan.setNeighborLink() : ";
    EXPECT_TRUE(log().contains(where + "the song i tried to link to doesn't exist in the library"));
    EXPECT_TRUE(log().contains(where + "the song i tried to link to isn't part of the same album"));
    EXPECT_TRUE(log().contains(where + "the song i tried to link to isn't by the same artist"));
    EXPECT_TRUE(log().contains(where + "function called with an invalid argument."));
    EXPECT_TRUE(log().contains(where + "couldn't find the song number matching the ID number in the library."));
}

TEST_F(RemixesAndLinks, ChainsGoWholeInLibraryOrder)
{
    openAlbums({{"Z/Z", false}, {"A/X", true}, {"A/X", true}, {"A/X", true}, {"A/X", true}, {"A/X", false}, {"B/Y", false}});
    clearLog();
    libraryMan::addSongChain("id4", 3);
    ASSERT_EQ(playlistMan::getSongCount(), 5);
    EXPECT_EQ(playlistMan::getSongID(1), "id2");
    EXPECT_EQ(playlistMan::getSongID(5), "id6");
    EXPECT_TRUE(libraryMan::getMix(libraryMan::mixCount() + 1).songIDs.contains("id6"));

    libraryMan::addSongChain("id7", 1);
    EXPECT_EQ(mp3man::getSongCount(), 1);
    libraryMan::addSongChain("id3", 3); // already there: refused by the list, recents still kept
    EXPECT_EQ(playlistMan::getSongCount(), 5);
    libraryMan::addSongChain("nope", 3);
    EXPECT_TRUE(log().contains("Error in libraryMan.addSongChain() : couldn't find a song matching the id number specified."));
}

}
