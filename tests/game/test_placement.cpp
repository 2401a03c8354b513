/*
 * Checks where the game accepts a splotch and what a placement costs, using the GameTest fixture's
 * game g. Dots for a scene are set up with appendDot at stored coordinates. The placement rules
 * are exercised through addDot, which takes a point that sits 120 past the stored position, so
 * tests add 120 to aim at a stored dot. The cases cover the legal area, nearness to the player's
 * own splotches, attacks on foreign ones, removal and renumbering, board shares, energy bounds,
 * and input by mouse and Ctrl.
 */
#include "gametest.h"

using namespace quorrick;

TEST_F(GameTest, LegalAreaEdges)
{
    // The legal area is inclusive, 150 to 6300 in X and 150 to 4000 in Y on the given point; a
    // tenth past any edge is refused.
    struct { float x, y; bool placed; } cases[] = {
        {150, 2000, true},   {6300, 2000, true},   {3000, 150, true},  {3000, 4000, true},
        {149.9f, 2000, false}, {6300.1f, 2000, false}, {3000, 149.9f, false}, {3000, 4000.1f, false},
    };
    for (const auto& c : cases) {
        g.clearDots();
        g.addDot(c.x, c.y, 1, dot::normal, false);
        EXPECT_EQ(g.dotCount(), c.placed ? 1 : 0) << c.x << "," << c.y;
        if (c.placed) {
            // The stored position is the given point less 120, so 150 is stored as 30.
            EXPECT_EQ(g.getDot(1)->X, c.x - 120);
            EXPECT_EQ(g.getDot(1)->Y, c.y - 120);
        }
    }
}

TEST_F(GameTest, FirstSplotchGoesAnywhereAndAttacksNothing)
{
    g.appendDot(1, 1000, 1000, dot::normal);
    // Colour 0 has no splotches yet, so it may land beside colour 1's dot without attacking it;
    // the placement still spends one of the 100 energy.
    g.addDot(1120 + 10, 1120, 0, dot::normal, false);
    ASSERT_EQ(g.dotCount(), 2);
    EXPECT_EQ(g.getDot(2)->colour, 0);
    EXPECT_EQ(g.energy, 99);
}

TEST_F(GameTest, NearnessIsASquareOf400)
{
    // Offsets are between stored positions: up to 400 on each axis counts as near, while 401 on
    // either axis does not.
    struct { float dx, dy; bool placed; } cases[] = {
        {400, 400, true}, {-400, 400, true}, {401, 0, false}, {0, -401, false},
    };
    for (const auto& c : cases) {
        g.clearDots();
        g.appendDot(2, 2000, 2000, dot::normal);
        // Adding 120 cancels the placement offset, so the new dot's stored position lies exactly
        // dx,dy from the old one.
        g.addDot(2000 + c.dx + 120, 2000 + c.dy + 120, 2, dot::normal, false);
        EXPECT_EQ(g.dotCount(), c.placed ? 2 : 1) << c.dx << "," << c.dy;
    }
}

TEST_F(GameTest, FirstSplotchWithin100InListOrderDecides)
{
    // Foreign first: attacked, nothing placed, the player pays for the attack.
    g.appendDot(1, 2050, 2000, dot::normal);
    // Both splotches lie within 100 of the point; the one earlier in the list decides. Here the
    // colour-1 dot is attacked and removed, leaving the own dot as number 1.
    g.appendDot(0, 2000, 2050, dot::normal);
    g.addDot(2000 + 120, 2000 + 120, 0, dot::normal, false);
    EXPECT_EQ(g.dotCount(), 1);
    EXPECT_EQ(g.getDot(1)->colour, 0);
    EXPECT_EQ(g.energy, 99);
    expectNumbered();

    // Own first: refused.
    g.clearDots();
    // Energy is reset so that the refusal can be seen to cost nothing.
    g.energy = 100;
    g.appendDot(0, 2000, 2050, dot::normal);
    g.appendDot(1, 2050, 2000, dot::normal);
    g.addDot(2000 + 120, 2000 + 120, 0, dot::normal, false);
    EXPECT_EQ(g.dotCount(), 2);
    EXPECT_EQ(g.energy, 100);
}

TEST_F(GameTest, AttackOnCleansingSplotchCostsEnergyAndPlacesNothing)
{
    // The own dot 300 away makes the spot near enough. The cleansing dot within 100 is attacked
    // but stays, and the attack still costs 1 energy.
    g.appendDot(0, 2300, 2000, dot::normal);
    g.appendDot(3, 2000, 2000, dot::cleansing);
    g.energy = 50;
    g.addDot(2000 + 120, 2000 + 120, 0, dot::normal, false);
    EXPECT_EQ(g.dotCount(), 2);
    EXPECT_EQ(g.getDot(2)->dotType, dot::cleansing);
    EXPECT_EQ(g.energy, 49);
}

