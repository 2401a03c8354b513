/*
 * Tests the mood-set model in genreManager: creating, removing and renaming sets, how shares are
 * split and dragged, the mood filter, the library's mood list, the fill progress with its mood
 * swings, and the ring of genre dots with its probabilities. Sets are read and written by their
 * 1-based number, from 1 to moodSetCount(), which is how the helpers in the anonymous namespace
 * walk them. Most tests check the model through the same calls a window would make. One test draws
 * the main window and reads its pixels to check the fill bar and the status line together.
 */
#include "moodtest.h"
#include "core/mainModule.h"
#include <QApplication>
#include "mainwindow/frmMain.h"
#include "moods/genreManager.h"
#include "platform/ui.h"
#include "support/loopMeter.h"

using namespace genreManager;
using namespace dialogs;

namespace {
// Collects the name of every set in order, from 1 to moodSetCount(), so the whole column can be
// compared in one expectation.
QStringList setNames()
{
    QStringList out;
    for (int i = 1; i <= moodSetCount(); ++i)
        out << getMoodSet(i).name;
    return out;
}
// Walks the sets the same way as setNames(), collecting each set's percent share as an int.
QList<int> shares()
{
    QList<int> out;
    for (int i = 1; i <= moodSetCount(); ++i)
        out << getMoodSet(i).percent;
    return out;
}
// Only grows the list: createMoodSet() is called until the count is reached, and a count at or
// below the current one does nothing.
void makeSets(int count)
{
    while (moodSetCount() < count)
        createMoodSet();
}
// Writes shares straight into the sets without the drag logic, so sums other than 100, such as 95,
// 95, 10, can be staged the way a loaded file could leave them. Each value is narrowed to unsigned
// char, so it must lie in 0..255, and sets past percents.size() keep their share.
void setShares(const QList<int>& percents)
{
    makeSets(static_cast<int>(percents.size()));
    for (int i = 1; i <= percents.size(); ++i)
        getMoodSet(i).percent = static_cast<unsigned char>(percents[i - 1]);
}
}

class MoodSets : public MoodTest {};

// A fresh list holds one set at 100. Each new set splits 100 evenly by integer division: 100/3
// gives 33 and 100/7 gives 14. An eleventh create is refused with a message box and changes
// neither the count nor the current set.
TEST_F(MoodSets, EqualSharesAndTheTenSetLimit)
{
    EXPECT_EQ(setNames(), QStringList{"Set 1"});
    EXPECT_EQ(shares(), QList<int>{100});
    const std::pair<int, int> table[] = {{2, 50}, {3, 33}, {7, 14}, {10, 10}};
    for (auto [count, share] : table) {
        makeSets(count);
        EXPECT_EQ(shares(), QList<int>(count, share)) << count;
        EXPECT_EQ(getCurrentMoodSet(), count) << "a new set is made current";
    }
    // Selecting set 4 first shows that the refused create does not move the current set to the
    // end.
    selectMoodSet(4);
    expectMsgBox("I cannot have more than 10 mood sets.", vbOK);
    createMoodSet();
    EXPECT_EQ(moodSetCount(), 10);
    EXPECT_EQ(getCurrentMoodSet(), 4);
    EXPECT_EQ(getMoodSet(4).color, (std::array<unsigned char, 3>{150, 255, 200}));
    EXPECT_EQ(getMoodSet(5).color, (std::array<unsigned char, 3>{255, 255, 255}));
}

// After set 2 of three is removed, the remaining sets take numbers 1 and 2 but keep their names,
// and 100 is split again between them.
TEST_F(MoodSets, RemovingRenumbersAndTheLastSetIsReplaced)
{
    makeSets(3);
    uncreateMoodSet(2);
    EXPECT_EQ(setNames(), (QStringList{"Set 1", "Set 3"}));
    EXPECT_EQ(shares(), (QList<int>{50, 50}));
    EXPECT_EQ(getCurrentMoodSet(), 1);

    // There is no set 3 any more, so this removal changes nothing.
    uncreateMoodSet(3);
    EXPECT_EQ(moodSetCount(), 2);
    uncreateMoodSet(2);
    // Removing the only set does not leave the list empty: a fresh "Set 1" at 100 replaces it, and
    // the dot placed just before is no longer spawned.
    placeGenreDot(0, "Rock");
    uncreateMoodSet(1);
    EXPECT_EQ(setNames(), QStringList{"Set 1"});
    EXPECT_EQ(shares(), QList<int>{100});
    EXPECT_FALSE(getMoodSet(1).dots[0].spawned);
}

