/*
 * Tests random song picks and the record of recently chosen songs. RandomPick reseeds the random
 * generator in SetUp, then each test opens a small library, places genre dots and rebuilds the
 * candidate lists before drawing, so the lists match the current dots and filters. Recents writes
 * a recents.xml of mixes, sets the two percentage fields and loads it, then checks each mix's
 * percentage, the scores derived from them and what a save keeps.
 */
#include "moodtest.h"
#include "core/frmSettings.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "moods/genreManager.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QSet>

using namespace genreManager;

class RandomPick : public MoodTest {
protected:
    void SetUp() override
    {
        MoodTest::SetUp();
        // A fixed seed makes every run draw the same sequence, so the sets of picks asserted below
        // repeat.
        rt::randomize(7);
    }
    // Numbers of the songs of n picks with the mood ring.
    static QList<int> pick(int n)
    {
        QList<int> out;
        for (int i = 0; i < n; ++i)
            out << libraryMan::getRandomSong(true)->getNum();
        return out;
    }
};

TEST_F(RandomPick, EmptyLibraryAndOneSong)
{
    // With no library loaded, the pick is a song numbered -1 and the status line says why.
    EXPECT_EQ(libraryMan::getRandomSong(false)->getNum(), -1);
    EXPECT_EQ(status(), "You must load your library before you can choose random songs from it");
    openLibrary({"Rock||"});
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(libraryMan::getRandomSong(false), libraryMan::songAt(1)) << "the library's own object";
}

TEST_F(RandomPick, CandidateListsFollowGenreMoodAndOffline)
{
    openLibrary({"Rock|Happy|", "ROCK|happy|offline", "Rock and Roll|Happy|", "Hard Rock|Happy|", "rock|Sad|", "Pop|Happy|"});
    placeGenreDot(0, "Rock");
    placeGenreDot(1, "1-(All)");
    libraryMan::buildRandomLists();
    // Dot 0 on "Rock" takes songs 1, 2 and 5: the genre matches without case, but "Rock and Roll"
    // and "Hard Rock" do not match. The "1-(All)" dot takes all six, and the unplaced dot 2 gets
    // none.
    EXPECT_EQ(libraryMan::randomList(0), (QVector<int>{1, 2, 5}));
    EXPECT_EQ(libraryMan::randomList(1), (QVector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(libraryMan::randomList(2).isEmpty());

    setMoodFilter("happy");
    frmSettings::get()->chkIgnoreOffline->setChecked(true);
    libraryMan::buildRandomLists();
    // The "happy" filter drops song 5 (Sad), and ignoring offline songs drops song 2, leaving 1
    // for dot 0 and 1, 3, 4, 6 for dot 1.
    EXPECT_EQ(libraryMan::randomList(0), (QVector<int>{1}));
    EXPECT_EQ(libraryMan::randomList(1), (QVector<int>{1, 3, 4, 6}));
}

TEST_F(RandomPick, PicksComeFromTheAcceptedDotsList)
{
    openLibrary({"Rock||", "Jazz||", "Pop||", "Jazz||"});
    putDot(6, "Jazz", 2568, 2568); // probability 100
    startFill(10);
    libraryMan::buildRandomLists();
    // Only the Jazz songs, 2 and 4, can come from the dot on "Jazz".
    for (int n : pick(30))
        EXPECT_TRUE(n == 2 || n == 4) << n;

    putDot(6, "1-(All)", 2568, 2568);
    libraryMan::buildRandomLists();
    const QList<int> picks = pick(200);
    EXPECT_EQ(QSet<int>(picks.begin(), picks.end()), (QSet<int>{1, 2, 3, 4})) << "every song can come up";
}

TEST_F(RandomPick, DotsThatNeverAcceptStillGiveTheirSongs)
{
    openLibrary({"Rock||", "Jazz||"});
    placeGenreDot(3, "Rock"); // probability 0
    libraryMan::buildRandomLists();
    // Although this dot never accepts, a draw still ends with its song 1 or with a blank.
    for (int n : pick(20))
        EXPECT_TRUE(n == 1 || n == 0) << "a song of the last drawn dot, or a blank";
}

TEST_F(RandomPick, BlankPicksMoveToTheNextSetThenStopTheFill)
{
    openLibrary({"Rock||"});
    createMoodSet(); // two empty sets
    startFill(10);
    libraryMan::buildRandomLists();
    // Both sets are empty, so every pick is blank: 31 blanks stay on set 1, and the 32nd moves to
    // set 2 and restarts the count at 1.
    EXPECT_EQ(pick(31), QList<int>(31, 0));
    EXPECT_EQ(libraryMan::blankPickCount(), 31);
    EXPECT_EQ(getCurrentMoodSet(), 1);
    pick(1);
    EXPECT_EQ(getCurrentMoodSet(), 2) << "the 32nd pick swings first";
    EXPECT_EQ(libraryMan::blankPickCount(), 1);
    pick(30);
    EXPECT_FALSE(frmMain::get()->abortRandomSelection);
    // Another 31 blanks on the last set stop the fill through abortRandomSelection.
    pick(1);
    EXPECT_TRUE(frmMain::get()->abortRandomSelection);

    for (int i = 0; i < 40; ++i)
        libraryMan::getRandomSong(false);
    EXPECT_EQ(libraryMan::blankPickCount(), 1) << "plain picks are never blank";
}

TEST_F(RandomPick, ListedSongsSkipOfflineOnes)
{
    openLibrary({"Rock||offline", "Rock||", "Rock||offline"});
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(libraryMan::getRandomListedSong()->getNum(), 2);
    libraryMan::applyFilter("all", "Song 101");
    ASSERT_TRUE(libraryMan::viewInUse());
    EXPECT_EQ(libraryMan::getRandomListedSong()->getNum(), 0) << "a view of offline songs only";
}

// ---- Recently chosen songs

class Recents : public MoodTest {
protected:
    void writeMixes(const QList<QStringList>& mixes)
    {
        QByteArray b;
        int day = 1;
        for (const QStringList& ids : mixes) {
            // Each mix is dated one day after the one before, so later entries are newer, with
            // CRLF line ends.
            b += "<mix>\r\n date:2026010" + QByteArray::number(day++) + "\r\n time:10:00:00\r\n <songIDs>\r\n";
            for (const QString& id : ids)
                b += "  " + id.toUtf8() + "\r\n";
            b += " </songIDs>\r\n</mix>\r\n";
        }
        writeFile(home() + "/recents.xml", b);
    }
    static void setPercents(const QString& p, const QString& d)
    {
        frmSettings::get()->txtRecentProb->setText(p);
        frmSettings::get()->txtRecentProbDec->setText(d);
    }
    static QList<int> percentages()
    {
        QList<int> out;
        // Mixes are numbered from 1.
        for (int i = 1; i <= libraryMan::mixCount(); ++i)
            out << libraryMan::getMix(i).percentage;
        return out;
    }
};

TEST_F(Recents, OlderMixesTakeLessAndTheOldestScores)
{
    writeMixes({{"111", "222"}, {"333"}, {"111", "444"}});
    setPercents("50%", "10%");
    libraryMan::loadRecents();
    // The newest mix takes 50, and each older one takes 10 less. Song "111" is in the mixes at 30
    // and 50 and scores 30.
    EXPECT_EQ(percentages(), (QList<int>{30, 40, 50}));
    EXPECT_EQ(libraryMan::getRecentScore("111"), 30);
    EXPECT_EQ(libraryMan::getRecentScore(" 444 "), 50);
    EXPECT_EQ(libraryMan::getRecentScore("999"), 0);
    libraryMan::addToCurrentMix("999");
    EXPECT_EQ(libraryMan::getRecentScore("999"), 0) << "this run's songs do not count yet";
}

TEST_F(Recents, MixesAtZeroLeaveTheFile)
{
    writeMixes({{"1"}, {"2"}, {"3"}, {"4"}, {"5"}});
    setPercents("30%", "10%");
    fixClock(QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)));
    libraryMan::loadRecents();
    // Counting down by 10 from 30, the two oldest mixes reach 0.
    EXPECT_EQ(percentages(), (QList<int>{0, 0, 10, 20, 30}));
    libraryMan::addToCurrentMix("77");
    libraryMan::addToCurrentMix("77");
    libraryMan::saveRecents();
    const QStringList file = textfile::splitLines(textfile::decode(readFile(home() + "/recents.xml")));
    // On save, the two mixes at 0 are dropped, and the current mix is appended with the fixed
    // clock's date and time, with its duplicate IDs kept.
    EXPECT_EQ(file.count("<mix>"), 4);
    EXPECT_FALSE(file.contains("  1"));
    EXPECT_FALSE(file.contains("  2"));
    EXPECT_EQ(file.mid(file.size() - 8), (QStringList{"<mix>", " date:20260304", " time:10:20:30", " <songIDs>", "  77",
                                                      "  77", " </songIDs>", "</mix>"}));
}

