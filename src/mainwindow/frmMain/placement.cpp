// The window's placement with the glued Music Player: moves and changes of state followed, room left for the player.
#include "mainwindow/frmMain/frmMainShared.h"
#include "mainwindow/frmPlayer.h"
#include "platform/ui.h"
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {
void queueRefit(frmMain* m);
void leaveRoomForPlayer(frmMain* m);
}

void frmMain::tmrPositionPlayer_Timer()
{
    if (frmPlayer::exists() && frmPlayer::get()->isVisible() && !isMinimized() && !isMaximized())
        frmPlayer::get()->position();
}

void frmMain::stepAsideForPlayer(int playerHeight, bool below)
{
    if (isMinimized() || isMaximized() || !isVisible())
        return;
    const QMargins frame = ui::frameOf(this);
    const QRect outer = geometry().marginsAdded(frame);
    const QRect area = screen()->availableGeometry();
    const int least = leastFrameSize().height();
    // Each side asks the move that gives the player room there, and no more; the side that asks
    // less is taken (the player's own side when both ask as much). The title bar stays on the work
    // area, and what of the window was on it stays on it: a window too tall for that is made
    // shorter by what is missing.
    // Below: the frame's bottom up to the player's height above the work area's bottom.
    const int room = area.height() - playerHeight;
    const int heightBelow = std::max(least, std::min(outer.height(), room));
    const int topBelow = std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - playerHeight - heightBelow));
    // Above: the top down to the player's height below the work area's top, or up to the work
    // area's bottom (a window dragged below it, into a panel's strip or off the screen).
    const int topAbove = std::clamp(outer.top(), area.top() + playerHeight, std::max(area.top() + playerHeight, area.bottom() + 1));
    // Moved down, its bottom stays where it was or on the work area, whichever is lower.
    const int lowestBottom = std::max(outer.bottom(), area.bottom());
    const int heightAbove = std::max(least, std::min(outer.height(), lowestBottom + 1 - topAbove));
    const int byBelow = std::abs(topBelow - outer.top()), byAbove = std::abs(topAbove - outer.top());
    const bool takeBelow = byBelow < byAbove || (byBelow == byAbove && below);
    const QRect to = QRect(outer.left(), takeBelow ? topBelow : topAbove, outer.width(),
                           takeBelow ? heightBelow : heightAbove)
                         .marginsRemoved(frame);
    if (to != geometry())
        placeForPlayer(to);
}

void frmMain::stepAsideBesidePlayer(int playerWidth)
{
    if (isMinimized() || isMaximized() || !isVisible())
        return;
    const QMargins frame = ui::frameOf(this);
    const QRect outer = geometry().marginsAdded(frame);
    const QRect area = screen()->availableGeometry();
    // No narrower than its least width, no wider than the work area leaves beside the player.
    const int width = std::max(leastFrameSize().width(), std::min(outer.width(), area.width() - playerWidth));
    // The player on the right: the frame's right edge up to the player's width left of the work
    // area's right edge. On the left: the frame's left edge the player's width right of the work
    // area's left edge.
    const int leftForRight =
        std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - playerWidth - width));
    const int leftForLeft = std::clamp(outer.left(), area.left() + playerWidth,
                                       std::max(area.left() + playerWidth, area.right() + 1 - width));
    const int byRight = std::abs(leftForRight - outer.left()), byLeft = std::abs(leftForLeft - outer.left());
    const QRect to =
        QRect(byRight <= byLeft ? leftForRight : leftForLeft, outer.top(), width, outer.height()).marginsRemoved(frame);
    if (to != geometry())
        placeForPlayer(to);
}

QSize frmMain::leastFrameSize() const
{
    const QMargins frame = ui::frameOf(this);
    const QSize inside = minimumSizeHint().expandedTo(minimumSize());
    return QSize(inside.width() + frame.left() + frame.right(), inside.height() + frame.top() + frame.bottom());
}

QRect frmMain::onScreen(const QWidget* control) const
{
    return QRect(control->mapTo(this, QPoint(0, 0)) + geometry().topLeft(), control->size());
}