// In these cases a filter that starts with "0-", or is empty, matches any mood, including an empty
// one. Otherwise case is ignored but spaces are not, so " happy" fails.
TEST_F(MoodSets, MoodFilter)
{
    struct Case {
        QString filter, mood;
        bool matches;
    };
    const Case cases[] = {{"0-Any", "Sad", true},   {"0-whatever", "", true}, {"", "Happy", true},
                          {"Happy", "happy", true}, {"Happy", "HAPPY", true}, {"Happy", " happy", false},
                          {"Happy", "", false}};
    for (const Case& c : cases) {
        getMoodSet(1).emo = c.filter;
        EXPECT_EQ(moodMatches(c.mood), c.matches) << c.filter.toStdString() << " / " << c.mood.toStdString();
    }
    // An empty filter is stored as "0-Any".
    setMoodFilter("");
    EXPECT_EQ(getMoodSet(1).emo, "0-Any");
}

// Moods are trimmed and empty ones dropped. The first spelling of each mood, compared without
// regard to case, is kept in library order.
TEST_F(MoodSets, LibraryMoodsAreDistinctWithoutRegardToCase)
{
    openLibrary({"Rock|Happy|", "Rock| happy |", "Rock|HAPPY|", "Rock||", "Pop|Calm|"});
    listLibraryMoods();
    EXPECT_EQ(libraryMoods(), (QStringList{"Happy", "Calm"}));
}

// The moods of a large library are listed in one pass that lets the window answer every so
// often, each told apart as the case-insensitive compare of the list tells them apart.
TEST_F(MoodSets, LibraryMoodsOfALargeLibraryAreListedAsTheWindowAnswers)
{
    // The first 2000 songs cycle through these forms and the rest use 300 plain "Mood n" names, so
    // the listing has many duplicates to weed out.
    const QStringList forms = {"Happy", "hAPPY", "\u00DCbel", "\u00FCBEL", "Stra\u00DFe", "STRASSE", "strasse",
                               "\u03A3\u03BF\u03C6\u03CC\u03C2", "\u03C3\u03BF\u03C6\u03CC\u03C3",
                               "\u03A3\u039F\u03A6\u038C\u03A3", "\U00010400x", "\U00010428X", "\u0130", "i",
                               "\u212A", "k", "K", "\uFB00", "ff", "Calm", " calm "};
    constexpr int kSongs = 5000;
    QStringList songs;
    QStringList moods;
    for (int i = 0; i < kSongs; ++i) {
        const QString mood = i < 2000 ? forms[i % forms.size()] : "Mood " + QString::number(i % 300);
        songs << "Rock|" + mood + "|";
        // The expected list follows Qt's own case-insensitive QStringList::contains on trimmed,
        // non-empty moods, so the test agrees with that compare rather than with a fixed answer.
        const QString trimmed = mood.trimmed();
        if (!trimmed.isEmpty() && !moods.contains(trimmed, Qt::CaseInsensitive))
            moods << trimmed;
    }
    openLibrary(songs);
    SlowTurns slow(1000);
    listLibraryMoods();
    // 5000/1024 is 4 in integer division, and the last song adds one more turn, so five turns are
    // expected.
    EXPECT_EQ(libraryMoods(), moods);
    // The loop turned at every 1,024th song and the last, not after every song.
    EXPECT_EQ(slow.turns(), kSongs / 1024 + 1);
}

// At 10 of 20 the fill is half done, so the yellow bar should cover the first half of the grey
// track. The status text, repeated 8 times, is long enough to cross both halves.
TEST_F(MoodSets, TheFillProgressBarAndTheStatusLineCanBothBeSeen)
{
    frmMain* m = frmMain::get();
    m->show();
    startFill(20);
    addToFill(10);
    checkFillProgress(); // half way
    ASSERT_EQ(fillPercent(), 50);
    mainModule::setStatus(QString("Picking songs at random ").repeated(8), false);
    QApplication::processEvents();
    const QImage shot = m->grab().toImage();
    const QRect track(m->lbStatusBkg2->mapTo(m, QPoint(0, 0)), m->lbStatusBkg2->size());
    const int barEnd = track.left() + ui::width(m->lbStatusProgerss) / 15;
    // The probes sit 10 px inside each end of the bar, so a bar 20 px wide or narrower would make
    // them overlap.
    ASSERT_GT(barEnd - track.left(), 20);
    // Above and below the text line: the yellow bar over the first half, the grey track after it.
    for (const int y : {track.top() + 2, track.bottom() - 2}) {
        EXPECT_EQ(QColor(shot.pixel(track.left() + 10, y)), QColor(0xFF, 0xFF, 0x80));
        EXPECT_EQ(QColor(shot.pixel(barEnd - 10, y)), QColor(0xFF, 0xFF, 0x80));
        EXPECT_EQ(QColor(shot.pixel(barEnd + 10, y)), QColor(0xC0, 0xC0, 0xC0));
    }
    // The status text is drawn over both.
    auto darkPixels = [&](int from, int to) {
        int n = 0;
        for (int y = track.top() + 3; y < track.bottom() - 2; ++y)
            for (int x = from; x < to; ++x)
                n += qGray(shot.pixel(x, y)) < 96;
        return n;
    };
    // Both halves must hold more than 20 pixels darker than grey level 96, which proves the text
    // is drawn over the bar as well as over the track.
    EXPECT_GT(darkPixels(track.left() + 2, barEnd - 2), 20) << "the text is hidden under the bar";
    EXPECT_GT(darkPixels(barEnd + 2, track.right() - 2), 20);
    hideFillProgress();
}

