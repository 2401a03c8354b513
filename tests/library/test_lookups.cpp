#include "libtest.h"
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
