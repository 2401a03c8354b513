#include "libtest.h"
#include "support/loopMeter.h"
#include <array>
#include <cmath>
#include <random>

namespace {

class Lookups : public LibTest {
protected:
    // A file of `size` bytes whose bytes follow a pattern, so a block at one place is found there only.
    QString patternFile(const QString& name, int size, int seed = 0)
    {
        QByteArray b(size, '\0');
        for (int i = 0; i < size; ++i)
            b[i] = static_cast<char>((i * 7 + i / 251 + seed * 13) % 256);
        writeFile(tmp(name), b);
        return tmp(name);
    }
    // The block of 2048 bytes that starts at byte position p (1 the first byte) of a host file.
    QString blockAt(const QString& hostPath, int p)
    {
        return textfile::fromAnsi(readFile(hostPath).mid(p - 1, 2048));
    }
};

TEST_F(Lookups, IdLookupsCompareCaseAsTheyShould)
{
    openSongs({{{"IDnum", "AbC"}}, {{"IDnum", "x"}}, {{"IDnum", "abc"}}});
    EXPECT_EQ(libraryMan::getSongNumByID("ABC"), 1); // the lower number of the two
    EXPECT_TRUE(libraryMan::songIDExists("abc"));
    EXPECT_FALSE(libraryMan::songIDExists("ABC"));
    EXPECT_EQ(libraryMan::getSongReference("X"), at(2));

    clearLog();
    songPtr blank = libraryMan::getSongReference("nope");
    EXPECT_EQ(blank->IDnum(), "-1");
    EXPECT_TRUE(log().contains("Error in libraryman.getSongReference() : I couldn't find a song matching the ID number "
                               "specified"));
}

TEST_F(Lookups, SizeSearch)
{
    openSongs({{{"size", "1000"}, {"longFilename", "A.mp3"}},
               {{"size", "1100"}, {"longFilename", "Some Tune.mp3"}},
               {{"size", "3000"}, {"longFilename", "C.mp3"}},
               {{"size", "3000"}, {"longFilename", "Other Tune.mp3"}},
               {{"size", "3000"}, {"longFilename", "Third.mp3"}}});
    struct Case {
        double size;
        QString name;
        double tolerance;
        QString id;
    } cases[] = {
        {1000, "", 0, "id1"},               // one song of that size
        {1050, "", 50, ""},                 // both ends exactly at the tolerance: two fit, none chosen
        {1049, "", 50, "id1"},              // only the first within it
        {3000, "", 0, ""},                  // three of that size
        {1000, "Nothing alike.mp3", 0, "id1"}, // one size match: its name is not tested
        {3000, "other tune.MP3", 0, "id4"}, // the name picks the later song of equal size
        {3000, "C.mp3", 0, "id3"},          // the first one's name matches: a later one never replaces it
        {5, "", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(libraryMan::findSongIDBySizeAndName(c.size, c.name, c.tolerance), c.id)
            << c.size << " " << c.name.toStdString() << " " << c.tolerance;
}

// The table of sizes a pass over many files looks songs up in gives the walk's answer for every
// size, name and tolerance: songs of one size across the whole library (its first and last
// songs, in separate blocks of the table), names alike but for case and signs, songs of no size.
TEST_F(Lookups, TheSizeTableAnswersAsTheWalk)
{
    constexpr int kSongs = 70000;
    openNumbered(kSongs);
    const double sizes[] = {0, 1000, 1001, 3000, 3048, 3049, 5096, 1e9, 1e9 + 2048, 0.5};
    const QString names[] = {"Some Tune.mp3", "some tune.MP3", "Some - Tune!.mp3", "Other.mp3", "Third.ogg", "", " "};
    std::mt19937 rng(11);
    const auto pick = [&rng](const auto& from) { return from[rng() % std::size(from)]; };
    // Most songs have sizes of their own; a few hundred, spread over the library, share the sizes
    // above.
    for (int n = 1; n <= kSongs; ++n)
        at(n)->fileSize(1e6 + n * 4096.0);
    for (int k = 0; k < 400; ++k) {
        const int n = k < 4 ? std::array{1, 2, kSongs - 1, kSongs}[k] : int(rng() % kSongs) + 1;
        at(n)->fileSize(pick(sizes));
        at(n)->longFilename(pick(names));
    }
    // A size of the first block and of the last, the last one's name asked for.
    at(3)->fileSize(999);
    at(3)->longFilename("A.mp3");
    at(kSongs - 2)->fileSize(999);
    at(kSongs - 2)->longFilename("B.mp3");
    int found = 0, byName = 0;
    {
        libraryMan::songsBySize table;
        EXPECT_EQ(table.find(999, "b.MP3", 0), "id" + QString::number(kSongs - 2));
        EXPECT_EQ(table.find(998, "", 1), "");
        for (int q = 0; q < 1500; ++q) {
            const double size = q % 5 == 0 ? 1e6 + (rng() % 200) * 4096.0 + rng() % 3
                                           : pick(sizes) + pick(std::array{0, 0, 1, -1, 2047, 2048, 2049, -2048});
            const QString name = pick(names);
            const double tolerance = pick(std::array{0.0, 0.0, 2048.0, 1.0, -1.0});
            const QString walked = libraryMan::findSongIDBySizeAndName(size, name, tolerance);
            ASSERT_EQ(table.find(size, name, tolerance), walked)
                << size << " [" << name.toStdString() << "] " << tolerance;
            found += walked.isEmpty() ? 0 : 1;
            if (!walked.isEmpty() && !name.isEmpty() &&
                walked != libraryMan::findSongIDBySizeAndName(size, "Nothing alike", tolerance))
                ++byName;
        }
        EXPECT_TRUE(libraryMan::refusedWhileBusy()); // the library is held while the table lives
        // A library of another count is looked at anew.
        song added;
        added.init(0, 424242, "new.mp3", "new.mp3", "C:\\x", false, "", "");
        ASSERT_TRUE(libraryMan::addSongObject(added, "f"));
        EXPECT_EQ(table.find(424242, "", 0), at(kSongs + 1)->IDnum());
    }
    EXPECT_FALSE(libraryMan::refusedWhileBusy());
    // The cases reached every rule: songs found, and songs found by their names over the first.
    EXPECT_GT(found, 300) << found << " " << byName;
    EXPECT_GT(byName, 30) << found << " " << byName;
    // A song whose size is no number fits every size, as the walk's arithmetic has it.
    at(7)->fileSize(std::nan(""));
    libraryMan::songsBySize again;
    EXPECT_EQ(again.find(1000, "Other.mp3", 0), libraryMan::findSongIDBySizeAndName(1000, "Other.mp3", 0));
    EXPECT_EQ(again.find(123, "", 0), "id7");
    EXPECT_EQ(again.find(1000, "", 0), "");
}

// Without a name only a song that alone fits is taken: over a library of one size (and a song of
// no size, which fits any), a look stops at the second song that fits, and answers as the walk.
TEST_F(Lookups, TheSizeTableStopsAtASecondFitWithoutAName)
{
    constexpr int kSongs = 70000;
    openNumbered(kSongs);
    for (int n = 1; n <= kSongs; ++n)
        at(n)->fileSize(4000000);
    at(kSongs / 2)->fileSize(7);
    libraryMan::songsBySize table;
    const struct {
        double size;
        double tolerance;
    } cases[] = {{4000000, 0}, {4000000, 2048}, {7, 0}, {8, 1}, {9, 0}, {4000000 + 5000, 2048}};
    for (const auto& c : cases)
        EXPECT_EQ(table.find(c.size, "", c.tolerance), libraryMan::findSongIDBySizeAndName(c.size, "", c.tolerance))
            << c.size << " " << c.tolerance;
    EXPECT_EQ(table.find(7, "", 0), "id" + QString::number(kSongs / 2));
    const quint64 before = table.fitsMet();
    for (int q = 0; q < 100; ++q)
        EXPECT_EQ(table.find(4000000, "", 0), "");
    EXPECT_EQ(table.fitsMet() - before, 200u);
    // With a name every song that fits is looked at: the first whose name equals it is taken.
    EXPECT_EQ(table.find(4000000, "song 69999.mp3", 0), libraryMan::findSongIDBySizeAndName(4000000, "song 69999.mp3", 0));
}

TEST_F(Lookups, ContentSearchFindsBlocksUpToPosition8000)
{
    const QString file = patternFile("a.bin", 12000);
    const QString small = patternFile("small.bin", 2049 + 99, 5);
    openSongs({{{"path", win(tmp())}, {"longFilename", "small.bin"}},
               {{"path", win(tmp())}, {"longFilename", "a.bin"}}});
    EXPECT_EQ(libraryMan::findSongIDByContent(blockAt(file, 8000)), "id2");
    EXPECT_EQ(libraryMan::findSongIDByContent(blockAt(file, 8001)), "");
    EXPECT_EQ(libraryMan::findSongIDByContent(blockAt(small, 101)), ""); // ends on the last byte
    EXPECT_EQ(libraryMan::findSongIDByContent(blockAt(small, 100)), "id1");
    EXPECT_TRUE(status().startsWith("Examining "));
}

TEST_F(Lookups, ContentSearchStartsTwentySongsBeforeTheLastHit)
{
    // 60 songs; only songs 25 and 50 have a file, the same file.
    const QString file = patternFile("a.bin", 5000);
    QList<Song> songs;
    for (int i = 1; i <= 60; ++i)
        songs << Song{{"path", win(tmp())}, {"longFilename", i == 25 || i == 50 ? "a.bin" : "none.bin"}};
    openSongs(songs);
    const QString block = blockAt(file, 10);
    EXPECT_EQ(libraryMan::findSongIDByContent(block), "id25");
    // Next call starts at 5 and finds 25 again; after a hit at 50 the next starts at 30.
    libraryMan::resetContentSearch();
    at(25)->offline(true);
    EXPECT_EQ(libraryMan::findSongIDByContent(block), "id50");
    at(25)->offline(false);
    EXPECT_EQ(libraryMan::findSongIDByContent(block), "id50"); // 30..60 come before 1..29

    // The Abort button stops the walk.
    frmMain::get()->abortRandomSelection = true;
    EXPECT_EQ(libraryMan::findSongIDByContent(block), "");
    EXPECT_EQ(status(), "Aborting operation");
}

// A search over 3,000 songs whose files are all missing lets the window answer as it goes (each
// look at the clock finding 25 ms passed), and the Abort button clicked meanwhile stops it.
TEST_F(Lookups, ContentSearchOverMissingFilesLetsTheWindowAnswer)
{
    constexpr int kSongs = 3000;
    const QString file = patternFile("a.bin", 5000);
    QList<Song> songs;
    for (int i = 1; i <= kSongs; ++i)
        songs << Song{{"path", win(tmp())}, {"longFilename", "none" + QString::number(i) + ".bin"}};
    openSongs(songs);
    const QString block = blockAt(file, 10);
    frmMain::get()->abortRandomSelection = false;
    {
        SlowTurns turns(1000);
        EXPECT_EQ(libraryMan::findSongIDByContent(block), "");
        EXPECT_GE(turns.turns(), kSongs / 64);
    }
    {
        SlowTurns turns(1000, [](int turn) {
            if (turn == 3)
                frmMain::get()->abortRandomSelection = true;
        });
        EXPECT_EQ(libraryMan::findSongIDByContent(block), "");
        EXPECT_EQ(status(), "Aborting operation");
        EXPECT_LE(turns.turns(), 4);
    }
    frmMain::get()->abortRandomSelection = false;
}

// The player's identify command finds the copy of any library song by its content, also of one
// that lies before the place where the last hit left the search.
TEST_F(Lookups, IdentifyFindsCopiesOfSongsBeforeTheLastHit)
{
    // 60 library songs of one size, each file of bytes of its own: the size tells none apart.
    constexpr int kSize = 10000;
    auto bytesOf = [](int seed) {
        std::mt19937 rng(seed);
        QByteArray b(kSize, '\0');
        for (char& c : b)
            c = char(rng());
        return b;
    };
    QList<Song> songs;
    for (int i = 1; i <= 60; ++i) {
        writeFile(tmp(QString("lib/s%1.mp3").arg(i)), bytesOf(i));
        songs << Song{{"path", win(tmp("lib"))}, {"longFilename", QString("s%1.mp3").arg(i)},
                      {"size", QString::number(kSize)}};
    }
    openSongs(songs);
    // The player holds copies of songs 50 and 5, in that order, under names of their own.
    for (int n : {50, 5}) {
        const QString name = QString("copy of %1.mp3").arg(n);
        writeFile(playerDir() + "/" + name, bytesOf(n));
        song s;
        s.init(1, kSize, name, name, win(playerDir()), false, "PLAYER", QString());
        mp3man::addSong(s, "f", true);
    }
    ASSERT_EQ(mp3man::getSongCount(), 2);
    mp3man::checkSong(1, "true");
    mp3man::checkSong(2, "true");
    mp3man::identifySongs();
    // After the hit at song 50 the search starts at song 30, and goes round to song 5.
    EXPECT_EQ(mp3man::getSongReference(1)->IDnum(), "id50");
    EXPECT_EQ(mp3man::getSongReference(1)->title(), "Song 50");
    EXPECT_EQ(mp3man::getSongReference(2)->IDnum(), "id5");
    EXPECT_EQ(mp3man::getSongReference(2)->title(), "Song 5");
}

TEST_F(Lookups, DuplicateIDsAreCountedFromBothSides)
{
    openSongs({{{"IDnum", "7"}, {"artist", "A"}}, {{"IDnum", "8"}}, {{"IDnum", "9"}, {"title", "T"}}});
    at(3)->IDnum("7"); // given another song's number in place
    libraryMan::findDuplicateIDs();
    EXPECT_EQ(status(), "Found 2 songs with duplicate id numbers, view debug.log file.");
    EXPECT_TRUE(log().contains("Song 1 artist:A album: title:Song 1 ID:7\r\nSong 3 artist: album: title:T ID:7"));
    EXPECT_TRUE(log().contains("Song 3 artist: album: title:T ID:7\r\nSong 1 artist:A"));

    libraryMan::closeLibrary(false);
    libraryMan::findDuplicateIDs();
    EXPECT_EQ(status(), "Found 0 songs with duplicate id numbers, what a relief!");
}

}