void frmMain::fitLeastSizeToWorkArea()
{
    const QSize designed(ui::px(9645 - 240), ui::px(8490 - 840));
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!client)
        return;
    if (!s) {
        client->setMinimumSize(designed);
        return;
    }
    // Before the desktop has framed the window, room for a title bar and borders.
    const QMargins frame = isVisible() ? ui::frameOf(this) : QMargins(8, 40, 8, 8);
    // What the window holds besides its client area (the menu bar).
    const QSize besides = (minimumSizeHint() - client->minimumSize()).expandedTo(QSize(0, 0));
    const QSize over = (designed + besides).grownBy(frame) - s->availableGeometry().size();
    const QSize least = (designed - over.expandedTo(QSize(0, 0))).expandedTo(QSize(1, 1));
    if (client->minimumSize() != least)
        client->setMinimumSize(least);
}

void frmMain::leaveRoomForGluedPlayer() { leaveRoomForPlayer(this); }

void frmMain::placeForPlayer(const QRect& inside)
{
    if (inside.size() != m_userSize)
        m_sizeForPlayer = inside.size();
    setGeometry(inside);
}

void frmMain::noteUserPlacement()
{
    if (isMaximized() || isMinimized() || isFullScreen() || !isVisible())
        return;
    m_normalPlace = pos();
    // The program's own size for the player is not the user's; a size of neither is the user's.
    if (size() != m_sizeForPlayer && size() != m_userSize) {
        m_userSize = size();
        m_sizeForPlayer = QSize();
    }
}

QRect frmMain::placeToStore() const
{
    const bool normal = !isMaximized() && !isMinimized() && !isFullScreen();
    const QPoint place = normal || m_normalPlace.isNull() ? pos() : m_normalPlace;
    return QRect(place, m_userSize.isValid() ? m_userSize : size());
}

void frmMain::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // Judged once the desktop's news of the same change has come in (a window manager may tell of
    // a maximised size before the maximised state).
    QMetaObject::invokeMethod(this, [this] { noteUserPlacement(); }, Qt::QueuedConnection);
    if (frmPlayer::exists() && frmPlayer::get()->isVisible())
        tmrPositionPlayer->start();
    queueRefit(this);
}

namespace {
// A maximised main window with a glued player in sight leaves the player room instead of filling
// the screen: back to the normal state, against the top of the work area (glued below) or below
// the player (glued above), the window's frame and the player's sharing the work area.
// The window is placed by the frame it has as a normal window, which may not be the one it has
// while maximised (often without side borders): the frame the desktop last gave it while normal.
// A desktop busy with the change of state may frame it anew or put it back where it was before
// the maximising after the program has placed it: for a few looks after the step, the window is
// placed again when the desktop has moved it or changed its frame.
struct RoomStep {
    QPointer<frmMain> window;
    QMargins normalFrame; // as the desktop made it while the window was normal
    bool normalFrameKnown = false;
    bool looking = false; // between a step and its last look
    int looksLeft = 0;
    bool placing = false; // the window is placed again where the desktop moves it or frames it anew
    int refitsLeft = 0;
    int generation = 0; // the looks of an earlier step end when a new step starts
};

RoomStep& roomStep(frmMain* m)
{
    static RoomStep step;
    if (step.window != m)
        step = RoomStep{m};
    return step;
}

// The desktop's moves after one step, or after a new frame: a few, where it does not settle.
constexpr int kRefits = 8;

frmPlayer* gluedPlayerInSight()
{
    if (!frmPlayer::exists())
        return nullptr;
    frmPlayer* p = frmPlayer::get();
    return p->isVisible() && !p->mnuUnglue->isChecked() ? p : nullptr;
}

// Where the normal window's inside goes beside the player.
QRect insideBesidePlayer(frmMain* m, const frmPlayer* p)
{
    const RoomStep& s = roomStep(m);
    const QMargins frame = s.normalFrameKnown ? s.normalFrame : ui::frameOf(m);
    const QRect area = m->screen()->availableGeometry();
    const QSize player = p->sideFrameSize();
    QRect outer = area;
    if (p->sideBySide())
        outer.setRight(area.right() - player.width()); // the player on its right
    else if (p->mnuGlueTop->isChecked())
        outer.setTop(area.top() + player.height());
    else
        outer.setBottom(area.bottom() - player.height());
    const QRect inside = outer.marginsRemoved(frame);
    return QRect(inside.topLeft(), QSize(std::max(1, inside.width()), std::max(1, inside.height())));
}

void fitBesidePlayer(frmMain* m, frmPlayer* p)
{
    m->placeForPlayer(insideBesidePlayer(m, p));
    p->position();
}

// After the step, the desktop has moved the window or changed its frame: placed again where it
// is no longer beside the player, a few times at most.
void refitBesidePlayer(frmMain* m)
{
    RoomStep& s = roomStep(m);
    if (!s.placing || m->isMaximized() || m->isMinimized() || !m->isVisible())
        return;
    frmPlayer* p = gluedPlayerInSight();
    if (!p) {
        s.placing = false;
        return;
    }
    if (s.refitsLeft <= 0)
        return;
    if (m->geometry() == insideBesidePlayer(m, p)) {
        // Its inside is in place; the player goes against the frame as it is now.
        p->position();
        return;
    }
    --s.refitsLeft;
    fitBesidePlayer(m, p);
}

void queueRefit(frmMain* m)
{
    if (roomStep(m).placing)
        QMetaObject::invokeMethod(m, [m] { refitBesidePlayer(m); }, Qt::QueuedConnection);
}

void leaveRoomForPlayer(frmMain* m);

// Looks a moment after the step, a few at most: a desktop still busy with the maximising may
// finish it after the step (the step is taken again), or place the window elsewhere.
void lookAgain(frmMain* m, int generation)
{
    QTimer::singleShot(250, m, [m, generation] {
        RoomStep& s = roomStep(m);
        if (s.generation != generation)
            return;
        if (m->isMaximized() && s.looksLeft > 0) {
            leaveRoomForPlayer(m);
            return;
        }
        refitBesidePlayer(m);
        if (--s.looksLeft > 0 && !m->isMaximized()) {
            lookAgain(m, generation);
            return;
        }
        // Done; a desktop that keeps the window maximised whatever the program asks has its way.
        s.looking = false;
        s.placing = false;
    });
}

void leaveRoomForPlayer(frmMain* m)
{
    if (!m->isMaximized() || m->isMinimized())
        return;
    frmPlayer* p = gluedPlayerInSight();
    if (!p)
        return;
    RoomStep& s = roomStep(m);
    // The steps and looks that follow one maximising are counted together.
    constexpr int kLooks = 10;
    if (!s.looking) {
        s.looking = true;
        s.looksLeft = kLooks;
    } else if (s.looksLeft <= 0) {
        return;
    } else {
        --s.looksLeft;
    }
    s.placing = true;
    s.refitsLeft = kRefits;
    const int generation = ++s.generation;
    m->showNormal();
    fitBesidePlayer(m, p);
    lookAgain(m, generation);
}
} // namespace

