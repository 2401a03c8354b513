#include "windowTests.h"
#include "core/mainModule.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include <QApplication>
#include <QScreen>
#include <xcb/xcb.h>
#include <atomic>
#include <thread>

using desktopSession::waitFor;
using desktopSession::xdotool;
using windowTests::screenArea;
using windowTests::showMainStoredAt;
using windowTests::text;

namespace {
// Where the main window and the glued player lie, under each window manager: what the user sees.
class WindowPlaces : public UnderManagerTest {
protected:
    // Waits until the main window and the glued player lie against each other, wholly in the work
    // area, neither over the other, the player no wider than the main window's part on the
    // screen; true when they do. main and player hold what was seen last.
    bool besideEachOther(frmMain* f, QRect& main, QRect& player)
    {
        const QRect area = screenArea();
        return waitFor([&] {
            main = seen(f);
            player = seen(frmPlayer::get());
            const bool against = player.bottom() + 1 == main.top() || player.top() == main.bottom() + 1;
            return !f->isMaximized() && !main.isEmpty() && !player.isEmpty() && against && area.contains(main) &&
                   area.contains(player) && !player.intersects(main) && player.left() == main.left() &&
                   player.width() == main.width();
        });
    }
    // The stored size of the main window's inside, in pixels.
    static QSize storedSize()
    {
        return QSize(registry::getSetting("velloquin", "windows", "mainWidth", "0").toInt() / 15,
                     registry::getSetting("velloquin", "windows", "mainHeight", "0").toInt() / 15);
    }
};
} // namespace

