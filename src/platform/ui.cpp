#include "platform/ui.h"
#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <QPalette>
#include <optional>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <QElapsedTimer>
#include <QWindowStateChangeEvent>
#include <QWindow>
#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace ui {

void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(px(left), px(top), std::max(0, px(width)), std::max(0, px(height)));
}

int left(const QWidget* w) { return twips(w->x()); }
int top(const QWidget* w) { return twips(w->y()); }
int width(const QWidget* w) { return twips(w->width()); }
int height(const QWidget* w) { return twips(w->height()); }

QPoint titleOnScreen(const QPoint& framePlace, const QSize& frameSize)
{
    // On a work area already: it stays. Above one (the nearest below it whose width holds it):
    // it comes down to its top.
    std::optional<int> top;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect a = s->availableGeometry();
        if (a.contains(framePlace))
            return framePlace;
        if (framePlace.x() >= a.left() && framePlace.x() <= a.right() && framePlace.y() < a.top())
            top = std::min(top.value_or(a.top()), a.top());
    }
    if (top)
        return QPoint(framePlace.x(), *top);
    // Beside or below every work area: onto the nearest (the main screen's when it is as near),
    // wholly where it fits, else by its top-left corner. Left of it, a window that still reaches
    // onto it keeps its place (pushed part way off by the user); one wholly off comes to its edge.
    const QScreen* nearest = QGuiApplication::primaryScreen();
    const auto distance = [&framePlace](const QRect& a) {
        const int dx = std::max({a.left() - framePlace.x(), 0, framePlace.x() - a.right()});
        const int dy = std::max({a.top() - framePlace.y(), 0, framePlace.y() - a.bottom()});
        return qint64(dx) * dx + qint64(dy) * dy;
    };
    for (QScreen* s : QGuiApplication::screens())
        if (!nearest || distance(s->availableGeometry()) < distance(nearest->availableGeometry()))
            nearest = s;
    if (!nearest)
        return framePlace;
    const QRect a = nearest->availableGeometry();
    const int width = std::max(1, frameSize.width()), height = std::max(1, frameSize.height());
    int x = std::min(framePlace.x(), std::max(a.left(), a.right() + 1 - width));
    if (x + width <= a.left())
        x = a.left();
    return QPoint(x, std::clamp(framePlace.y(), a.top(), std::max(a.top(), a.bottom() + 1 - height)));
}

QPoint wholeOnScreen(const QPoint& framePlace, const QSize& frameSize)
{
    QPoint place = titleOnScreen(framePlace, frameSize);
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect a = screen->availableGeometry();
        if (!a.contains(place))
            continue;
        place.setX(std::clamp(place.x(), a.left(), std::max(a.left(), a.right() + 1 - frameSize.width())));
        place.setY(std::clamp(place.y(), a.top(), std::max(a.top(), a.bottom() + 1 - frameSize.height())));
        break;
    }
    return place;
}

QRect workAreaAt(const QPoint& framePlace)
{
    const QPoint place = titleOnScreen(framePlace);
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(place))
            return screen->availableGeometry();
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry() : QRect();
}

QSize cutToWorkArea(const QSize& inside, const QMargins& frame, const QPoint& framePlace)
{
    const QRect area = workAreaAt(framePlace);
    if (area.isEmpty())
        return inside;
    const QSize room = area.size().shrunkBy(frame);
    return inside.boundedTo(QSize(std::max(1, room.width()), std::max(1, room.height())));
}

QPoint placeOfCutFrame(const QPoint& framePlace, const QSize& frameSize)
{
    const QRect a = workAreaAt(framePlace);
    if (a.isEmpty())
        return framePlace;
    return QPoint(std::clamp(framePlace.x(), a.left(), std::max(a.left(), a.right() + 1 - frameSize.width())),
                  std::clamp(framePlace.y(), a.top(), std::max(a.top(), a.bottom() + 1 - frameSize.height())));
}

QPoint popupPlace(const QPoint& wanted, const QSize& size, const QPoint& pointer)
{
    const QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? popupPlace(wanted, size, pointer, screen->availableGeometry()) : wanted;
}

