#include "windowTests.h"
#include "core/frmLog.h"
#include "core/mainModule.h"
#include "library/frmTrash.h"
#include "mainwindow/frmMain.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>

using desktopSession::waitFor;
using windowTests::runUntil;
using windowTests::screenArea;
using windowTests::showMainStoredAt;
using windowTests::text;

namespace {
// The sizes of the program's windows as the user sees them, under each window manager.
class WindowSizes : public UnderManagerTest {};
} // namespace

// The program last ran with its main window on a monitor left of this one, or on a larger screen:
// its place stored left of the screen, its size larger than the work area. Its size is cut, and its
// frame opens wholly on the work area (xfwm4 places it there itself), the File menu and the mode
// buttons in sight; the place stored at the exit is on the screen, and the next start opens there.
TEST_P(WindowSizes, AMainWindowStoredWideLeftOfTheScreenOpensWhollyOnIt)
{
    const QRect area = screenArea();
    const QRect screen = QApplication::primaryScreen()->geometry();
    const struct {
        const char* name;
        QSize size; // the inside's, in pixels
    } cases[] = {
        {"from a larger screen", screen.size() * 2},
        {"from a monitor to the left", QSize(screen.width() + 200, 538)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        registry::saveSetting("velloquin", "windows", "mainWidth", QByteArray::number(c.size.width() * 15));
        registry::saveSetting("velloquin", "windows", "mainHeight", QByteArray::number(c.size.height() * 15));
        // 300 px left of the screen, 100 px below its top.
        frmMain* f = showMainStoredAt("-4500", "1500");
        QRect main;
        waitFor([&] { return area.contains(main = seen(f)); });
        main = settled(f);
        EXPECT_TRUE(area.contains(main)) << "main " << text(main) << ", work area " << text(area);
        const QRect menu(f->menuBar()->mapToGlobal(QPoint(0, 0)), f->menuBar()->size());
        EXPECT_GE(menu.left(), area.left()) << "the File menu is off the screen: " << text(menu);

        ASSERT_TRUE(mainModule::saveSettings());
        const QPoint stored(registry::getSetting("velloquin", "windows", "mainLeft", "").toInt() / 15,
                            registry::getSetting("velloquin", "windows", "mainTop", "").toInt() / 15);
        EXPECT_TRUE(area.contains(stored)) << "stored at " << stored.x() << "," << stored.y();
        frmMain::unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The next start, from what was stored.
        mainModule::loadSettings();
        f = frmMain::get();
        f->show();
        QRect again;
        waitFor([&] { return (again = seen(f)) == main; });
        again = settled(f);
        EXPECT_EQ(again, main) << "the next start opened elsewhere";
        frmMain::unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Trash and the status log made as small as the user can drag them (a window manager keeps to the
// least size a window asks for; where none runs, the program asks for the size): each keeps its
// controls in sight, Trash's two buttons whole and its grid with its header and a row, the log's
// text box with its scroll bars and a few lines.
TEST_P(WindowSizes, TrashAndTheStatusLogKeepTheirControlsWhenMadeSmall)
{
    frmMain* f = showMainStoredAt("1500", "1500");
    ASSERT_FALSE(settled(f).isEmpty());
    struct Unload {
        ~Unload()
        {
            frmTrash::unload();
            frmLog::unload();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    } unload;
    frmTrash* trash = frmTrash::get();
    frmLog* log = frmLog::get();
    for (QWidget* w : {static_cast<QWidget*>(trash), static_cast<QWidget*>(log)}) {
        SCOPED_TRACE(w->windowTitle().toStdString());
        w->show();
        const QRect before = settled(w);
        ASSERT_FALSE(before.isEmpty());
        const QSize asked(3, 3);
        if (framing())
            ASSERT_TRUE(desktopSession::resizeByUser(w, asked));
        else
            w->resize(asked);
        // Made as small as it goes: smaller than it was, then settled.
        waitFor([&] {
            const QRect now = seen(w);
            return now.width() < before.width() && now.height() < before.height();
        });
        const QRect small = settled(w);
        SCOPED_TRACE("from " + text(before) + " to " + text(small));
        ASSERT_LT(small.width(), before.width()) << "not made smaller";
        // The program has taken the size the X server shows.
        ASSERT_TRUE(runUntil(
            [&] { return (framing() ? w->geometry().marginsAdded(ui::frameOf(w)) : w->geometry()).size() == small.size(); },
            10000))
            << "the program never took the size " << text(small) << ": it holds " << text(w->geometry());
        const QRect inside = w->rect();
        const auto whole = [&inside](const QWidget* c) { return inside.contains(c->geometry()) && c->isVisible(); };
        if (w == trash) {
            EXPECT_TRUE(whole(trash->lbc[0])) << "\"Restore All\" cut: " << text(trash->lbc[0]->geometry());
            EXPECT_TRUE(whole(trash->lbc[1])) << "\"Empty Trash\" cut: " << text(trash->lbc[1]->geometry());
            EXPECT_TRUE(whole(trash->grid)) << "the grid cut: " << text(trash->grid->geometry());
            EXPECT_GE(trash->grid->height(), 2 * ui::px(trash->grid->rowHeightTwips()))
                << "the grid has no room for its header and a row";
        } else {
            EXPECT_TRUE(whole(log->txtLog)) << "the text box cut: " << text(log->txtLog->geometry());
            EXPECT_TRUE(log->txtLog->verticalScrollBar()->isVisible());
            EXPECT_TRUE(log->txtLog->horizontalScrollBar()->isVisible());
            const QFontMetrics fm(log->txtLog->font());
            EXPECT_GE(log->txtLog->viewport()->height(), 2 * fm.lineSpacing()) << "no room for lines";
            EXPECT_GE(log->txtLog->viewport()->width(), fm.horizontalAdvance("00:00:00: Status"))
                << "no room for a line's words";
        }
        w->hide();
    }
}

WINDOW_MANAGER_SUITES(WindowSizes);