// Two sets share 50 each and the target is 20 songs. At 10 songs the fill is exactly 50 %, which
// is not past set 1's share, while 11 songs give 55 % and swing to set 2. A swing writes a status
// with the set's name and a log line with its number too.
TEST_F(MoodSets, FillSwingsOncePastTheSharesOfTheSetsSoFar)
{
    createMoodSet();
    getMoodSet(2).name = "Calm";
    logEverything();
    startFill(20);
    EXPECT_EQ(getCurrentMoodSet(), 1);
    EXPECT_TRUE(debugLog().contains("The fill will be done at: 20"));
    EXPECT_EQ(status(), "Starting fill with mood set: Set 1");

    addToFill(10);
    EXPECT_FALSE(checkFillProgress()); // 50 % is not past 50
    addToFill(1);
    EXPECT_TRUE(checkFillProgress());
    EXPECT_EQ(getCurrentMoodSet(), 2);
    EXPECT_EQ(status(), "Mood Swing!!! - Calm");
    EXPECT_TRUE(debugLog().contains("Mood Swing!!! - (2) Calm"));
    EXPECT_FALSE(checkFillProgress()) << "the last set cannot swing";

    frmMain* m = frmMain::get();
    // 111 songs against a target of 20 still report 100 %, and the bar then fills the whole track.
    addToFill(100);
    checkFillProgress();
    EXPECT_EQ(fillPercent(), 100);
    EXPECT_EQ(ui::width(m->lbStatusProgerss), ui::width(m->lbStatusBkg2));
    EXPECT_FALSE(m->lbStatusBkg2->isHidden());
    hideFillProgress();
    EXPECT_TRUE(m->lbStatusBkg2->isHidden());
    EXPECT_TRUE(m->lbStatusProgerss->isHidden());

    // A fill with nothing to reach never divides by it and never swings.
    startFill(0);
    addToFill(5);
    EXPECT_EQ(fillPercent(), 0);
    EXPECT_FALSE(checkFillProgress());
}

// With two sets, the first call moves on to set 2. The second call finds no further set and sets
// the main window's abortRandomSelection flag.
TEST_F(MoodSets, NoFurtherSetAsksTheFillToStop)
{
    createMoodSet();
    startFill(10);
    nextMoodSetOrAbort();
    EXPECT_EQ(getCurrentMoodSet(), 2);
    EXPECT_FALSE(frmMain::get()->abortRandomSelection);
    nextMoodSetOrAbort();
    EXPECT_TRUE(frmMain::get()->abortRandomSelection);
}

// ---- The ring