QPoint popupPlace(const QPoint& wanted, const QSize& size, const QPoint& pointer, const QRect& area)
{
    QPoint place = wanted;
    if (place.x() + size.width() - 1 > area.right())
        place.setX(pointer.x() - size.width());
    if (place.y() + size.height() - 1 > area.bottom())
        place.setY(pointer.y() - size.height());
    place.setX(std::clamp(place.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    place.setY(std::clamp(place.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    return place;
}

namespace {

// A window as the window manager has framed and shown it: the place of its inside on the screen
// and the frame around it, both read from the X server at each call. None while the window is
// not framed and shown yet. Qt's own idea of them can lag behind, or be one it read while the
// window manager was still making the frame, and then stays wrong.
struct Framed {
    QPoint inside;
    QMargins frame;
};
// The X connection, where the program runs on an X server.
xcb_connection_t* x11Connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The property in which the window manager tells the size of a window's frame.
xcb_atom_t frameExtentsAtom(xcb_connection_t* c)
{
    static xcb_atom_t extents = XCB_ATOM_NONE;
    if (extents == XCB_ATOM_NONE) {
        static const char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        if (!a)
            return XCB_ATOM_NONE;
        extents = a->atom;
        free(a);
    }
    return extents;
}

// Whether the window manager holds the window minimised (iconic) on the X server at this moment:
// WM_STATE iconic, or hidden as _NET_WM_STATE tells it. Qt hears of a minimise a moment after
// the window manager made it (later on a busy machine), and an action meanwhile must not take
// Qt's word that the window is in sight. False off X and where no window manager marks it.
bool iconicOnServer(const QWidget* w)
{
    xcb_connection_t* c = x11Connection();
    if (!c || !w->internalWinId())
        return false;
    const auto win = xcb_window_t(w->internalWinId());
    const auto intern = [c](const char* name) { return xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name); };
    const auto atom = [c](xcb_intern_atom_cookie_t cookie) {
        xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(c, cookie, nullptr);
        const xcb_atom_t found = a ? a->atom : XCB_ATOM_NONE;
        free(a);
        return found;
    };
    const auto wmStateCookie = intern("WM_STATE"), netStateCookie = intern("_NET_WM_STATE"),
               hiddenCookie = intern("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t wmState = atom(wmStateCookie), netState = atom(netStateCookie), hidden = atom(hiddenCookie);
    if (wmState == XCB_ATOM_NONE || netState == XCB_ATOM_NONE || hidden == XCB_ATOM_NONE)
        return false;
    const auto stateCookie = xcb_get_property(c, 0, win, wmState, wmState, 0, 2);
    const auto statesCookie = xcb_get_property(c, 0, win, netState, XCB_ATOM_ATOM, 0, 64);
    xcb_get_property_reply_t* state = xcb_get_property_reply(c, stateCookie, nullptr);
    xcb_get_property_reply_t* states = xcb_get_property_reply(c, statesCookie, nullptr);
    // WM_STATE: the state first (3: iconic).
    bool iconic = state && state->format == 32 && xcb_get_property_value_length(state) >= 4 &&
                  static_cast<const uint32_t*>(xcb_get_property_value(state))[0] == 3;
    if (!iconic && states && states->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(states));
        const auto* end = v + xcb_get_property_value_length(states) / 4;
        iconic = std::find(v, end, hidden) != end;
    }
    free(state);
    free(states);
    return iconic;
}

// Asks the window manager to bring back a window it holds minimised: a client maps its window
// again to leave the iconic state (what Qt does itself to restore a window it knows minimised).
void askToLeaveIconic(const QWidget* w)
{
    xcb_connection_t* c = x11Connection();
    if (!c || !w->internalWinId())
        return;
    xcb_map_window(c, xcb_window_t(w->internalWinId()));
    xcb_flush(c);
}

std::optional<Framed> framedOnScreen(const QWidget* w)
{
    xcb_connection_t* c = x11Connection();
    const QWindow* handle = w->windowHandle();
    if (!c || !handle || !w->internalWinId())
        return std::nullopt;
    const auto win = xcb_window_t(w->internalWinId());
    const xcb_atom_t extents = frameExtentsAtom(c);
    if (extents == XCB_ATOM_NONE)
        return std::nullopt;
    // Asked together, answered in turn.
    const auto attrCookie = xcb_get_window_attributes(c, win);
    const auto treeCookie = xcb_query_tree(c, win);
    const auto extentsCookie = xcb_get_property(c, 0, win, extents, XCB_ATOM_CARDINAL, 0, 4);
    xcb_get_window_attributes_reply_t* attr = xcb_get_window_attributes_reply(c, attrCookie, nullptr);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, treeCookie, nullptr);
    xcb_get_property_reply_t* prop = xcb_get_property_reply(c, extentsCookie, nullptr);
    std::optional<Framed> framed;
    // Shown (its frame mapped), inside a frame (its parent is not the screen's root), and the
    // frame's size told: the window manager has placed it.
    if (attr && tree && prop && attr->map_state == XCB_MAP_STATE_VIEWABLE && tree->parent != tree->root &&
        prop->type == XCB_ATOM_CARDINAL && prop->format == 32 && xcb_get_property_value_length(prop) == 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(prop));
        xcb_translate_coordinates_reply_t* at =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, win, tree->root, 0, 0), nullptr);
        if (at) {
            // The server counts in device pixels, the program in its own.
            const qreal ratio = handle->devicePixelRatio() > 0 ? handle->devicePixelRatio() : 1.0;
            const auto own = [ratio](int n) { return qRound(n / ratio); };
            // _NET_FRAME_EXTENTS: left, right, top, bottom
            framed = Framed{QPoint(own(at->dst_x), own(at->dst_y)),
                            QMargins(own(int(v[0])), own(int(v[2])), own(int(v[1])), own(int(v[3])))};
            free(at);
        }
    }
    free(attr);
    free(tree);
    free(prop);
    return framed;
}