TEST_F(Recents, LargeAndMissingSettings)
{
    QList<QStringList> mixes;
    for (int i = 0; i < 8; ++i)
        mixes << QStringList{"1"};
    writeMixes(mixes);
    setPercents("300%", "10%");
    libraryMan::loadRecents();
    EXPECT_EQ(percentages(), (QList<int>{230, 240, 250, 0, 0, 0, 0, 0}));
    // A percentage that is not a number gives every mix 0.
    setPercents("abc", "10%");
    libraryMan::loadRecents();
    EXPECT_EQ(percentages(), QList<int>(8, 0));
}

TEST_F(Recents, ReaderKeepsNumericIDsAndOnlyLowerCaseKeys)
{
    // Tags are matched without regard to case, but key lines only in lower case, so "Date:" is
    // ignored. The last "date:" line wins. IDs are trimmed, "abc1" is dropped, and repeated IDs
    // stay.
    const std::vector<libraryMan::mix> mixes = libraryMan::readRecentsLines(
        {"<MIX>", " Date:19990101", " time:9:00", " <songIDs>", "  12345", "   12345  ", "abc1", "date:20000101",
         " </songIDs>", "date:20010101", "</mix>"});
    ASSERT_EQ(mixes.size(), 1u);
    EXPECT_EQ(mixes[0].date, "20010101");
    EXPECT_EQ(mixes[0].time, "9:00");
    EXPECT_EQ(mixes[0].songIDs, (QStringList{"12345", "12345"}));
}