TEST_F(MoodSets, ProbabilityFallsWithTheDistanceFromTheCentre)
{
    // These cases expect 100 at (2568, 2568), 99 up to 28 away, 98 at 29, 50 at 1400 and 0 at
    // 2800. Points far outside, such as (0, 0), also give 0.
    struct Case {
        float x, y;
        int probability;
    };
    const Case cases[] = {{2568, 2568, 100}, {2569, 2568, 99}, {2568 + 28, 2568, 99}, {2568 + 29, 2568, 98},
                          {2568 + 1400, 2568, 50}, {2568 + 2800, 2568, 0}, {0, 0, 0}, {5000, 5000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(probabilityAt(c.x, c.y), c.probability) << c.x << "," << c.y;
    // Each of dots 0..6 is placed at its own start, dotStartX(n), where its probability is 0.
    for (int n = 0; n <= 6; ++n) {
        placeGenreDot(n, "Rock");
        EXPECT_EQ(getDotProbability(n), 0) << "a new dot starts outside the ring";
        EXPECT_EQ(getMoodSet(1).dots[static_cast<size_t>(n)].x, dotStartX(n));
    }
}

TEST_F(MoodSets, DraggingAndHittingDots)
{
    EXPECT_EQ(dotAtPoint(10, 10), -1) << "unplaced dots lie at (0, 0) but are not hit";
    placeGenreDot(2, "Jazz");
    // The position stored differs from the point given: the test expects (2800, 2800) to give x
    // 2567 and (0, 0) to give -233, -233. Points outside the ring, such as x -1 or y 5716, are
    // ignored, and moving a dot that is not placed does not spawn it.
    moveGenreDot(2, 2800, 2800);
    EXPECT_EQ(getMoodSet(1).dots[2].x, 2567);
    EXPECT_EQ(getDotProbability(2), 99);
    moveGenreDot(2, 0, 0);
    EXPECT_EQ(getMoodSet(1).dots[2].x, -233);
    EXPECT_EQ(getMoodSet(1).dots[2].y, -233);
    moveGenreDot(2, -1, 100);
    moveGenreDot(2, 100, 5716);
    EXPECT_EQ(getMoodSet(1).dots[2].x, -233) << "points outside the ring move nothing";
    moveGenreDot(3, 1000, 1000);
    EXPECT_FALSE(getMoodSet(1).dots[3].spawned);

    // Dots 0 and 1 overlap at (1300, 1300), and (1465, 1465) still counts as inside dot 0.
    putDot(0, "Rock", 1000, 1000);
    putDot(1, "Pop", 1200, 1200);
    EXPECT_EQ(dotAtPoint(1300, 1300), 0) << "the lower dot number wins";
    EXPECT_EQ(dotAtPoint(1465, 1465), 0) << "edges included";
    EXPECT_EQ(dotAtPoint(1600, 1600), 1);

    // Choosing another genre for a placed dot sends it back to its start. Clearing the dot empties
    // its genre and unspawns it.
    placeGenreDot(0, "Blues");
    EXPECT_EQ(getMoodSet(1).dots[0].x, dotStartX(0)) << "a new genre sends the dot back";
    clearGenreDot(0);
    EXPECT_EQ(getMoodSet(1).dots[0].genre, "");
    EXPECT_FALSE(getMoodSet(1).dots[0].spawned);
}

TEST_F(MoodSets, BadDotNumberIsLogged)
{
    // Dot 7 is one past the dots 0..6 used above. The call only logs the error.
    calculateProbability(7);
    EXPECT_TRUE(debugLog().contains("Error in genreManager.calculateProbability() : gNodeNum 7 is out of bounds."));
}

// ---- The set column

TEST_F(MoodSets, DraggingAShareRebalancesTheSetsBelow)
{
    // With three sets, set 1's block ends at 2805. Dragging that edge down to 3105 gives set 1 a
    // share of 36, and set 2 drops to 31 so that the three still add up to 100.
    makeSets(3);
    EXPECT_EQ(moodSetBlockTop(1) + moodSetBlockHeight(1), 2805);
    dragMoodSetPercent(1, 3105);
    EXPECT_EQ(shares(), (QList<int>{36, 31, 33}));

    // Drags that would raise set 1 past the room the sets below can give are refused, and every
    // share stays as it was.
    setShares({40, 20, 20, 20});
    dragMoodSetPercent(1, float(moodSetBlockTop(2)) * 2); // would raise set 1 to 80
    EXPECT_EQ(shares(), (QList<int>{40, 20, 20, 20}));

    setShares({70, 10, 10, 10});
    dragMoodSetPercent(1, float(moodSetBlockTop(2)) * 1.1f);
    EXPECT_EQ(shares(), (QList<int>{70, 10, 10, 10}));

    dragMoodSetPercent(4, 100);
    EXPECT_EQ(shares(), (QList<int>{70, 10, 10, 10})) << "the last set's edge is the column's end";

    // Dragging set 2 far up would shrink it below 10, and the drag must keep it at 10 or more.
    setShares({30, 40, 30, 0});
    dragMoodSetPercent(2, 900); // far up: set 2 would fall under 10
    EXPECT_GE(getMoodSet(2).percent, 10);
}

TEST_F(MoodSets, SharesFromAFileThatCannotAddUpStopTheDrag)
{
    // These shares add up to 200. The drag must stop without touching set 1 and must keep set 2 at
    // 10 or more.
    setShares({95, 95, 10});
    dragMoodSetPercent(2, float(moodSetBlockTop(3)) + 300);
    EXPECT_EQ(getMoodSet(1).percent, 95);
    EXPECT_GE(getMoodSet(2).percent, 10);
}

TEST_F(MoodSets, RenamingShowsAStatusOnlyForAChange)
{
    // Renaming a set to the same name shows no status, but a change of case counts as a change.
    // Renaming a set that does not exist leaves set 1 alone.
    renameMoodSet(1, "Set 1");
    EXPECT_NE(status(), "Mood set 1 renamed to 'Set 1'");
    renameMoodSet(1, "set 1");
    EXPECT_EQ(status(), "Mood set 1 renamed to 'set 1'");
    renameMoodSet(2, "nothing");
    EXPECT_EQ(getMoodSet(1).name, "set 1");
}