// The frame the window manager has made round a window (framed: its parent is not the root),
// as the X server tells it now; none while it has not framed it.
std::optional<QMargins> frameExtents(const QWidget* w)
{
    xcb_connection_t* c = x11Connection();
    const QWindow* handle = w->windowHandle();
    if (!c || !handle || !w->internalWinId())
        return std::nullopt;
    const auto win = xcb_window_t(w->internalWinId());
    const xcb_atom_t extents = frameExtentsAtom(c);
    if (extents == XCB_ATOM_NONE)
        return std::nullopt;
    const auto treeCookie = xcb_query_tree(c, win);
    const auto extentsCookie = xcb_get_property(c, 0, win, extents, XCB_ATOM_CARDINAL, 0, 4);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, treeCookie, nullptr);
    xcb_get_property_reply_t* prop = xcb_get_property_reply(c, extentsCookie, nullptr);
    std::optional<QMargins> frame;
    if (tree && prop && tree->parent != tree->root && prop->type == XCB_ATOM_CARDINAL && prop->format == 32 &&
        xcb_get_property_value_length(prop) == 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(prop));
        const qreal ratio = handle->devicePixelRatio() > 0 ? handle->devicePixelRatio() : 1.0;
        const auto own = [ratio](uint32_t n) { return qRound(int(n) / ratio); };
        // _NET_FRAME_EXTENTS: left, right, top, bottom
        frame = QMargins(own(v[0]), own(v[2]), own(v[1]), own(v[3]));
    }
    free(tree);
    free(prop);
    return frame;
}

// The window's inside as the X server has it on the screen now (its place read through the
// frame, if any, to the root), in the program's pixels; none off X or while it is not shown.
std::optional<QRect> insideOnServer(const QWidget* w)
{
    xcb_connection_t* c = x11Connection();
    const QWindow* handle = w->windowHandle();
    if (!c || !handle || !w->internalWinId())
        return std::nullopt;
    const auto win = xcb_window_t(w->internalWinId());
    const auto attrCookie = xcb_get_window_attributes(c, win);
    const auto geometryCookie = xcb_get_geometry(c, win);
    xcb_get_window_attributes_reply_t* attr = xcb_get_window_attributes_reply(c, attrCookie, nullptr);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, geometryCookie, nullptr);
    std::optional<QRect> inside;
    if (attr && geometry && attr->map_state == XCB_MAP_STATE_VIEWABLE) {
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, win, geometry->root, 0, 0), nullptr);
        if (at) {
            const qreal ratio = handle->devicePixelRatio() > 0 ? handle->devicePixelRatio() : 1.0;
            const auto own = [ratio](int n) { return qRound(n / ratio); };
            inside = QRect(own(at->dst_x), own(at->dst_y), own(geometry->width), own(geometry->height));
            free(at);
        }
    }
    free(attr);
    free(geometry);
    return inside;
}

constexpr const char* kPlacedByProgram = "ui.placedByProgram";
constexpr const char* kComesWhollyOnScreen = "ui.comesWhollyOnScreen";

// Watches the windows the program shows until the desktop has framed them where they stay, and
// brings a title bar that lies above the work area down onto it. A window the desktop shows again
// (a restore from the task bar) is where the user left it: it is not looked at. A frame is judged
// only once the desktop has finished placing it (a desktop that animates a window's coming moves
// its frame for a while): the same place read a few looks in a row.
class TitleWatch : public QObject {
public:
    TitleWatch()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        // Shown by the program; or, one still to come wholly onto the screen, restored from the
        // maximised state the desktop gave it at its showing.
        auto* w = static_cast<QWidget*>(watched);
        const bool shown = event->type() == QEvent::Show && !event->spontaneous();
        const bool restored = event->type() == QEvent::WindowStateChange && w->isVisible() &&
                              w->property(kComesWhollyOnScreen).toBool() && !w->isMaximized() &&
                              !w->isMinimized() && !w->isFullScreen();
        if ((!shown && !restored) || !w->isWindow() || !hasTitleBar(w))
            return false;
        // Only the X11 desktop frames windows where the program places them.
        static const bool framing = QGuiApplication::platformName() == QLatin1String("xcb");
        if (!framing)
            return false;
        std::erase_if(m_shown, [w](const Shown& s) { return s.window == w; });
        m_shown.push_back({w, {}, {}, 0});
        if (!m_timer.isActive())
            m_timer.start();
        return false;
    }