// Maximised with the player glued below or above it, by the program or by the desktop (the title
// bar's button), the main window returns to the normal state against the top of the work area (or
// below the player), its frame as wide as the work area, the player in sight against it; whatever
// order the desktop tells the new size and the maximised state in (xfwm4 tells the size first),
// and whatever frame the desktop gives a maximised window (xfwm4's has no side borders).
TEST_P(WindowPlaces, MaximisingTheMainWindowLeavesTheGluedPlayerInSight)
{
    writeFile(tmp("a.mp3"), "x");
    {
        for (const bool byDesktop : {false, true}) {
            // Where no window manager runs, nothing maximises a window but the program.
            if (byDesktop && !framing())
                continue;
            SCOPED_TRACE(byDesktop ? "maximised by the title bar" : "maximised by the program");
            for (const bool top : {false, true}) {
                SCOPED_TRACE(top ? "glued to the top" : "glued to the bottom");
                frmMain* f = showMainStoredAt("1500", "3000");
                ASSERT_FALSE(settled(f).isEmpty());
                ASSERT_TRUE(frmPlayer::playURL(win(tmp("a.mp3")), true));
                frmPlayer* p = frmPlayer::get();
                if (top)
                    p->mnuGlueTop->trigger();
                ASSERT_FALSE(settled(p).isEmpty());

                const QRect area = screenArea();
                QRect main, player;
                const auto roomLeft = [&] {
                    main = seen(f);
                    player = seen(p);
                    const bool against =
                        top ? player.bottom() + 1 == main.top() : player.top() == main.bottom() + 1;
                    return !f->isMaximized() && !main.isEmpty() && !player.isEmpty() && against &&
                           main.left() == area.left() && main.width() == area.width() &&
                           (top ? player.top() : main.top()) == area.top() &&
                           (top ? main : player).bottom() == area.bottom();
                };
                if (byDesktop)
                    ASSERT_TRUE(desktopSession::maximiseFromTitleBar(f));
                else
                    f->showMaximized();
                waitFor(roomLeft);
                // Where it stays once the desktop and the program are done with it.
                main = settled(f);
                player = settled(p);
                EXPECT_FALSE(f->isMaximized());
                EXPECT_EQ(main.left(), area.left());
                EXPECT_EQ(main.width(), area.width()) << "the frame overhangs the work area";
                EXPECT_EQ((top ? player : main).top(), area.top());
                EXPECT_EQ(top ? player.bottom() + 1 : player.top(), top ? main.top() : main.bottom() + 1);
                EXPECT_EQ(player.left(), main.left());
                EXPECT_EQ(player.width(), main.width());
                // Together they fill the work area, to the pixel.
                EXPECT_EQ((top ? main : player).bottom(), area.bottom());
                frmPlayer::unload();
                frmMain::unload();
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
}

// A glued player lies wholly in the work area, against the main window's frame and never over it:
// on its own side where it fits, on the other while it does not; a main window too tall to leave
// room on either side (the player glued below it at its first showing) steps aside and is made
// shorter. So under openbox with a dock along the
// bottom of the screen, under xfwm4 and with no window manager, for a main window stored high
// (at the top) and low on the screen, and one stored nearly as tall as the screen.
TEST_P(WindowPlaces, AGluedPlayerLiesInTheWorkAreaBesideTheMainWindow)
{
    writeFile(tmp("a.mp3"), "x");
    {
        const windowTests::Dock dock(manager() == "openbox");
        if (manager() == "openbox")
            ASSERT_TRUE(dock.made()) << "the dock did not take its strip of the screen";
        const QRect area = screenArea();
        enum Stored { High, Low, Tall };
        for (const Stored stored : {High, Low, Tall}) {
            SCOPED_TRACE(stored == High ? "stored high" : stored == Low ? "stored low" : "stored tall");
            for (const bool top : {false, true}) {
                SCOPED_TRACE(top ? "glued to the top" : "glued to the bottom");
                // Low: the frame's bottom 30 px above the work area's. Tall: 60 px less than it.
                const int height = stored == Tall ? area.height() - 60 : 538;
                registry::saveSetting("velloquin", "windows", "mainHeight", QByteArray::number(height * 15));
                const int frameTop = stored == Low ? area.bottom() + 1 - 30 - (height + 30) : area.top();
                frmMain* f = showMainStoredAt("1500", QByteArray::number(frameTop * 15).constData());
                ASSERT_FALSE(settled(f).isEmpty());
                ASSERT_TRUE(frmPlayer::playURL(win(tmp("a.mp3")), true));
                frmPlayer* p = frmPlayer::get();
                if (top)
                    p->mnuGlueTop->trigger();

                QRect main, player;
                const auto inPlace = [&] {
                    main = seen(f);
                    player = seen(p);
                    const bool against = player.bottom() + 1 == main.top() || player.top() == main.bottom() + 1;
                    return !main.isEmpty() && !player.isEmpty() && against && area.contains(player) &&
                           !player.intersects(main) && player.left() == main.left() && player.width() == main.width();
                };
                waitFor(inPlace);
                // Where they stay once the desktop and the program are done with them.
                main = settled(f);
                player = settled(p);
                SCOPED_TRACE("main " + text(main) + ", player " + text(player) + ", work area " + text(area));
                EXPECT_TRUE(area.contains(player)) << "the player is not wholly in the work area";
                EXPECT_FALSE(player.intersects(main)) << "the frames overlap";
                EXPECT_TRUE(player.bottom() + 1 == main.top() || player.top() == main.bottom() + 1)
                    << "the player is not against the main window";
                EXPECT_EQ(player.left(), main.left());
                EXPECT_EQ(player.width(), main.width());
                EXPECT_TRUE(area.contains(main)) << "the main window is not wholly in the work area";
                // On its own side where there is room for it there.
                if (stored == High)
                    EXPECT_EQ(player.top() == main.bottom() + 1, true) << "room below, yet not there";
                if (stored == Low)
                    EXPECT_EQ(player.bottom() + 1 == main.top(), true) << "room above, yet not there";
                // Tall, the main window was made shorter to leave the player room: then glued to the
                // top, the player goes below while it does not fit above.
                frmPlayer::unload();
                frmMain::unload();
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
}


// The program last ran on a larger screen: its stored size twice the screen's. It opens with its
// frame wholly in the work area (openbox with a dock along the bottom of the screen), or maximised
// by a window manager that maximises a window as large as the work area (xfwm4); the first Play
// shows the player beside it, both wholly in the work area; and the player is never wider than
// the part of the main window on the screen.
TEST_P(WindowPlaces, AStoredSizeLargerThanTheScreenIsCutToTheWorkArea)
{
    const windowTests::Dock dock(manager() == "openbox");
    if (manager() == "openbox")
        ASSERT_TRUE(dock.made()) << "the dock did not take its strip of the screen";
    const QRect area = screenArea();
    const QRect screen = QApplication::primaryScreen()->geometry();
    registry::saveSetting("velloquin", "windows", "mainWidth", QByteArray::number(2 * screen.width() * 15));
    registry::saveSetting("velloquin", "windows", "mainHeight", QByteArray::number(2 * screen.height() * 15));
    frmMain* f = showMainStoredAt("0", "0");
    QRect main;
    waitFor([&] { return area.contains(main = seen(f)); });
    main = settled(f);
    EXPECT_TRUE(area.contains(main)) << "main " << text(main) << ", work area " << text(area);

    writeFile(tmp("a.mp3"), "x");
    ASSERT_TRUE(frmPlayer::playURL(win(tmp("a.mp3")), true));
    QRect player;
    besideEachOther(f, main, player);
    main = settled(f);
    player = settled(frmPlayer::get());
    SCOPED_TRACE("main " + text(main) + ", player " + text(player) + ", work area " + text(area));
    EXPECT_FALSE(f->isMaximized());
    EXPECT_TRUE(area.contains(main));
    EXPECT_TRUE(area.contains(player));
    EXPECT_FALSE(player.intersects(main));
    EXPECT_EQ(player.left(), main.left());
    EXPECT_EQ(player.width(), main.width());

    // A main window of its designed size pushed part way off the left of the screen by the user:
    // the player is only as wide as the part of the main window on the screen.
    frmPlayer::unload();
    frmMain::unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    registry::saveSetting("velloquin", "windows", "mainWidth", "10335");
    registry::saveSetting("velloquin", "windows", "mainHeight", "8070");
    f = showMainStoredAt("1500", "1500");
    main = settled(f);
    ASSERT_TRUE(frmPlayer::playURL(win(tmp("a.mp3")), true));
    besideEachOther(f, main, player);
    const QPoint place(area.left() - main.width() / 3, main.top());
    if (framing())
        ASSERT_TRUE(desktopSession::moveByUser(f, place));
    else
        f->move(place);
    QRect moved;
    waitFor([&] {
        moved = seen(f);
        player = seen(frmPlayer::get());
        return moved.left() < area.left() && player.left() == area.left() && player.right() == moved.right();
    });
    moved = settled(f);
    player = settled(frmPlayer::get());
    ASSERT_LT(moved.left(), area.left()) << "not moved off the left: " << text(moved);
    EXPECT_EQ(player.left(), area.left()) << "player " << text(player) << ", main " << text(moved);
    EXPECT_EQ(player.right(), moved.right());
}

// The main window maximised before the first Play (by its title bar's button, or by the program
// where no window manager runs): the Play shows the player glued below it, as when the window is
// maximised with the player shown: the main window back in the normal state, the two side by side
// filling the work area, the player over none of the list.
TEST_P(WindowPlaces, MaximisedBeforeTheFirstPlayTheMainWindowLeavesThePlayerRoom)
{
    frmMain* f = showMainStoredAt("1500", "3000");
    ASSERT_FALSE(settled(f).isEmpty());
    if (framing())
        ASSERT_TRUE(desktopSession::maximiseFromTitleBar(f));
    else
        f->showMaximized();
    ASSERT_TRUE(waitFor([&] { return f->isMaximized(); })) << "not maximised";
    settled(f);
    writeFile(tmp("a.mp3"), "x");
    ASSERT_TRUE(frmPlayer::playURL(win(tmp("a.mp3")), true));
    QRect main, player;
    const bool beside = besideEachOther(f, main, player);
    main = settled(f);
    player = settled(frmPlayer::get());
    const QRect area = screenArea();
    EXPECT_TRUE(beside) << "main " << text(main) << " maximised " << f->isMaximized() << ", player " << text(player);
    EXPECT_EQ(player.top(), main.bottom() + 1);
    EXPECT_EQ(main.top(), area.top());
    EXPECT_EQ(player.bottom(), area.bottom());
    EXPECT_EQ(main.width(), area.width());
}

// The player takes the side that has room; the main window moves, or is made shorter, only when
// neither side has room, and only by what is missing there, on the side that needs less. A size
// the program gave it for the player is not stored as the user's.
TEST_P(WindowPlaces, TheMainWindowStepsAsideOnlyAsFarAsThePlayerNeeds)
{
    writeFile(tmp("a.mp3"), "x");
    const QRect area = screenArea();
    // The frames' heights under this window manager, from a first Play.
    frmMain* f = showMainStoredAt("1500", "1500");
    ASSERT_TRUE(frmPlayer::playURL(win(tmp("a.mp3")), true));
    const int playerHeight = settled(frmPlayer::get()).height();
    ASSERT_GT(playerHeight, 0);
    const QMargins frame = ui::frameOf(f);
    frmPlayer::unload();
    frmMain::unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    enum Case { DraggedToTheBottom, AsTallAsTheScreen, NoRoomEitherSide };
    for (const Case c : {DraggedToTheBottom, AsTallAsTheScreen, NoRoomEitherSide}) {
        SCOPED_TRACE(c == DraggedToTheBottom ? "dragged to the bottom edge"
                     : c == AsTallAsTheScreen ? "stored as tall as the screen"
                                              : "no room on either side");
        // NoRoomEitherSide: 40 px of room beside it in all, its frame 30 px higher than the player
        // needs above it (and more than 30 px lower than it needs below it).
        const int outerHeight = c == DraggedToTheBottom ? 600
                                : c == AsTallAsTheScreen ? QApplication::primaryScreen()->geometry().height()
                                                         : area.height() - playerHeight - 40;
        const int storedTop = c == NoRoomEitherSide ? area.top() + playerHeight - 30 : area.top() + 20;
        registry::saveSetting("velloquin", "windows", "mainHeight",
                              QByteArray::number((outerHeight - frame.top() - frame.bottom()) * 15));
        registry::saveSetting("velloquin", "windows", "mainWidth", "10335");
        const QSize userSize = storedSize();
        f = showMainStoredAt("1500", QByteArray::number(storedTop * 15).constData());
        // Wholly on the work area once the desktop has framed it.
        waitFor([&] { return area.contains(seen(f)); });
        QRect before = settled(f);
        ASSERT_TRUE(area.contains(before)) << text(before);
        if (c == DraggedToTheBottom) {
            const QPoint place(before.left(), area.bottom() + 1 - before.height());
            if (framing())
                ASSERT_TRUE(desktopSession::moveByUser(f, place));
            else
                f->move(place);
            waitFor([&] { return seen(f).topLeft() == place; });
            before = settled(f);
            ASSERT_EQ(before.topLeft(), place);
        }

        ASSERT_TRUE(frmPlayer::playURL(win(tmp("a.mp3")), true));
        QRect main, player;
        besideEachOther(f, main, player);
        main = settled(f);
        player = settled(frmPlayer::get());
        SCOPED_TRACE("main " + text(main) + " (was " + text(before) + "), player " + text(player) + ", work area " +
                     text(area));
        EXPECT_TRUE(area.contains(main));
        EXPECT_TRUE(area.contains(player));
        EXPECT_FALSE(player.intersects(main));
        EXPECT_TRUE(player.bottom() + 1 == main.top() || player.top() == main.bottom() + 1);
        if (c == DraggedToTheBottom) {
            // Room above it: it stays where the user put it.
            EXPECT_EQ(main, before);
            EXPECT_EQ(player.bottom() + 1, main.top());
        } else if (c == AsTallAsTheScreen) {
            // Too tall for any room beside it: made shorter by what is missing, its top kept.
            EXPECT_EQ(main.top(), before.top());
            EXPECT_EQ(main.height() + player.height(), area.height());
            EXPECT_EQ(player.top(), main.bottom() + 1);
        } else {
            // Moved by the less of what is missing on each side.
            const int missingBelow = before.bottom() + player.height() - area.bottom();
            const int missingAbove = area.top() + player.height() - before.top();
            ASSERT_GT(missingBelow, 0);
            ASSERT_GT(missingAbove, 0);
            EXPECT_EQ(main.size(), before.size());
            EXPECT_EQ(std::abs(main.top() - before.top()), std::min(missingBelow, missingAbove));
        }
        // What is stored is the user's size, not the one given for the player.
        ASSERT_TRUE(mainModule::saveSettings());
        EXPECT_EQ(storedSize(), userSize);
        frmPlayer::unload();
        frmMain::unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// With the player shown, the main window dragged down to the screen's bottom edge, its title bar
// below the work area (into a panel's strip, or below the screen): the player goes above it, and
// the main window comes up by what the player lacks there, no more; it is not brought wholly back
// onto the work area. openbox and xfwm4 keep the title bar of a window that a program or a pager
// moves on the work area (only the user's own drag takes it further): the place is reached where
// the program places its windows itself.
TEST_P(WindowPlaces, DraggedBelowTheWorkAreaTheMainWindowComesUpOnlyByWhatThePlayerLacks)
{
    if (framing())
        GTEST_SKIP() << manager().toStdString() << " keeps a title bar moved by request on the work area";
    const QRect area = screenArea();
    writeFile(tmp("a.mp3"), "x");
    registry::saveSetting("velloquin", "windows", "mainHeight", "8070");
    registry::saveSetting("velloquin", "windows", "mainWidth", "10335");
    frmMain* f = showMainStoredAt("1500", QByteArray::number((area.top() + 20) * 15).constData());
    ASSERT_TRUE(frmPlayer::playURL(win(tmp("a.mp3")), true));
    QRect main, player;
    ASSERT_TRUE(besideEachOther(f, main, player)) << "main " << text(main) << ", player " << text(player);
    main = settled(f);
    const QSize size = main.size();

    // Its title bar 17 px below the work area: the player lacks 17 px above it.
    constexpr int kLacks = 17;
    const QPoint place(main.left(), area.bottom() + 1 + kLacks);
    f->move(place);
    const bool moved = waitFor([&] {
        main = seen(f);
        player = seen(frmPlayer::get());
        return main.top() == area.bottom() + 1 && player.bottom() + 1 == main.top() && area.contains(player);
    });
    main = settled(f);
    player = settled(frmPlayer::get());
    SCOPED_TRACE("main " + text(main) + ", player " + text(player) + ", work area " + text(area));
    EXPECT_TRUE(moved);
    EXPECT_EQ(main.top(), place.y() - kLacks) << "moved by other than what the player lacked";
    EXPECT_EQ(main.left(), place.x());
    EXPECT_EQ(main.size(), size);
    EXPECT_EQ(player.bottom() + 1, main.top());
    EXPECT_TRUE(area.contains(player)) << "the player is not wholly in the work area";
    EXPECT_EQ(player.left(), main.left());
}


// The desktop may put the glued player at a place of its own more than once while it is shown (at
// its showing, once it has framed it, and again on a busy machine): each time the player comes
// back against the main window, however many times it was put right before.
TEST_P(WindowPlaces, TheGluedPlayerComesBackEachTimeTheDesktopPutsItElsewhere)
{
    frmMain* f = showMainStoredAt("1500", "1500");
    ASSERT_FALSE(settled(f).isEmpty());
    writeFile(tmp("a.mp3"), "x");
    ASSERT_TRUE(frmPlayer::playURL(win(tmp("a.mp3")), true));
    QRect main, player;
    ASSERT_TRUE(besideEachOther(f, main, player)) << "main " << text(main) << ", player " << text(player);
    frmPlayer* p = frmPlayer::get();
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE("put elsewhere " + std::to_string(i) + " times");
        // Moved by another client, as a window manager places a window of its own accord.
        ASSERT_TRUE(xdotool({"windowmove", QString::number(p->winId()), QString::number(5 + i), "5"}));
        const bool back = waitFor([&] {
            main = seen(f);
            player = seen(p);
            return player.topLeft() == QPoint(main.left(), main.bottom() + 1) && player.width() == main.width();
        });
        ASSERT_TRUE(back) << "main " << text(settled(f)) << ", player " << text(settled(p));
    }
}

WINDOW_MANAGER_SUITES(WindowPlaces);

namespace {
// A window manager of the test's own that frames nothing and does as it is asked, but leaves the
// windows it is told to watch where they are at the first moves asked of them (as a busy desktop
// placing a window it has just shown does), telling of their place as before: the news Qt has
// already had.
class StubbornManager {
public:
    StubbornManager()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t* error =
            xcb_request_check(m_c, xcb_change_window_attributes_checked(m_c, m_root, XCB_CW_EVENT_MASK, &mask));
        m_running = !error;
        free(error);
        if (m_running)
            m_thread = std::thread([this] { run(); });
    }
    ~StubbornManager()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            // A word to itself wakes its wait for the next event.
            xcb_client_message_event_t wake{};
            wake.response_type = XCB_CLIENT_MESSAGE;
            wake.format = 32;
            wake.window = m_root;
            xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, reinterpret_cast<const char*>(&wake));
            xcb_flush(m_c);
            m_thread.join();
        }
        xcb_disconnect(m_c);
    }
    bool running() const { return m_running; }
    // From now on the moves asked of any window but `spared` are refused `times` times in all.
    void refuseMoves(xcb_window_t spared, int times)
    {
        m_spared = spared;
        m_refusals = times;
    }
    int refusalsLeft() const { return m_refusals; }

private:
    void run()
    {
        while (!m_stop) {
            xcb_generic_event_t* e = xcb_wait_for_event(m_c);
            if (!e)
                return;
            switch (e->response_type & 0x7f) {
            case XCB_MAP_REQUEST:
                xcb_map_window(m_c, reinterpret_cast<xcb_map_request_event_t*>(e)->window);
                break;
            case XCB_CONFIGURE_REQUEST:
                configure(*reinterpret_cast<xcb_configure_request_event_t*>(e));
                break;
            default:
                break;
            }
            xcb_flush(m_c);
            free(e);
        }
    }
    void configure(const xcb_configure_request_event_t& r)
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, r.window), nullptr);
        if (!g)
            return;
        const bool moves = (r.value_mask & XCB_CONFIG_WINDOW_X && r.x != g->x) ||
                           (r.value_mask & XCB_CONFIG_WINDOW_Y && r.y != g->y);
        uint16_t mask = r.value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                        XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE);
        if (moves && r.window != m_spared && m_refusals > 0) {
            --m_refusals;
            mask &= ~(XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y);
        }
        // The values in the order of their bits.
        std::vector<uint32_t> values;
        if (mask & XCB_CONFIG_WINDOW_X)
            values.push_back(uint32_t(r.x));
        if (mask & XCB_CONFIG_WINDOW_Y)
            values.push_back(uint32_t(r.y));
        if (mask & XCB_CONFIG_WINDOW_WIDTH)
            values.push_back(r.width);
        if (mask & XCB_CONFIG_WINDOW_HEIGHT)
            values.push_back(r.height);
        if (mask & XCB_CONFIG_WINDOW_STACK_MODE)
            values.push_back(r.stack_mode);
        xcb_configure_window(m_c, r.window, mask, values.data());
        // As a window manager tells of a request it has answered: the window's place and size now.
        const bool sized = mask & (XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT);
        xcb_configure_notify_event_t told{};
        told.response_type = XCB_CONFIGURE_NOTIFY;
        told.event = told.window = r.window;
        told.x = int16_t(mask & XCB_CONFIG_WINDOW_X ? r.x : g->x);
        told.y = int16_t(mask & XCB_CONFIG_WINDOW_Y ? r.y : g->y);
        told.width = sized && (mask & XCB_CONFIG_WINDOW_WIDTH) ? r.width : g->width;
        told.height = sized && (mask & XCB_CONFIG_WINDOW_HEIGHT) ? r.height : g->height;
        told.border_width = g->border_width;
        xcb_send_event(m_c, 0, r.window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&told));
        free(g);
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    bool m_running = false;
    std::atomic<bool> m_stop{false};
    std::atomic<xcb_window_t> m_spared{0};
    std::atomic<int> m_refusals{0};
    std::thread m_thread;
};

