#include "gametest.h"

using namespace quorrick;

TEST_F(GameTest, RunnySplotchRoamsAndConverts)
{
    dot* runny = g.appendDot(1, 6250, 2000, dot::runny);
    dot* other = g.appendDot(2, 6200, 2000, dot::normal);
    // A step past the right limit: it stays and converts nothing.
    script = {100, 100, 50, 100};
    EXPECT_FALSE(runny->doSpecial(false));
    EXPECT_EQ(runny->X, 6250);
    EXPECT_EQ(runny->Y, 2000);
    EXPECT_EQ(other->colour, 2);

    // A step left onto the other splotch: it takes the colour and, on a low roll, runs too.
    dot* far = g.appendDot(3, 3000, 3000, dot::normal);
    script = {60, 1, 1, 100, /* conversion roll */ 10};
    runny->doSpecial(false);
    EXPECT_EQ(runny->X, 6190);
    EXPECT_EQ(runny->Y, 2001);
    EXPECT_EQ(other->colour, 1);
    EXPECT_EQ(other->dotType, dot::runny);
    EXPECT_EQ(far->colour, 3);
    // An attack removes it.
    EXPECT_TRUE(runny->doSpecial(true));
}

TEST_F(GameTest, CleansingAndInfection)
{
    // Two cleansing splotches within 200: the first turns the second normal.
    dot* clean1 = g.appendDot(1, 1000, 1000, dot::cleansing);
    dot* clean2 = g.appendDot(2, 1150, 1000, dot::cleansing);
    // An infectious splotch never converts a cleansing one, and is turned cleansing by it.
    dot* sick = g.appendDot(3, 3000, 3000, dot::infectious);
    dot* guard = g.appendDot(4, 3100, 3000, dot::cleansing);
    // Exactly 200 away on one axis is out of reach.
    dot* edge = g.appendDot(5, 3000, 3200, dot::normal);
    g.roundTime = 10;
    g.tick();
    EXPECT_EQ(clean1->dotType, dot::cleansing);
    EXPECT_EQ(clean2->dotType, dot::normal);
    EXPECT_EQ(clean2->colour, 2);
    EXPECT_EQ(guard->colour, 4);
    EXPECT_EQ(guard->dotType, dot::cleansing);
    EXPECT_EQ(sick->colour, 3);
    EXPECT_EQ(sick->dotType, dot::cleansing);
    EXPECT_EQ(edge->colour, 5);
    // A cleansing splotch survives an attack; others are removed.
    EXPECT_FALSE(clean1->doSpecial(true));
    EXPECT_TRUE(clean2->doSpecial(true));
}

TEST_F(GameTest, InfectionSpreadsInTheSameTick)
{
    g.appendDot(1, 1000, 1000, dot::infectious);
    dot* b = g.appendDot(2, 1150, 1000, dot::normal);
    dot* c = g.appendDot(3, 1300, 1000, dot::normal);
    dot* guard = g.appendDot(3, 1450, 1000, dot::cleansing);
    g.roundTime = 10;
    g.tick();
    EXPECT_EQ(b->colour, 1);
    EXPECT_EQ(b->dotType, dot::infectious);
    // Infected by b in the same tick, then turned cleansing by the guard later in the list.
    EXPECT_EQ(c->colour, 1);
    EXPECT_EQ(c->dotType, dot::cleansing);
    EXPECT_EQ(guard->colour, 3);
}

TEST_F(GameTest, SelectionWraps)
{
    struct { int set, selected; } cases[] = {{0, 0}, {5, 5}, {6, 0}, {-1, 5}, {3, 3}};
    for (const auto& c : cases) {
        g.setNextSpecial(c.set);
        EXPECT_EQ(g.nextSpecial(), c.selected) << c.set;
    }
}