private:
    struct Shown {
        QPointer<QWidget> window;
        QElapsedTimer since; // from the first look
        QRect last;          // the outer rectangle the last look read
        int same;            // looks in a row that read it
    };
    // A desktop that frames nothing in 5 s never will (longer when it moves the frame all along);
    // a frame read at the same place a few looks in a row has been placed.
    static constexpr int kMostMs = 5000;
    static constexpr int kSettled = 3;

    static bool hasTitleBar(const QWidget* w)
    {
        const Qt::WindowType type = w->windowType();
        const Qt::WindowFlags flags = w->windowFlags();
        return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop &&
               !(flags & Qt::FramelessWindowHint) && !(flags & Qt::X11BypassWindowManagerHint);
    }

    void look()
    {
        std::erase_if(m_shown, [](Shown& s) {
            QWidget* w = s.window;
            if (!s.since.isValid())
                s.since.start();
            if (!w || !w->isVisible() || w->isMinimized() || w->isMaximized() || w->isFullScreen() ||
                s.since.elapsed() > 2 * kMostMs || (s.same == 0 && s.since.elapsed() > kMostMs) ||
                w->property(kPlacedByProgram).toBool())
                return true;
            const std::optional<Framed> framed = framedOnScreen(w);
            if (!framed)
                return false; // not framed yet
            const QPoint frameOffset(framed->frame.left(), framed->frame.top());
            const QRect outer(framed->inside - frameOffset, w->size().grownBy(framed->frame));
            s.same = outer == s.last ? s.same + 1 : 0;
            s.last = outer;
            if (s.same < kSettled)
                return false;
            // Placed: judged once. A window of the main window's (a tool window, a box) lies
            // wholly on the work area where it fits: the user has not placed it yet.
            QPoint place = titleOnScreen(outer.topLeft(), outer.size());
            if (ownerOf(w))
                place = placeOfCutFrame(place, outer.size());
            QSize inside = w->size();
            if (w->property(kComesWhollyOnScreen).toBool()) {
                // Brought onto the screen before its frame was known: now that it is, the frame
                // is cut to the work area and comes wholly onto it where it fits.
                w->setProperty(kComesWhollyOnScreen, QVariant());
                inside = cutToWorkArea(inside, framed->frame, place);
                place = inside != w->size() ? placeOfCutFrame(place, inside.grownBy(framed->frame))
                                            : wholeOnScreen(place, inside.grownBy(framed->frame));
            }
            // Placed by its inside, which the window manager keeps where it is asked.
            if (place != outer.topLeft() || inside != w->size())
                w->setGeometry(QRect(place + frameOffset, inside));
            return true;
        });
        if (m_shown.empty())
            m_timer.stop();
    }

    QTimer m_timer;
    std::vector<Shown> m_shown;
};

// Tells the windows it watches of each place of theirs the X server reports, in the order it
// reports them: a window manager's news of a move (sent with the place on the screen), or the
// server's own where no window manager frames the window. Qt tells a widget only of places other
// than the one it last asked for.
class PlaceWatch : public QAbstractNativeEventFilter {
public:
    void watch(QWidget* window, std::function<void(const QPoint&)> told)
    {
        std::erase_if(m_watched, [window](const Watched& w) { return !w.window || w.window == window; });
        m_watched.push_back({window, std::move(told)});
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
            return false;
        const bool sent = e->response_type & 0x80;
        const auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
        std::erase_if(m_watched, [](const Watched& w) { return !w.window; });
        for (const Watched& w : m_watched) {
            if (w.window->internalWinId() != WId(c->window))
                continue;
            // A framed window's own notices give its place in the frame: only the window
            // manager's, or those of a window the screen holds itself, give its place on it.
            const QWindow* handle = w.window->windowHandle();
            if (!handle || (!sent && framedOnScreen(w.window)))
                continue;
            const qreal ratio = handle->devicePixelRatio() > 0 ? handle->devicePixelRatio() : 1.0;
            const QPoint at(qRound(c->x / ratio), qRound(c->y / ratio));
            QMetaObject::invokeMethod(w.window, [told = w.told, at] { told(at); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    struct Watched {
        QPointer<QWidget> window;
        std::function<void(const QPoint&)> told;
    };
    std::vector<Watched> m_watched;
};

// Tells the windows it watches each time the window manager has made or changed their frames:
// the X server reports every change of a window's frame extents as a change of its property.
class FrameWatch : public QAbstractNativeEventFilter {
public:
    void watch(QWidget* window, std::function<void()> changed)
    {
        std::erase_if(m_watched, [window](const Watched& w) { return !w.window || w.window == window; });
        m_watched.push_back({window, std::move(changed)});
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        xcb_connection_t* c = x11Connection();
        if (!c || p->atom != frameExtentsAtom(c))
            return false;
        std::erase_if(m_watched, [](const Watched& w) { return !w.window; });
        for (const Watched& w : m_watched)
            if (w.window->internalWinId() == WId(p->window))
                // From the event loop, once Qt has taken the news of the frame as well.
                QMetaObject::invokeMethod(w.window, w.changed, Qt::QueuedConnection);
        return false;
    }

private:
    struct Watched {
        QPointer<QWidget> window;
        std::function<void()> changed;
    };
    std::vector<Watched> m_watched;
};

// Brings back the windows without a minimise box that a minimise reached: at once where it
// reached one alone; with their owner where it came with the owner's.
class MinimiseWatch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::WindowStateChange || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || !framedByDesktop(w))
            return false;
        const bool wasMinimised = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
        if (hasMinimiseBox(w)) {
            // An owner restored: what was minimised with it comes back with it.
            if (wasMinimised && !w->isMinimized())
                QMetaObject::invokeMethod(this, [] { bringBackOwned(); }, Qt::QueuedConnection);
            return false;
        }
        // Judged once the desktop's news of the same stroke has come in: a window manager tells of
        // the owner's minimise before or after that of the windows it took with it.
        if (w->isMinimized() && !wasMinimised)
            QMetaObject::invokeMethod(w, [w] { undoMinimise(w); }, Qt::QueuedConnection);
        return false;
    }

private:
    static bool framedByDesktop(const QWidget* w)
    {
        const Qt::WindowType type = w->windowType();
        const Qt::WindowFlags flags = w->windowFlags();
        return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop &&
               !(flags & Qt::FramelessWindowHint) && !(flags & Qt::X11BypassWindowManagerHint);
    }

    // Whether the window's own owner, or its owner's, is minimised: the window went with it and
    // comes back with it.
    static bool ownerMinimised(const QWidget* w)
    {
        int depth = 0; // a chain of owners is short; a loop in it ends here
        for (const QWidget* owner = ownerOf(w); owner && depth < 16; owner = ownerOf(owner), ++depth)
            if (owner->isVisible() && owner->isMinimized())
                return true;
        return false;
    }

    static void undoMinimise(QWidget* w)
    {
        if (!w->isVisible() || !w->isMinimized() || ownerMinimised(w))
            return;
        showRestored(w);
    }

    static void bringBackOwned()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isMinimized() && !hasMinimiseBox(w) && framedByDesktop(w) && !ownerMinimised(w))
                showRestored(w, QApplication::activeModalWidget() == w);
    }
};

