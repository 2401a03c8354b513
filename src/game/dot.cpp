/*
 * Gives each splotch type its own behaviour. doSpecial picks the action by type and by whether the
 * call is a timed tick or an attack, and decides whether an attacked splotch goes. Each action
 * reads or changes the other splotches through the owning game, walking its list by position from
 * 1 to dotCount(). Nearness is judged in a square box around the splotch, not a circle.
 */
#include "game/dot.h"
#include "game/game.h"
#include "game/mainModule.h"
#include <cmath>

namespace quorrick {

namespace {
// True when both axes are within d, edges included: a square of side 2d around (x, y).
bool within(const dot& a, float x, float y, float d)
{
    return std::fabs(a.X - x) <= d && std::fabs(a.Y - y) <= d;
}
// The same box with its edges left out.
bool closerThan(const dot& a, float x, float y, float d)
{
    return std::fabs(a.X - x) < d && std::fabs(a.Y - y) < d;
}
} // namespace

bool dot::doSpecial(bool opponentKill)
{
    switch (dotType) {
    case volatileDot:
        // A splotch caught in its own chain reaction goes without exploding again.
        if (opponentKill && !m_exploding) {
            m_exploding = true;
            explode();
            m_exploding = false;
        }
        // An attacked volatile splotch is always removed; on a tick it does nothing.
        return true;
    case runny:
        if (opponentKill)
            return true;
        // On a tick it moves; when attacked it is removed.
        roam();
        return false;
    // An attacked cleansing splotch survives.
    case cleansing:
        if (opponentKill)
            return false;
        cleanse();
        return true;
    case infectious:
        if (!opponentKill)
            infect();
        return true;
    default:
        return true;
    }
}

void dot::explode()
{
    // Position and colour are taken before any splotch is added, so every new one is placed around
    // the point where this one stood, in its colour.
    const float x = X, y = Y;
    const int c = colour;
    const int splotches = mainModule::roll(50, 349);
    for (int i = 0; i < splotches; ++i) {
        float dx = float(mainModule::roll(1, 400));
        // Only a roll of 5 or less flips an offset, so most new splotches land right of and below
        // the old point.
        if (mainModule::roll(1, 100) <= 5)
            dx = -dx;
        float dy = float(mainModule::roll(1, 400));
        if (mainModule::roll(1, 100) <= 5)
            dy = -dy;
        m_game->addDot(x + dx, y + dy, c, normal, false);
    }
}

void dot::roam()
{
    float dx = float(mainModule::roll(1, 400));
    if (mainModule::roll(1, 100) <= 50)
        dx = -dx;
    float dy = float(mainModule::roll(1, 400));
    if (mainModule::roll(1, 100) <= 50)
        dy = -dy;
    const float tx = X + dx, ty = Y + dy;
    // A move that would leave the board is dropped, not retried: the splotch stays where it was
    // this tick.
    if (tx < game::minX || tx > game::maxX || ty < game::minY || ty > game::maxY)
        return;
    X = tx;
    Y = ty;
    for (int i = m_game->dotCount(); i >= 1; --i) {
        dot* other = m_game->getDot(i);
        // Splotches of its own colour, itself among them, are passed over. Each other splotch
        // within 100 twips on both axes takes its colour, and a roll of 10 or less also makes it
        // runny.
        if (other->colour != colour && within(*other, X, Y, 100)) {
            other->colour = colour;
            if (mainModule::roll(1, 100) <= 10)
                other->dotType = runny;
        }
    }
}

void dot::infect()
{
    for (int i = 1; i <= m_game->dotCount(); ++i) {
        dot* other = m_game->getDot(i);
        // Cleansing splotches are immune, and the splotch itself is skipped by the colour test.
        if (other->colour != colour && closerThan(*other, X, Y, 200) && other->dotType != cleansing) {
            other->colour = colour;
            other->dotType = infectious;
        }
    }
}

void dot::cleanse()
{
    for (int i = 1; i <= m_game->dotCount(); ++i) {
        // Without this skip the splotch would turn itself normal.
        if (i == myNum)
            continue;
        dot* other = m_game->getDot(i);
        if (!closerThan(*other, X, Y, 200))
            continue;
        // Colour is not checked. A nearby cleansing splotch of any side is turned normal, and a
        // nearby infectious one of any colour becomes cleansing.
        if (other->dotType == cleansing)
            other->dotType = normal;
        else if (other->dotType == infectious)
            other->dotType = cleansing;
    }
}

} // namespace quorrick
