/*
 * Helpers and fixture steps for tests that read window places from a managed desktop.
 * settledReading polls a reading until it repeats, and framed and settled build on it; framedWhere
 * waits for a condition instead. DesktopTest::SetUp skips the test when desktopSession reports
 * something missing, otherwise closes the library and switches to the fixture's window manager.
 * TearDown unloads the forms, closes the library and delivers deferred deletes before the base
 * teardown. Dock waits for the work area to shrink or grow by kHeight.
 */
#include "windowTests.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/frmSongDetails.h"
#include "platform/registry.h"
#include <QApplication>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>

using desktopSession::outerOnScreen;
using desktopSession::waitFor;

namespace windowTests {

QRect settledReading(const std::function<QRect()>& read)
{
    QRect last;
    int same = 0;
    waitFor([&] {
        const QRect now = read();
        // The count restarts on an empty or changed reading, so success needs four equal reads in
        // a row: reads A, A, A, A reach same = 0, 1, 2, 3.
        same = !now.isEmpty() && now == last ? same + 1 : 0;
        last = now;
        return same >= 3;
    });
    return last;
}

frmMain* showMainStoredAt(const char* left, const char* top)
{
    registry::saveSetting("velloquin", "windows", "mainTop", top);
    registry::saveSetting("velloquin", "windows", "mainLeft", left);
    mainModule::loadSettings();
    frmMain* f = frmMain::get();
    f->show();
    return f;
}

QRect screenArea() { return QApplication::primaryScreen()->availableGeometry(); }

bool runUntil(const std::function<bool()>& pred, int timeoutMs)
{
    // A predicate that already holds returns at once, without running the loop.
    if (pred())
        return true;
    QEventLoop loop;
    QTimer look, limit;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        // Exit code 0 means pred held and 1 means the single-shot limit fired, so exec() == 0
        // tells them apart.
        if (pred())
            loop.exit(0);
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    look.start(5);
    limit.setSingleShot(true);
    limit.start(timeoutMs);
    return loop.exec() == 0;
}

std::string text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

Dock::Dock(bool wanted)
{
    if (!wanted)
        return;
    const int before = QApplication::primaryScreen()->availableGeometry().height();
    // m_made holds only if the dock was added and the work area shrank by exactly kHeight (for
    // example 1000 to 960); the destructor undoes only a dock that was made.
    m_made = desktopSession::addDock(kHeight) && waitFor([before] {
                 return QApplication::primaryScreen()->availableGeometry().height() == before - kHeight;
             });
}

Dock::~Dock()
{
    if (!m_made)
        return;
    const int before = QApplication::primaryScreen()->availableGeometry().height();
    desktopSession::removeDock();
    // The work area should grow back by kHeight; the result of waitFor is not checked.
    waitFor([before] { return QApplication::primaryScreen()->availableGeometry().height() == before + kHeight; });
}

} // namespace windowTests

void DesktopTest::SetUp()
{
    if (!desktopSession::missing().isEmpty())
        GTEST_SKIP() << "no desktop with a window manager: " << desktopSession::missing().toStdString();
    VqTest::SetUp();
    libraryMan::closeLibrary(false);
    ASSERT_TRUE(desktopSession::useManager(manager()))
        << "the window manager " << manager().toStdString() << " did not start";
}

void DesktopTest::TearDown()
{
    // SetUp skipped the test, so there is nothing to undo.
    if (!desktopSession::missing().isEmpty())
        return;
    frmSongDetails::unload(false);
    frmPlayer::unload();
    libraryMan::closeLibrary(false);
    frmMain::unload();
    // Deferred deletes are delivered now, so the unloaded forms are gone before the base teardown.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    VqTest::TearDown();
}

QRect DesktopTest::framed(const QWidget* w)
{
    return windowTests::settledReading([w] { return outerOnScreen(w); });
}

QRect DesktopTest::framedWhere(const QWidget* w, const std::function<bool(const QRect&)>& placed)
{
    QRect now;
    waitFor([&] {
        now = outerOnScreen(w);
        return !now.isEmpty() && placed(now);
    });
    return now;
}

QRect DesktopTest::framedOnScreen(const QWidget* w)
{
    const QRect first = framed(w);
    // An empty reading, or one whose top is already inside the work area, is returned at once;
    // otherwise it waits for the top to come down.
    if (first.isEmpty() || first.top() >= windowTests::screenArea().top())
        return first;
    return framedWhere(w, [](const QRect& r) { return r.top() >= windowTests::screenArea().top(); });
}

void UnderManagerTest::TearDownTestSuite()
{
    // Switches back to openbox only when a desktop is available.
    if (desktopSession::missing().isEmpty())
        desktopSession::useManager("openbox");
}

QRect UnderManagerTest::seen(const QWidget* w) const
{
    // Without a window manager there is no frame, so the shown rectangle is read instead of the
    // outer one.
    return framing() ? outerOnScreen(w) : desktopSession::shownOnScreen(w);
}

QRect UnderManagerTest::settled(const QWidget* w) const
{
    return windowTests::settledReading([this, w] { return seen(w); });
}

bool UnderManagerTest::inSight(const QWidget* w)
{
    return w->isVisible() && !w->isMinimized() && desktopSession::frameShown(w) && !desktopSession::iconic(w);
}