// A window the program showed again while the window manager held it minimised and Qt had not
// heard of it yet: once the news is in (Qt holds it minimised), it is restored as any minimised
// window is. The watch ends once the window is back in sight, or after a while where no news
// comes (a later minimise by the user is the user's own).
class RestoreOnNews : public QObject {
public:
    static void watch(QWidget* window, bool activate)
    {
        for (QObject* child : window->children())
            if (auto* w = dynamic_cast<RestoreOnNews*>(child))
                w->deleteLater();
        new RestoreOnNews(window, activate);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::WindowStateChange && m_window->isMinimized())
            QMetaObject::invokeMethod(this, [this] { restore(); }, Qt::QueuedConnection);
        return false;
    }

private:
    RestoreOnNews(QWidget* window, bool activate) : QObject(window), m_window(window), m_activate(activate)
    {
        window->installEventFilter(this);
        m_since.start();
        m_look.setInterval(20);
        connect(&m_look, &QTimer::timeout, this, [this] {
            if (m_since.elapsed() > kMostMs || !m_window->isVisible() ||
                (!m_window->isMinimized() && !iconicOnServer(m_window)))
                deleteLater();
        });
        m_look.start();
    }

    void restore()
    {
        if (!m_window->isVisible() || !m_window->isMinimized())
            return;
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
        m_window->show();
        m_window->raise();
        if (m_activate)
            m_window->activateWindow();
    }

    // The news of a minimise comes within moments, later on a busy machine.
    static constexpr int kMostMs = 10000;
    QWidget* m_window;
    bool m_activate;
    QElapsedTimer m_since;
    QTimer m_look;
};

constexpr qreal kSmallestReadable = 6.0; // points

// The font one step smaller (half a point, or a pixel); false when that would no longer read.
bool smaller(QFont& font)
{
    if (font.pointSizeF() > 0) {
        if (font.pointSizeF() - 0.5 < kSmallestReadable)
            return false;
        font.setPointSizeF(font.pointSizeF() - 0.5);
    } else {
        if (font.pixelSize() - 1 < 8)
            return false;
        font.setPixelSize(font.pixelSize() - 1);
    }
    return true;
}

QString withoutMnemonic(QString text)
{
    text.replace("&&", QChar(0x1));
    text.remove('&');
    text.replace(QChar(0x1), "&");
    return text;
}