class StubbornDesktop : public DesktopTest {
protected:
    QByteArray manager() const override { return ""; }
};
} // namespace

// A desktop that leaves the glued player where it first showed it at the first moves asked of it,
// telling of its place as before (news Qt takes as nothing new): the player is asked again once
// the desktop is quiet, and lies against the main window.
TEST_F(StubbornDesktop, AGluedPlayerTheDesktopLeftWhereItWasIsAskedAgain)
{
    StubbornManager stubborn;
    ASSERT_TRUE(stubborn.running()) << "another window manager runs";
    frmMain* f = showMainStoredAt("1500", "0");
    ASSERT_FALSE(windowTests::settledReading([f] { return desktopSession::shownOnScreen(f); }).isEmpty());
    stubborn.refuseMoves(xcb_window_t(f->winId()), 2);
    writeFile(tmp("a.mp3"), "x");
    ASSERT_TRUE(frmPlayer::playURL(win(tmp("a.mp3")), true));
    frmPlayer* p = frmPlayer::get();
    QRect main, player;
    const bool against = waitFor([&] {
        main = desktopSession::shownOnScreen(f);
        player = desktopSession::shownOnScreen(p);
        return !player.isEmpty() && player.topLeft() == QPoint(main.left(), main.bottom() + 1) &&
               player.width() == main.width();
    });
    EXPECT_TRUE(against) << "main " << text(main) << ", player " << text(player);
    EXPECT_EQ(stubborn.refusalsLeft(), 0) << "the desktop was asked no move it could refuse";
}