TEST_F(GameTest, RightClickUsesTheSelectedSpecial)
{
    // Nothing selected or none in stock: a normal splotch.
    g.mouseDown(game::rightButton, 1000, 1000);
    EXPECT_EQ(g.getDot(1)->dotType, dot::normal);
    g.setNextSpecial(2);
    g.mouseDown(game::rightButton, 1300, 1000);
    EXPECT_EQ(g.getDot(2)->dotType, dot::normal);

    g.addSpecial(2);
    g.addSpecial(5);
    // An attack uses no special.
    g.appendDot(1, 1480, 880, dot::normal);
    g.mouseDown(game::rightButton, 1600, 1000);
    EXPECT_EQ(g.getSpecial(2), 1);
    g.mouseDown(game::rightButton, 1000, 1300);
    EXPECT_EQ(g.getDot(g.dotCount())->dotType, dot::runny);
    EXPECT_EQ(g.getSpecial(2), 0);

    // The refill: a normal splotch, and the energy full less the placement's cost.
    g.energy = 20;
    g.setNextSpecial(5);
    g.mouseDown(game::rightButton, 1300, 1300);
    EXPECT_EQ(g.getDot(g.dotCount())->dotType, dot::normal);
    EXPECT_EQ(g.energy, 99);
    EXPECT_EQ(g.getSpecial(5), 0);
}

TEST_F(GameTest, VolatileSplotchExplodesWhenAttacked)
{
    g.appendDot(0, 1300, 1000, dot::normal);
    g.appendDot(1, 1000, 1000, dot::volatileDot);
    // 50 new splotches; the first lands up and left of the volatile one, the rest
    // (lowest rolls) on the same spot and are refused.
    script = {50, 1, 1, 1, 1};
    g.addDot(1000 + 120 + 50, 1000 + 120, 0, dot::normal, false);
    EXPECT_EQ(rollsOf(50, 349), 1);
    ASSERT_EQ(g.dotCount(), 2);
    EXPECT_EQ(g.getDot(1)->colour, 0);
    EXPECT_EQ(g.getDot(2)->colour, 1);
    EXPECT_EQ(g.getDot(2)->X, 879);
    EXPECT_EQ(g.getDot(2)->Y, 879);
    EXPECT_EQ(g.energy, 99);
    expectNumbered();
}

TEST_F(GameTest, ChainedExplosionsEachHappenOnce)
{
    g.appendDot(0, 1300, 1000, dot::normal);
    dot* a = g.appendDot(1, 1000, 1000, dot::volatileDot);
    g.appendDot(2, 1000, 1200, dot::volatileDot);
    // a's first splotch lands on b and attacks it; b's first lands on a and attacks it
    // while a is still exploding.
    script = {50, 120, 100, 320, 100,
              50, 120, 100, 80, 1};
    g.addDot(1000 + 120 + 50, 1000 + 120, 0, dot::normal, false);
    EXPECT_EQ(rollsOf(50, 349), 2);
    EXPECT_EQ(at(1000, 1000), nullptr);
    EXPECT_EQ(at(1000, 1200), nullptr);
    EXPECT_EQ(a->myNum >= 1 && a->myNum <= g.dotCount() && g.getDot(a->myNum) == a, false);
    for (int i = 1; i <= g.dotCount(); ++i)
        EXPECT_EQ(g.getDot(i)->dotType, dot::normal);
    expectNumbered();
}

TEST_F(GameTest, ExplosionsOnARandomBoardEnd)
{
    mainModule::setRoller({});
    mainModule::randomize(1234);
    // A crowded board of volatile splotches of every colour.
    for (int i = 0; i < 400; ++i)
        g.appendDot(i % 6, float(1000 + (i % 20) * 60), float(1000 + (i / 20) * 60), dot::volatileDot);
    g.appendDot(0, 900, 900, dot::normal);
    g.addDot(1000 + 120, 1000 + 120, 0, dot::normal, false);
    expectNumbered();
    g.redrawBoard();
    int total = 0;
    for (int c = 0; c < game::colours; ++c)
        total += g.count(c);
    EXPECT_EQ(total, g.dotCount());
}
