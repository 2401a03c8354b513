/*
 * Keeps the board as a list of shared splotches numbered from 1 and applies the same placement
 * rules to the player and to the computer colours. Input handlers and two timers drive it: the
 * one-second clock counts the round down, regenerates energy and lets each splotch act, while the
 * second timer makes the computer players move. Each change is reported to the window through
 * show, which then reads counts, energy, stock and money back. A round ends when its clock runs
 * out: it pays the player, may open the shop, and starts the next round at once.
 */
#include "game/game.h"
#include "game/dot.h"
#include "game/mainModule.h"
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace quorrick {

namespace {
bool within(const dot& a, float x, float y, float d)
{
    // This is a square test, not a circle: a point is within d when both axis gaps are at most d,
    // e.g. gaps of 400 and 390 are within 400.
    return std::fabs(a.X - x) <= d && std::fabs(a.Y - y) <= d;
}
} // namespace

game::game()
{
    tmrTick.setInterval(1000);
    // The clock ticks each second; the computer timer starts at 250 ms and is shortened each
    // round.
    tmrAImove.setInterval(250);
    connect(&tmrTick, &QTimer::timeout, this, &game::tick);
    connect(&tmrAImove, &QTimer::timeout, this, &game::aiTick);
}

game::~game() = default;

void game::showPart(part p)
{
    if (show)
        show(p);
}

// ---- Splotch list

dot* game::getDot(int dotNum) const
{
    // Numbers run from 1 to dotCount; any other number gives null.
    if (dotNum < 1 || dotNum > dotCount())
        return nullptr;
    return m_dots[dotNum - 1].get();
}

dot* game::appendDot(int colour, float X, float Y, int dotType)
{
    auto d = std::make_shared<dot>(this);
    d->colour = colour;
    d->X = X;
    d->Y = Y;
    d->dotType = dotType;
    m_dots.push_back(d);
    // Each splotch keeps its 1-based number, which is its position after the push.
    d->myNum = dotCount();
    return d.get();
}

void game::clearDots()
{
    m_dots.clear();
}

int game::indexOf(const dot* d) const
{
    // Checks that the stored number still points at this splotch; 0 means it is no longer at that
    // number.
    if (d->myNum >= 1 && d->myNum <= dotCount() && m_dots[d->myNum - 1].get() == d)
        return d->myNum;
    return 0;
}

// ---- Placement and attacks

void game::addDot(float x, float y, int colour, int newType, bool asSpecial)
{
    // While paused nothing is placed or attacked, for any colour.
    if (paused)
        return;
    // Bounds apply to the pointer point; the stored position is shifted up and left by dotOffset
    // so that the point becomes the splotch centre.
    if (x < minX || x > maxX || y < minY || y > maxY)
        return;
    const float nx = x - dotOffset, ny = y - dotOffset;

    // own is set when the colour has any splotch, and near when one of them lies within 400 twips
    // of the new position.
    bool own = false, near = false;
    for (const auto& d : m_dots) {
        if (d->colour != colour)
            continue;
        own = true;
        if (within(*d, nx, ny, 400))
            near = true;
    }

    // A splotch within 100 twips blocks the spot. One of the same colour refuses the placement;
    // one of another colour is attacked instead when the placer is near its own, with the player
    // paying one energy. A colour with no splotches is never near, so its first one can land even
    // on top of others.
    for (int i = 1; i <= dotCount(); ++i) {
        const dot& d = *m_dots[i - 1];
        if (!within(d, nx, ny, 100))
            continue;
        if (d.colour == colour)
            return;
        if (near) {
            if (colour == playerColour)
                spendEnergy();
            killDot(i);
            return;
        }
    }

    // An established colour cannot place away from its own splotches.
    if (own && !near)
        return;

    int type = newType;
    // A special is used only on request, with a selection and stock left. Specials 1 to 4 set the
    // type; 5 refills energy and the splotch keeps newType. The player then pays one, so a refill
    // leaves 99.
    if (asSpecial && m_nextSpecial > 0 && m_stock[m_nextSpecial] > 0) {
        if (m_nextSpecial <= 4)
            type = m_nextSpecial;
        else
            energy = 100;
        --m_stock[m_nextSpecial];
        updateSpecials();
    }

    appendDot(colour, nx, ny, type);
    if (colour == playerColour)
        spendEnergy();
}

void game::killDot(int dotNum)
{
    if (dotNum < 1 || dotNum > dotCount())
        return;
    // Hold the splotch: an explosion may attack and remove others, or itself,
    // before the answer comes back.
    std::shared_ptr<dot> target = m_dots[dotNum - 1];
    // doSpecial answers whether the splotch is to be removed; false leaves it on the board.
    if (!target->doSpecial(true))
        return;
    // The number is looked up again because the effect may have removed earlier splotches; 0 means
    // it is already gone. Later splotches move down one and are renumbered.
    if (const int at = indexOf(target.get())) {
        m_dots.erase(m_dots.begin() + (at - 1));
        for (int i = at; i <= dotCount(); ++i)
            m_dots[i - 1]->myNum = i;
    }
    redrawBoard();
}

void game::redrawBoard()
{
    // Counts are refreshed before the window is asked, since share and count read them.
    m_counts.fill(0);
    for (const auto& d : m_dots)
        if (d->colour >= 0 && d->colour < colours)
            ++m_counts[d->colour];
    showPart(part::board);
}

int game::share(int colour) const
{
    int total = 0;
    for (int c : m_counts)
        total += c;
    if (total == 0 || colour < 0 || colour >= colours)
        return 0;
    // Percentages are truncated, e.g. counts 1, 1, 1 give 33 each, 99 together; an empty board
    // gives 0.
    const double s = double(m_counts[colour]) * 100.0 / total;
    return int(std::clamp(s, 0.0, 100.0));
}

// ---- Energy

void game::spendEnergy()
{
    energy = std::max(0, energy - 1);
    showEnergy();
}

void game::showEnergy()
{
    showPart(part::energy);
}

// ---- Player input

void game::mouseDown(int button, float x, float y)
{
    // buttonDown stops the clock's regeneration until the release.
    buttonDown = true;
    // A point at exactly (0, 0) is replaced by the last point.
    if (x == 0 && y == 0) {
        x = lastX;
        y = lastY;
    } else {
        lastX = x;
        lastY = y;
    }
    // Left places a normal splotch and right the selected special; other buttons place nothing but
    // still redraw. Energy is not checked here, so clicks still place at 0.
    if (button == leftButton)
        addDot(x, y, playerColour, dot::normal, false);
    else if (button == rightButton)
        addDot(x, y, playerColour, dot::normal, true);
    redrawBoard();
}

void game::mouseMove(int buttons, float x, float y)
{
    // The point is recorded before the energy check, so later Ctrl placements follow the pointer
    // even at 0 energy.
    if (x == 0 && y == 0) {
        x = lastX;
        y = lastY;
    } else {
        lastX = x;
        lastY = y;
    }
    if (energy == 0)
        return;
    // A held Ctrl drags as the left button, whatever is actually held.
    if (ctrlHeld)
        buttons = leftButton;
    if (buttons & leftButton)
        addDot(x, y, playerColour, dot::normal, false);
    else if (buttons & rightButton)
        addDot(x, y, playerColour, dot::normal, true);
    // Moves with no button held skip the redraw.
    if (buttons != 0)
        redrawBoard();
}

void game::mouseUp()
{
    buttonDown = false;
    // Each release gives back one point, capped at 100.
    energy = std::min(100, energy + 1);
}

void game::keyDown(int keyCode)
{
    if (keyCode != ctrlKey)
        return;
    ctrlHeld = true;
    // Places at the last pointer point as a left click would.
    mouseDown(leftButton, lastX, lastY);
}

void game::keyUp(int keyCode)
{
    // Any key's release ends the Ctrl hold; only Ctrl's counts as a mouse release.
    ctrlHeld = false;
    if (keyCode == ctrlKey)
        mouseUp();
}

// ---- Specials

void game::setNextSpecial(int newSpecial)
{
    // Wraps for stepping: past 5 goes to 0 and below 0 to 5. 0 selects nothing, which addDot
    // treats as no special.
    if (newSpecial > 5)
        newSpecial = 0;
    else if (newSpecial < 0)
        newSpecial = 5;
    m_nextSpecial = newSpecial;
    showPart(part::specials);
}

int game::getSpecial(int specNum) const
{
    if (specNum < 0 || specNum > 5)
        return 0;
    return m_stock[specNum];
}

void game::addSpecial(int specNum)
{
    if (specNum < 1 || specNum > 5)
        return;
    // Stock stops at maxStock; the window is told either way.
    if (m_stock[specNum] < maxStock)
        ++m_stock[specNum];
    updateSpecials();
}

void game::updateSpecials()
{
    showPart(part::specials);
}

bool game::buySpecial(int specNum, int price)
{
    bool bought = false;
    // A full stock takes no more money.
    if (specNum >= 1 && specNum <= 5 && money >= price && m_stock[specNum] < maxStock) {
        money -= price;
        addSpecial(specNum);
        bought = true;
    }
    // The window is told even when nothing was bought.
    updateSpecials();
    return bought;
}

// ---- Pause

void game::setPaused(bool pause)
{
    paused = pause;
    // Stopping both timers halts the clock and the computer players; resuming restarts them.
    if (pause) {
        tmrTick.stop();
        tmrAImove.stop();
    } else {
        tmrTick.start();
        tmrAImove.start();
    }
    showPart(part::pause);
}

// ---- Rounds

const QStringList& game::tips()
{
    static const QStringList list = {
        "Place splotches near another one of yours",
        "Need energy?  Try clicking rather than dragging",
        "Hand tired? Use one of the CTRL keys in place of click",
        "Save your money for those more expensive goodies",
        "Set up walls to keep opponents out of your area",
        "To use a goodie, click on the icon, then RIGHT click on the canvas",
        "You can use the scroll wheel to select different goodies",
        "You will not recover energy while holding down the mouse button",
    };
    return list;
}

void game::showRandomTip()
{
    // Picks one of the eight tips by roll(1, 8) less one.
    tipText = "Tip:" + tips().at(mainModule::roll(1, 8) - 1);
    showPart(part::tip);
}

int game::roundSeconds(int level)
{
    // Levels 1 to 4 last 20 seconds, and each further three levels add 10, up to 60 from level 14.
    if (level <= 4)
        return 20;
    if (level <= 7)
        return 30;
    if (level <= 10)
        return 40;
    if (level <= 13)
        return 50;
    return 60;
}

int game::regeneration(int level)
{
    // Regeneration falls with level: 30 up to level 4, then 20, 10 and 5, and 1 from level 17.
    if (level <= 4)
        return 30;
    if (level <= 8)
        return 20;
    if (level <= 12)
        return 10;
    if (level <= 16)
        return 5;
    return 1;
}

void game::startRound()
{
    // The new round number lets an AI pass already running see that its round is over.
    ++m_round;
    showRandomTip();
    ctrlHeld = false;
    ++level;
    roundTime = roundSeconds(level);
    // Moves grow every three levels, e.g. level 5 gives round(1.67) = 2; level 1 gives 0, raised
    // to 1; the most is 10.
    movesPerTick = std::clamp(int(std::nearbyint(level / 3.0)), 1, 10);
    // Computer colours run from 1 to level, at most 5, so all six colours play from level 5.
    computerPlayers = std::clamp(level, 1, 5);
    // From 250 ms it loses 50 each round and reaches its floor of 50 at the fourth round.
    if (tmrAImove.interval() > 50)
        tmrAImove.setInterval(tmrAImove.interval() - 50);
    showPart(part::level);
    energy = 100;
    clearDots();
    redrawBoard();
    tmrTick.start();
    tmrAImove.start();
}

void game::tick()
{
    // A 20-second round shows 19 down to 0 and ends on the twenty-first tick, at -1; endRound
    // starts the next round before the rest of this tick runs.
    --roundTime;
    if (roundTime < 0)
        endRound();
    else
        showPart(part::time);
    if (!buttonDown)
        energy = std::min(100, energy + regeneration(level));
    showEnergy();
    const int n = dotCount();
    // The current count is also checked each step, since a splotch's effect may shorten the list.
    for (int i = 1; i <= n && i <= dotCount(); ++i)
        getDot(i)->doSpecial(false);
}

void game::aiTick()
{
    // The message loop runs between moves; never start a second pass inside one.
    if (m_aiBusy)
        return;
    m_aiBusy = true;
    // Counts are copied so that a change during the pass does not alter it.
    const int players = computerPlayers, moves = movesPerTick;
    const int round = m_round;
    for (int c = 1; c <= players; ++c) {
        for (int m = 1; m <= moves; ++m) {
            aiMove(c);
            mainModule::doEvents();
            // The round ended meanwhile (its clock ran out and the next one began): the pass was
            // that round's, and the new round's board is not played on with its moves.
            if (m_round != round) {
                m_aiBusy = false;
                return;
            }
        }
    }
    m_aiBusy = false;
    // The board is drawn once per full pass.
    redrawBoard();
}

void game::aiMove(int colour)
{
    std::vector<int> mine;
    for (int i = 1; i <= dotCount(); ++i)
        if (m_dots[i - 1]->colour == colour)
            mine.push_back(i);

    // A colour with no splotches starts at a random point; a point past maxX or maxY is refused by
    // addDot, leaving the start to a later move.
    if (mine.empty()) {
        const float x = float(mainModule::roll(150, 6449));
        const float y = float(mainModule::roll(150, 4149));
        addDot(x, y, colour, dot::normal, false);
        return;
    }

    // Otherwise it grows from a random splotch of its own, 200 to 499 twips away on each axis, in
    // either direction.
    const dot* from = getDot(mine[mainModule::roll(1, int(mine.size())) - 1]);
    float dx = float(mainModule::roll(200, 499));
    const float x = mainModule::roll(1, 100) <= 50 ? from->X - dx : from->X + dx;
    float dy = float(mainModule::roll(200, 499));
    const float y = mainModule::roll(1, 100) <= 50 ? from->Y - dy : from->Y + dy;
    // r picks the type: 1–50 volatile, 100–120 runny, 200–250 cleansing, 300–315 infectious, any
    // other value normal, so 138 of the 10000 values give a special.
    const int r = mainModule::roll(1, 10000);
    int type = dot::normal;
    if (r >= 1 && r <= 50)
        type = dot::volatileDot;
    else if (r >= 100 && r <= 120)
        type = dot::runny;
    else if (r >= 200 && r <= 250)
        type = dot::cleansing;
    else if (r >= 300 && r <= 315)
        type = dot::infectious;
    addDot(x, y, colour, type, false);
}

void game::endRound()
{
    // Timers stop first so that nothing moves while the question box is open.
    tmrTick.stop();
    tmrAImove.stop();
    ctrlHeld = false;

    // Pay is one dollar per player splotch at the last count.
    const int earned = m_counts[playerColour];
    money += earned;
    showPart(part::money);

    // Strictly greater keeps the first of equal counts, so colour 0, the player, wins ties and an
    // empty board.
    int leader = 0, best = 0;
    for (int c = 0; c < colours; ++c) {
        if (m_counts[c] > best) {
            best = m_counts[c];
            leader = c;
        }
    }
    // Losing the lead takes one level off, which startRound's increment cancels, so the same level
    // is replayed.
    if (leader != playerColour)
        --level;

    // A round with no earnings adds one level here on top of startRound's, e.g. losing the lead
    // with nothing earned still moves on one level.
    if (earned >= 1 && money > 0) {
        const int answer = mainModule::msgBox(
            "Round complete, you earned $" + QString::number(earned) + "!  Go shopping?",
            mainModule::vbYesNo, "Quorrick");
        // The shop opens only on Yes and when a window has set the callback.
        if (answer == mainModule::vbYes && openShop)
            openShop();
    } else {
        ++level;
    }
    // The next round starts whatever the answer.
    startRound();
}

} // namespace quorrick