TEST_F(GameTest, KillDotClosesTheList)
{
    for (int i = 0; i < 4; ++i)
        g.appendDot(i, 500 + 1000 * i, 500, dot::normal);
    // Removing dot 2 (colour 1) shifts dot 3 into slot 2 and drops colour 1's count to 0.
    g.killDot(2);
    ASSERT_EQ(g.dotCount(), 3);
    EXPECT_EQ(g.getDot(2)->colour, 2);
    expectNumbered();
    EXPECT_EQ(g.count(1), 0);
    EXPECT_EQ(g.count(3), 1);
    // Indexes 0 and 4 lie outside 1..3, so they remove nothing.
    g.killDot(0);
    g.killDot(4);
    EXPECT_EQ(g.dotCount(), 3);
}

TEST_F(GameTest, Shares)
{
    // Shares are computed by redrawBoard; an empty board gives 0 for every colour.
    g.redrawBoard();
    for (int c = 0; c < game::colours; ++c)
        EXPECT_EQ(g.share(c), 0);
    g.appendDot(4, 500, 500, dot::normal);
    g.redrawBoard();
    EXPECT_EQ(g.share(4), 100);
    g.appendDot(1, 900, 500, dot::normal);
    g.appendDot(1, 1300, 500, dot::normal);
    g.redrawBoard();
    // Shares are whole percentages cut down: 1 of 3 gives 33, and 2 of 3 gives 66.
    EXPECT_EQ(g.share(4), 33);
    EXPECT_EQ(g.share(1), 66);
}

TEST_F(GameTest, EnergyStaysWithin0And100)
{
    g.energy = 0;
    g.spendEnergy();
    EXPECT_EQ(g.energy, 0);
    g.energy = 100;
    // Ctrl counts as a held button; releasing it clears both flags, and energy stays at its cap of
    // 100.
    g.keyDown(game::ctrlKey);
    EXPECT_TRUE(g.buttonDown);
    g.keyUp(game::ctrlKey);
    EXPECT_FALSE(g.buttonDown);
    EXPECT_FALSE(g.ctrlHeld);
    EXPECT_EQ(g.energy, 100);

    // Held button: no regeneration; released: the clock gives energy back.
    g.level = 1;
    g.roundTime = 10;
    g.energy = 10;
    // A held middle button blocks regeneration on the next tick.
    g.mouseDown(game::middleButton, 3000, 3000);
    g.tick();
    EXPECT_EQ(g.energy, 10);
    g.mouseUp();
    g.tick();
    // At level 1, whose regeneration is 30, the tick after the release lifts energy from 10 to 41.
    EXPECT_EQ(g.energy, 41);
}

TEST_F(GameTest, DraggingNeedsEnergyClickingDoesNot)
{
    g.energy = 0;
    // A drag with no energy places nothing, while a click places for free.
    g.mouseMove(game::leftButton, 1000, 1000);
    EXPECT_EQ(g.dotCount(), 0);
    g.mouseDown(game::leftButton, 1000, 1000);
    EXPECT_EQ(g.dotCount(), 1);
    EXPECT_EQ(g.energy, 0);

    g.energy = 10;
    g.mouseMove(game::leftButton, 1300, 1000);
    EXPECT_EQ(g.dotCount(), 2);
    EXPECT_EQ(g.energy, 9);
    // Moves without a button place nothing, unless Ctrl is held.
    g.mouseMove(0, 1600, 1000);
    EXPECT_EQ(g.dotCount(), 2);
    g.ctrlHeld = true;
    // With Ctrl held, a move without buttons places a splotch as a drag does.
    g.mouseMove(0, 1600, 1000);
    EXPECT_EQ(g.dotCount(), 3);
}

TEST_F(GameTest, PointZeroUsesTheLastPoint)
{
    g.mouseDown(game::leftButton, 2000, 2000);
    g.mouseDown(game::leftButton, 0, 0);
    EXPECT_EQ(g.dotCount(), 1); // the same point again: refused
    // Ctrl down on its own places nothing.
    g.keyDown(game::ctrlKey);
    EXPECT_EQ(g.dotCount(), 1);
    g.mouseMove(0, 2300, 2000);
    // A move while Ctrl is held updates lastX and places at the new point.
    EXPECT_EQ(g.lastX, 2300);
    EXPECT_EQ(g.dotCount(), 2);
}

TEST_F(GameTest, PausedPlacementDoesNothingButTheClickRedraws)
{
    g.paused = true;
    g.mouseDown(game::leftButton, 2000, 2000);
    EXPECT_EQ(g.dotCount(), 0);
    EXPECT_EQ(g.energy, 100);
    // boardDrawings counts redraws: the paused click places nothing but still redraws once.
    EXPECT_EQ(boardDrawings, 1);
}