namespace frmMainParts {

// The desktop has made the window's frame or changed it.
void frameChanged(frmMain* m)
{
    if (m->isMaximized() || m->isMinimized() || !m->isVisible())
        return;
    // The frame of a normal window: a desktop may tell of the maximised frame a moment before the
    // maximised state, but frames the window anew once it is normal again (the last news while
    // the window is placed after the step).
    m->fitLeastSizeToWorkArea();
    RoomStep& s = roomStep(m);
    const QMargins frame = ui::frameOf(m);
    // A frame other than the one the window was placed by (the maximised one, told before the
    // maximised state): the window is placed by the new one, the desktop's moves that follow
    // counted anew. The moves it made meanwhile may have used them all up.
    if (s.placing && (!s.normalFrameKnown || frame != s.normalFrame))
        s.refitsLeft = kRefits;
    s.normalFrame = frame;
    s.normalFrameKnown = true;
    queueRefit(m);
}
} // namespace frmMainParts

void frmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !frmPlayer::exists() || !frmPlayer::get()->isVisible())
        return;
    // A desktop may tell of the new size before the maximised state (the size then came while the
    // window was not maximised yet): the state's news takes the same step, once Qt has taken it.
    if (isMaximized())
        QMetaObject::invokeMethod(this, [this] { leaveRoomForPlayer(this); }, Qt::QueuedConnection);
    tmrPositionPlayer->start();
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The first size the window has as a normal window (its stored one, at its first showing) is
    // the user's until the user changes it.
    if (!m_userSize.isValid() && !isMaximized() && !isMinimized() && !isFullScreen())
        m_userSize = size();
    QMetaObject::invokeMethod(this, [this] { noteUserPlacement(); }, Qt::QueuedConnection);
    if (!frmPlayer::exists() || !frmPlayer::get()->isVisible())
        return;
    frmPlayer* p = frmPlayer::get();
    if (!isMaximized() || p->mnuUnglue->isChecked()) {
        p->position();
        queueRefit(this);
        return;
    }
    leaveRoomForPlayer(this);
}
