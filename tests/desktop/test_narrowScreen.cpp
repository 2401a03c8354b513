#include "windowTests.h"
#include "core/mainModule.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "platform/registry.h"
#include <QApplication>
#include <QLabel>
#include <QScreen>

using desktopSession::waitFor;
using windowTests::screenArea;
using windowTests::text;

// The Music Player on a screen of 800x600, under each window manager: too narrow for the main
// window at its least width and the player side by side, too low for one above the other. These
// tests run in entries of their own on such a screen, and are skipped on any other.
namespace {
class NarrowScreen : public UnderManagerTest {
protected:
    void SetUp() override
    {
        UnderManagerTest::SetUp();
        if (IsSkipped())
            return;
        if (QApplication::primaryScreen()->size() != QSize(800, 600))
            GTEST_SKIP() << "for a screen of 800x600";
        writeFile(tmp("a.mp3"), "x");
    }
};
} // namespace

// Wherever the main window lies and whichever side the player is glued to, a Play shows the
// player wholly on the work area, above the main window, over none of Play, Trash or the status
// line, the main window left where it was.
TEST_P(NarrowScreen, ThePlayerLiesOnTheWorkAreaClearOfPlayTrashAndTheStatusLine)
{
    const QRect area = screenArea();
    const struct {
        const char* name;
        QPoint place; // where the main window's frame is stored, in pixels
        bool gluedToTop;
    } cases[] = {
        {"main window at the top left, glued to the bottom", QPoint(0, 0), false},
        {"main window at the top left, glued to the top", QPoint(0, 0), true},
        {"main window in the bottom-right corner, glued to the bottom", QPoint(100000, 100000), false},
        {"main window in the middle, glued to the top", QPoint(60, 20), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        registry::saveSetting("velloquin", "windows", "mainLeft", QString::number(c.place.x() * 15));
        registry::saveSetting("velloquin", "windows", "mainTop", QString::number(c.place.y() * 15));
        mainModule::loadSettings();
        frmMain* f = frmMain::get();
        f->show();
        // A place stored past the screen's edge is brought onto the work area once the window
        // manager has told the frame's size: the window's place is read from then on.
        framedWhere(f, [&area](const QRect& r) { return area.contains(r); });
        const QRect before = settled(f);
        ASSERT_FALSE(before.isEmpty()) << "the main window is not in sight";
        ASSERT_TRUE(area.contains(before)) << "the main window is not wholly on the work area: " << text(before);
        frmPlayer* p = frmPlayer::get();
        (c.gluedToTop ? p->mnuGlueTop : p->mnuGlueBottom)->trigger();
        ASSERT_TRUE(frmPlayer::playURL(win(tmp("a.mp3")), true));

        // Play, Trash and the status line where the X server shows them.
        const auto clearOf = [f](const QRect& player) {
            for (const QWidget* w : {static_cast<const QWidget*>(f->picPlay), static_cast<const QWidget*>(f->picTrash),
                                     static_cast<const QWidget*>(f->lbStatus)})
                if (player.intersects(f->onScreen(w)))
                    return false;
            return true;
        };
        QRect player;
        const bool placed = waitFor([&] {
            player = seen(p);
            return !player.isEmpty() && area.contains(player) && clearOf(player);
        });
        player = settled(p);
        const QRect main = settled(f);
        SCOPED_TRACE("main " + text(main) + ", player " + text(player) + ", work area " + text(area) + ", Play " +
                     text(f->onScreen(f->picPlay)) + ", Trash " + text(f->onScreen(f->picTrash)) + ", status line " +
                     text(f->onScreen(f->lbStatus)));
        EXPECT_TRUE(placed) << "the player never lay clear on the work area";
        EXPECT_TRUE(area.contains(player)) << "the player is not wholly on the work area";
        EXPECT_TRUE(clearOf(player)) << "the player covers Play, Trash or the status line";
        EXPECT_EQ(main, before) << "the main window moved";
        if (framing())
            EXPECT_GT(desktopSession::stackingPlace(p), desktopSession::stackingPlace(f)) << "the player lies below";
        frmPlayer::unload();
        frmMain::unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

WINDOW_MANAGER_SUITES(NarrowScreen);