// The area a label draws its text in, as QLabel lays it out.
QRect labelRoom(const QLabel* l, const QFontMetrics& fm)
{
    QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    int indent = l->indent();
    if (indent < 0 && l->frameWidth() > 0)
        indent = fm.horizontalAdvance(QLatin1Char('x')) / 2;
    // The indent moves the text off every edge its alignment names, the top and bottom too.
    if (indent > 0) {
        if (l->alignment() & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        if (l->alignment() & Qt::AlignRight)
            room.setRight(room.right() - indent);
        if (l->alignment() & Qt::AlignTop)
            room.setTop(room.top() + indent);
        if (l->alignment() & Qt::AlignBottom)
            room.setBottom(room.bottom() - indent);
    }
    return room;
}

enum class Fit { Fits, FitsWrapped, Cut };

Fit labelFit(const QLabel* l, const QFont& font, bool wrap)
{
    const QFontMetrics fm(font);
    const QRect room = labelRoom(l, fm);
    const QString text = l->text();
    const QRect line = fm.boundingRect(room, int(l->alignment()), text);
    if (!l->wordWrap() && line.width() <= room.width() && line.height() <= room.height())
        return Fit::Fits;
    if (!wrap && !l->wordWrap())
        return Fit::Cut;
    const QRect wrapped = fm.boundingRect(room, int(l->alignment()) | Qt::TextWordWrap, text);
    if (wrapped.width() <= room.width() && wrapped.height() <= room.height())
        return Fit::FitsWrapped;
    return Fit::Cut;
}

QRect buttonRoom(const QAbstractButton* b, const QFont& font)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.fontMetrics = QFontMetrics(font);
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(b))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(b))
        element = QStyle::SE_RadioButtonContents;
    return b->style()->subElementRect(element, &opt, b);
}

// The caption broken at blanks into the lines the box has room for (runs of blanks at a break
// go); empty when it needs more lines than that.
QString brokenCaption(const QString& text, const QFontMetrics& fm, const QRect& room)
{
    const int lines = room.height() / std::max(1, fm.lineSpacing());
    if (lines < 2)
        return QString();
    QStringList out;
    QString line;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        if (fm.horizontalAdvance(longer) <= room.width() || line.isEmpty()) {
            line = longer;
        } else {
            out << line;
            line = word;
        }
    }
    out << line;
    for (const QString& l : out)
        if (fm.horizontalAdvance(l) > room.width())
            return QString();
    return out.size() <= lines ? out.join('\n') : QString();
}

bool buttonFits(const QAbstractButton* b, const QFont& font)
{
    const QRect room = buttonRoom(b, font);
    const QRect need = QFontMetrics(font).boundingRect(room, Qt::AlignLeft | Qt::AlignVCenter, withoutMnemonic(b->text()));
    return need.width() <= room.width() && need.height() <= room.height() + 2;
}

double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// Text that reads; text of a control that is off may read less well, as it does on the desktop.
constexpr double kReadable = 4.5;
constexpr double kReadableWhenOff = 2.5;

// The pairs of background and text a control draws with.
constexpr std::pair<QPalette::ColorRole, QPalette::ColorRole> kDrawnOn[] = {
    {QPalette::Window, QPalette::WindowText}, {QPalette::Base, QPalette::Text}, {QPalette::Button, QPalette::ButtonText}};

// Gives the widget's text a readable colour wherever it stands on a background that is not the
// desktop's and its text colour is the desktop's.
void makeReadable(QWidget* w)
{
    const QPalette desktop = QApplication::palette(w);
    QPalette p = w->palette();
    bool changed = false;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        for (const auto& [backRole, textRole] : kDrawnOn) {
            const QColor back = p.color(group, backRole), text = p.color(group, textRole);
            // The program's own text colour stays; the desktop's, or one given here for another
            // background (inherited from the window), is put right.
            const bool given = text == desktop.color(group, textRole) || text == QColor(Qt::black) ||
                               text == QColor(Qt::white) || off;
            // A background the widget shares with its parent is put right on the parent, whose
            // text colour it takes.
            const QWidget* parent = w->isWindow() ? nullptr : w->parentWidget();
            if (back == desktop.color(group, backRole) || !given ||
                (parent && parent->palette().color(group, backRole) == back) ||
                contrast(back, text) >= (off ? kReadableWhenOff : kReadable))
                continue;
            QColor readable = readableOn(back);
            if (off) {
                // Greyed towards the background, still plainly there.
                readable = QColor::fromRgbF(0.6 * readable.redF() + 0.4 * back.redF(),
                                            0.6 * readable.greenF() + 0.4 * back.greenF(),
                                            0.6 * readable.blueF() + 0.4 * back.blueF());
            }
            p.setColor(group, textRole, readable);
            changed = true;
        }
    }
    if (changed)
        w->setPalette(p);
}

class TextWatch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish) && watched->isWidgetType())
            makeReadable(static_cast<QWidget*>(watched));
        return false;
    }
};

class CaptionWatch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            fitCaption(static_cast<QWidget*>(watched));
        return false;
    }
};

}

