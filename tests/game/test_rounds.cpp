#include "game/frmBuy.h"
#include "gametest.h"
#include <QTimer>

using namespace quorrick;

TEST_F(GameTest, RoundSettingsByLevel)
{
    struct { int level, seconds, moves, players, energy; } cases[] = {
        {1, 20, 1, 1, 30},  {2, 20, 1, 2, 30},  {4, 20, 1, 4, 30},   {5, 30, 2, 5, 20},
        {7, 30, 2, 5, 20},  {8, 40, 3, 5, 20},  {9, 40, 3, 5, 10},   {11, 50, 4, 5, 10},
        {13, 50, 4, 5, 5},  {14, 60, 5, 5, 5},  {17, 60, 6, 5, 1},   {30, 60, 10, 5, 1},
        {40, 60, 10, 5, 1},
    };
    for (const auto& c : cases) {
        g.level = c.level - 1;
        g.startRound();
        EXPECT_EQ(g.level, c.level);
        EXPECT_EQ(g.roundTime, c.seconds) << c.level;
        EXPECT_EQ(g.movesPerTick, c.moves) << c.level;
        EXPECT_EQ(g.computerPlayers, c.players) << c.level;
        EXPECT_EQ(game::regeneration(c.level), c.energy) << c.level;
    }
}

TEST_F(GameTest, RoundStartClearsTheBoard)
{
    g.appendDot(1, 1000, 1000, dot::normal);
    g.redrawBoard();
    g.energy = 3;
    g.ctrlHeld = true;
    g.startRound();
    EXPECT_EQ(g.dotCount(), 0);
    EXPECT_EQ(g.count(1), 0);
    EXPECT_EQ(g.energy, 100);
    EXPECT_FALSE(g.ctrlHeld);
    EXPECT_TRUE(g.tipText.startsWith("Tip:Place splotches")); // lowest roll: the first tip
    EXPECT_TRUE(g.tmrTick.isActive());
    EXPECT_TRUE(g.tmrAImove.isActive());
}

TEST_F(GameTest, ComputerTimerShortensOverTheFirstFourRounds)
{
    std::vector<int> intervals;
    for (int round = 0; round < 6; ++round) {
        g.level = 0; // the level falling changes nothing
        g.startRound();
        intervals.push_back(g.tmrAImove.interval());
    }
    EXPECT_EQ(intervals, (std::vector<int>{200, 150, 100, 50, 50, 50}));
}

TEST_F(GameTest, RoundClockCountsDownAndEndsTheRound)
{
    QStringList times;
    g.show = [&](game::part p) {
        if (p == game::part::time)
            times << QString::number(g.roundTime);
    };
    g.startRound();
    for (int i = 0; i < 20; ++i)
        g.tick();
    EXPECT_EQ(times.last(), "0");
    EXPECT_EQ(g.level, 1);
    g.tick();
    // An empty board: no question, and two levels up.
    EXPECT_EQ(times.size(), 20);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(g.level, 3);
    EXPECT_EQ(g.roundTime, 20);
}

TEST_F(GameTest, RoundEndPaysAndMovesTheLevel)
{
    struct { int player, computer; int change; bool question; } cases[] = {
        {3, 2, +1, true},  // the player leads
        {2, 2, +1, true},  // a tie goes to the player
        {2, 3, 0, true},   // a computer player leads
        {0, 3, +1, false}, // the player has nothing: no question
        {0, 0, +2, false}, // an empty board
    };
    for (const auto& c : cases) {
        g.clearDots();
        g.money = 0;
        g.level = 4;
        asked.clear();
        for (int i = 0; i < c.player; ++i)
            g.appendDot(0, 500 + 300 * i, 500, dot::normal);
        for (int i = 0; i < c.computer; ++i)
            g.appendDot(2, 500 + 300 * i, 2000, dot::normal);
        g.redrawBoard();
        g.endRound();
        EXPECT_EQ(g.level, 4 + c.change) << c.player << ":" << c.computer;
        EXPECT_EQ(g.money, c.player);
        if (c.question)
            EXPECT_EQ(asked, QStringList{"Quorrick: Round complete, you earned $" + QString::number(c.player)
                                         + "!  Go shopping?"});
        else
            EXPECT_TRUE(asked.isEmpty());
    }
}

