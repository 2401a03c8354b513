#include "desktopSession.h"
#include "support/fixture.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "podcasts/frmRSSFileDownload.h"
#include <QApplication>
#include <QMenuBar>
#include <xcb/xcb.h>

using desktopSession::waitFor;

namespace {

// The podcast download window on a desktop of its own, with its window manager and without.
class DownloadWindow : public VqTest {
protected:
    void SetUp() override
    {
        if (!desktopSession::missing().isEmpty())
            GTEST_SKIP() << "no desktop with a window manager: " << desktopSession::missing().toStdString();
        VqTest::SetUp();
        libraryMan::closeLibrary(false);
    }
    void TearDown() override
    {
        if (!desktopSession::missing().isEmpty())
            return;
        frmRSSFileDownload::unload();
        frmMain::unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        VqTest::TearDown();
    }
};

xcb_connection_t* connection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The screen's own window that holds the window: its frame where a window manager framed it,
// else the window itself.
xcb_window_t topOf(const QWidget* w)
{
    xcb_connection_t* c = connection();
    auto win = xcb_window_t(w->winId());
    while (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, win), nullptr)) {
        const xcb_window_t parent = tree->parent, root = tree->root;
        free(tree);
        if (parent == root || parent == XCB_NONE)
            break;
        win = parent;
    }
    return win;
}

// Where the window is in the X server's stacking of the screen's windows, from the bottom; -1
// when it is not there.
int stackPlace(const QWidget* w)
{
    xcb_connection_t* c = connection();
    const xcb_window_t top = topOf(w);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    int place = -1;
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            if (children[i] == top)
                place = i;
        free(tree);
    }
    return place;
}

// What the user sees of the window, its frame included, as the X server has it; empty while it
// is not shown.
QRect seen(const QWidget* w)
{
    xcb_connection_t* c = connection();
    const xcb_window_t top = topOf(w);
    xcb_get_window_attributes_reply_t* attr =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr);
    QRect r;
    if (attr && g && attr->map_state == XCB_MAP_STATE_VIEWABLE)
        r = QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    free(attr);
    free(g);
    return r;
}

// The main window's menu bar on the screen.
QRect menuBarSeen(frmMain* f)
{
    xcb_connection_t* c = connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(f->winId()), screen->root, 0, 0), nullptr);
    QRect bar;
    if (at)
        bar = QRect(QPoint(at->dst_x, at->dst_y) + f->menuBar()->pos(), f->menuBar()->size());
    free(at);
    return bar;
}

// The window manager runs again after the test, whatever happened in it.
struct ManagerBack {
    ~ManagerBack() { desktopSession::startManager(); }
};

} // namespace

TEST_F(DownloadWindow, StaysAboveTheMainWindowClearOfItsMenusWithAWindowManagerAndWithout)
{
    ManagerBack back;
    frmMain* f = frmMain::get();
    f->move(150, 120);
    f->show();
    ASSERT_TRUE(waitFor([&] { return !seen(f).isEmpty(); }));
    for (bool manager : {true, false}) {
        SCOPED_TRACE(manager ? "openbox" : "no window manager");
        if (!manager) {
            frmRSSFileDownload::get()->hide();
            desktopSession::endManager();
        }
        frmRSSFileDownload* d = frmRSSFileDownload::get();
        d->begin("Ep 1", "ep1.mp3");
        // Shown where it stays (the window manager places a window a moment after it is shown).
        QRect last;
        int same = 0;
        waitFor([&] {
            const QRect now = seen(d);
            same = !now.isEmpty() && now == last ? same + 1 : 0;
            last = now;
            return same >= 5;
        });
        const QRect window = seen(d), main = seen(f), bar = menuBarSeen(f);
        ASSERT_FALSE(window.isEmpty());
        ASSERT_FALSE(bar.isEmpty());
        EXPECT_FALSE(window.intersects(bar)) << "File, RSS and Help stay in sight";
        EXPECT_TRUE(main.contains(window.center())) << "over the main window";
        EXPECT_GT(stackPlace(d), stackPlace(f));

        // The user comes back to the main window: it is raised, and the download window stays
        // above it.
        f->raise();
        f->activateWindow();
        waitFor([] { return false; }, 800);
        EXPECT_TRUE(waitFor([&] { return stackPlace(d) > stackPlace(f); }))
            << "download window at " << stackPlace(d) << ", main window at " << stackPlace(f);
        EXPECT_GE(stackPlace(f), 0);
    }
}