bool fitCaption(QWidget* w)
{
    auto* label = qobject_cast<QLabel*>(w);
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (label && (label->text().trimmed().isEmpty() || !label->pixmap().isNull() ||
                  label->textFormat() == Qt::RichText ||
                  (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))))
        return true;
    if (button && (button->text().trimmed().isEmpty() ||
                   !(qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QPushButton*>(w))))
        return true;
    if (!label && !button)
        return true;
    if (dynamic_cast<FitLabel*>(w))
        return true; // it fits each text when it draws it
    QFont font = w->font();
    // A label with a border frames a row of controls: its caption keeps to its first line, as
    // the next lines would lie under them; other labels wrap first, then take a smaller font.
    const bool framing = label && label->frameWidth() > 0;
    if (label && !framing && labelFit(label, font, true) == Fit::FitsWrapped) {
        label->setWordWrap(true);
        return true;
    }
    while (true) {
        if (label) {
            const Fit fit = labelFit(label, font, !framing);
            if (fit != Fit::Cut) {
                if (fit == Fit::FitsWrapped)
                    label->setWordWrap(true);
                break;
            }
        } else if (buttonFits(button, font)) {
            break;
        } else if (!qobject_cast<QPushButton*>(w) && !button->text().contains('\n')) {
            // A check box or option button as tall as two lines or more wraps its caption.
            const QString broken =
                brokenCaption(withoutMnemonic(button->text()), QFontMetrics(font), buttonRoom(button, font));
            if (!broken.isEmpty()) {
                button->setText(broken);
                break;
            }
        }
        if (!smaller(font))
            return false;
    }
    if (font != w->font())
        w->setFont(font);
    return true;
}

QFont fontToFit(QFont font, const QString& text, int width, int height)
{
    auto fits = [&] {
        const QFontMetrics fm(font);
        return fm.horizontalAdvance(text) <= width && fm.height() <= height;
    };
    while (!fits())
        if (!smaller(font))
            break;
    return font;
}

void fitListToItems(QListWidget* list)
{
    int width = 0, height = 0;
    for (int i = 0; i < list->count(); ++i) {
        const QSize need = list->sizeHintForIndex(list->model()->index(i, 0));
        width = std::max(width, need.width());
        height += need.height() + 2 * list->spacing();
    }
    const int frame = 2 * list->frameWidth();
    list->resize(std::max(list->width(), width + frame), std::max(list->height(), height + frame));
}

void keepTitleBarsOnScreen()
{
    static TitleWatch* watch = nullptr;
    if (watch || !qApp)
        return;
    watch = new TitleWatch;
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
}

void keepUnminimisableInSight()
{
    static MinimiseWatch* watch = nullptr;
    if (watch || !qApp)
        return;
    watch = new MinimiseWatch;
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
}

namespace {
// Shows a plain tooltip too wide for the work area (a file's name or an address without blanks)
// wrapped to it, long words too, instead of the one line the toolkit gives it.
class ToolTipFit : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        const QString tip = w->toolTip();
        if (tip.isEmpty() || Qt::mightBeRichText(tip))
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QScreen* screen = QGuiApplication::screenAt(help->globalPos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return false;
        // Room for the tooltip's own margins and border.
        constexpr int kTipRoom = 24;
        const QFontMetrics metrics(QToolTip::font());
        int widest = 0;
        for (const QString& line : tip.split('\n'))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        if (widest + kTipRoom <= screen->availableGeometry().width())
            return false;
        // A place to wrap (a zero-width space) every so many characters of a run without blanks;
        // the toolkit then wraps a tooltip wider than the screen.
        constexpr int kRun = 40;
        QString shown;
        int run = 0;
        for (const QChar c : tip) {
            shown += c;
            run = c.isSpace() ? 0 : run + 1;
            if (run >= kRun) {
                shown += QChar(0x200B);
                run = 0;
            }
        }
        QToolTip::showText(help->globalPos(), shown, w);
        return true;
    }
};
} // namespace

void keepToolTipsOnScreen()
{
    static ToolTipFit* fit = nullptr;
    if (fit || !qApp)
        return;
    fit = new ToolTipFit;
    fit->setParent(qApp);
    qApp->installEventFilter(fit);
}

bool hasMinimiseBox(const QWidget* window) { return window->windowFlags() & Qt::WindowMinimizeButtonHint; }

namespace {
QPointer<QWidget>& mainWindow()
{
    static QPointer<QWidget> main;
    return main;
}
}

void setMainWindow(QWidget* window) { mainWindow() = window; }

QWidget* ownerOf(const QWidget* window)
{
    if (!window)
        return nullptr;
    if (const QWidget* parent = window->parentWidget())
        return parent->window();
    QWidget* main = mainWindow();
    return main && main != window ? main : nullptr;
}