TEST_F(GameTest, YesOpensTheShopWithBothTimersStopped)
{
    g.startRound();
    g.appendDot(0, 500, 500, dot::normal);
    g.redrawBoard();
    answer = mainModule::vbYes;
    bool shopped = false;
    g.openShop = [&] {
        EXPECT_FALSE(g.tmrTick.isActive());
        EXPECT_FALSE(g.tmrAImove.isActive());
        shopped = true;
    };
    g.endRound();
    EXPECT_TRUE(shopped);
    EXPECT_TRUE(g.tmrTick.isActive());
}

TEST_F(GameTest, Buying)
{
    EXPECT_EQ(frmBuy::price(1), 50);
    EXPECT_EQ(frmBuy::price(2), 100);
    EXPECT_EQ(frmBuy::price(3), 400);
    EXPECT_EQ(frmBuy::price(4), 750);
    EXPECT_EQ(frmBuy::price(5), 200);

    g.money = 399;
    EXPECT_FALSE(g.buySpecial(3, frmBuy::price(3)));
    EXPECT_EQ(g.money, 399);
    EXPECT_EQ(g.getSpecial(3), 0);

    g.money = 400;
    EXPECT_TRUE(g.buySpecial(3, frmBuy::price(3)));
    EXPECT_EQ(g.money, 0);
    EXPECT_EQ(g.getSpecial(3), 1);

    // A full stock takes no more money.
    for (int i = 0; i < 300; ++i)
        g.addSpecial(1);
    EXPECT_EQ(g.getSpecial(1), 255);
    g.money = 1000;
    EXPECT_FALSE(g.buySpecial(1, frmBuy::price(1)));
    EXPECT_EQ(g.money, 1000);
}

TEST_F(GameTest, ComputerMoves)
{
    // A colour without splotches starts anywhere, even on top of another colour.
    g.appendDot(0, 2880, 1880, dot::normal);
    script = {3000, 2000};
    g.aiMove(1);
    ASSERT_EQ(g.dotCount(), 2);
    EXPECT_EQ(g.getDot(2)->colour, 1);
    EXPECT_EQ(g.getDot(2)->X, 2880);
    EXPECT_EQ(g.getDot(1)->colour, 0);

    // From a splotch of its own: offset 200 to 499 either way, and the type by a roll.
    struct { int typeRoll, type; } types[] = {
        {1, dot::volatileDot}, {50, dot::volatileDot}, {51, dot::normal}, {100, dot::runny},
        {120, dot::runny}, {200, dot::cleansing}, {250, dot::cleansing}, {300, dot::infectious},
        {315, dot::infectious}, {316, dot::normal}, {10000, dot::normal},
    };
    for (const auto& t : types) {
        g.clearDots();
        g.appendDot(1, 3000, 2000, dot::normal);
        script = {1, 250, 50, 300, 51, t.typeRoll};
        g.aiMove(1);
        ASSERT_EQ(g.dotCount(), 2) << t.typeRoll;
        EXPECT_EQ(g.getDot(2)->X, 3000 - 250 - 120);
        EXPECT_EQ(g.getDot(2)->Y, 2000 + 300 - 120);
        EXPECT_EQ(g.getDot(2)->dotType, t.type) << t.typeRoll;
    }
}

TEST_F(GameTest, ComputerTimerMovesEachPlayerThenRedraws)
{
    g.level = 4;
    g.startRound();
    g.tmrTick.stop();
    g.tmrAImove.stop();
    const int before = boardDrawings;
    g.aiTick();
    EXPECT_EQ(boardDrawings, before + 1);
    // Five computer players, two moves each: every colour started somewhere.
    g.level = 4;
    g.startRound();
    g.tmrTick.stop();
    g.tmrAImove.stop();
    mainModule::setRoller({});
    mainModule::randomize(99);
    for (int i = 0; i < 3; ++i)
        g.aiTick();
    for (int c = 1; c <= 5; ++c)
        EXPECT_GT(g.count(c), 0) << c;
    EXPECT_EQ(g.count(0), 0);
}

// The computer's moves let the window answer between them: a round that ends meanwhile (its
// clock ran out) ends the pass, and the next round's board starts empty.
TEST_F(GameTest, AComputerPassStopsWhenItsRoundEndsMeanwhile)
{
    answer = mainModule::vbNo;
    g.level = 8; // three moves a player
    g.startRound();
    g.tmrTick.stop();
    g.tmrAImove.stop();
    int ended = 0;
    QTimer clock; // the round's last tick, during the first move's turn of the loop
    clock.setSingleShot(true);
    QObject::connect(&clock, &QTimer::timeout, [&] {
        ++ended;
        g.endRound();
        g.tmrTick.stop();
        g.tmrAImove.stop();
    });
    clock.start(0);
    g.aiTick();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(g.dotCount(), 0);
}