void showRestored(QWidget* window, bool activate)
{
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    } else if (window->isVisible() && iconicOnServer(window)) {
        // Minimised by the window manager, and the news has not reached Qt yet: Qt's restore
        // would do nothing, and the news, once in, would leave the window minimised. It is asked
        // back now, and restored again once the news is in: the manager may have marked it
        // minimised before it had done hiding it, when the ask does nothing.
        askToLeaveIconic(window);
        RestoreOnNews::watch(window, activate);
    }
    window->show();
    window->raise();
    if (activate)
        window->activateWindow();
}

void placedByProgram(QWidget* window, bool placed) { window->setProperty(kPlacedByProgram, placed); }

void comesWhollyOnScreen(QWidget* window) { window->setProperty(kComesWhollyOnScreen, true); }

QMargins frameOf(const QWidget* window)
{
    if (const std::optional<QMargins> frame = frameExtents(window))
        return *frame;
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

void moveFrame(QWidget* window, const QPoint& framePlace)
{
    const QMargins frame = frameOf(window);
    const QRect to(framePlace + QPoint(frame.left(), frame.top()), window->size());
    if (window->geometry() != to) {
        window->setGeometry(to);
        return;
    }
    // Qt holds a place it asked for as the window's until the desktop tells of another, and asks
    // nothing for it again. A desktop that left the window where it was and told of nothing new
    // (busy, or placing it at that moment) would keep it there: the X server is asked itself.
    const std::optional<QRect> now = insideOnServer(window);
    xcb_connection_t* c = x11Connection();
    if (!now || now->topLeft() == to.topLeft() || !c)
        return;
    const qreal ratio = window->devicePixelRatioF() > 0 ? window->devicePixelRatioF() : 1.0;
    const uint32_t values[] = {uint32_t(qRound(to.x() * ratio)), uint32_t(qRound(to.y() * ratio))};
    xcb_configure_window(c, xcb_window_t(window->internalWinId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c);
}

std::optional<QRect> frameOnServer(const QWidget* window)
{
    const std::optional<QRect> inside = insideOnServer(window);
    if (!inside)
        return std::nullopt;
    return inside->marginsAdded(frameOf(window));
}

void onFrameChange(QWidget* window, std::function<void()> changed)
{
    static FrameWatch* watch = nullptr;
    if (!qApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (!watch) {
        watch = new FrameWatch;
        qApp->installNativeEventFilter(watch);
    }
    watch->watch(window, std::move(changed));
}

void onPlaceNews(QWidget* window, std::function<void(const QPoint&)> told)
{
    static PlaceWatch* watch = nullptr;
    if (!qApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (!watch) {
        watch = new PlaceWatch;
        qApp->installNativeEventFilter(watch);
    }
    watch->watch(window, std::move(told));
}

void keepAbove(QWidget* window, const QWidget* owner)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window->windowHandle() || !owner->windowHandle() || !window->isVisible() ||
        !owner->isVisible())
        return;
    xcb_connection_t* c = x11->connection();
    const auto own = xcb_window_t(window->winId());
    const auto other = xcb_window_t(owner->winId());
    // The root's children, bottom to top. A window manager's frames are its children instead of
    // the windows themselves: the window manager keeps an owned window above its owner.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    int ownAt = -1, otherAt = -1;
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        if (children[i] == own)
            ownAt = i;
        else if (children[i] == other)
            otherAt = i;
    }
    free(tree);
    if (ownAt < 0 || otherAt < 0 || ownAt > otherAt)
        return;
    // Right above the owner: the windows of other programs keep their places.
    const uint32_t values[] = {other, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, own, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    xcb_flush(c);
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& background)
{
    const QColor dark(0, 0, 0), light(255, 255, 255);
    return contrast(background, dark) >= contrast(background, light) ? dark : light;
}

void keepTextReadable()
{
    static TextWatch* watch = nullptr;
    if (watch || !qApp)
        return;
    watch = new TextWatch;
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
}

void keepCaptionsReadable()
{
    static CaptionWatch* watch = nullptr;
    if (watch || !qApp)
        return;
    watch = new CaptionWatch;
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
}

QFont FitLabel::shownFont() const
{
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    return fontToFit(font(), text(), room.width(), room.height());
}

QString FitLabel::shownText() const
{
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    return QFontMetrics(shownFont()).elidedText(text(), Qt::ElideMiddle, room.width());
}

void FitLabel::paintEvent(QPaintEvent* event)
{
    if (text().isEmpty() || wordWrap() || textFormat() != Qt::PlainText) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    drawFrame(&p);
    p.setFont(shownFont());
    p.setPen(palette().color(foregroundRole()));
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    p.drawText(room, int(alignment()) | Qt::TextSingleLine, shownText());
}

bool Activation::isActivation(const QWidget* window, const QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        m_shownNotActivated = true;
        return true;
    case QEvent::Hide:
        m_shownNotActivated = false;
        return false;
    case QEvent::WindowActivate:
        if (!window->isVisible())
            return false;
        if (m_shownNotActivated) {
            m_shownNotActivated = false;
            return false;
        }
        return true;
    default:
        return false;
    }
}

}
