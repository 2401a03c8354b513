#pragma once
#include "desktopSession.h"
#include "support/fixture.h"
#include <QByteArray>
#include <QRect>
#include <functional>
#include <string>

class frmMain;

// What the tests of window places and states share: readings of what the user sees, taken from
// the X server once the window manager has done with a window, and the program's windows shown as
// its start shows them.
namespace windowTests {

// A rectangle read from the X server once it reads the same a few times in a row; the last one
// read where it never settles.
QRect settledReading(const std::function<QRect()>& read);
// The main window shown as the program's start shows it, with its place stored as the left and
// top of its frame (in twips).
frmMain* showMainStoredAt(const char* left, const char* top);
// The work area of the screen, as the window manager leaves it to the windows.
QRect screenArea();
// Runs the event loop as the program runs it, turn after turn with no pause, until pred holds
// (true) or timeoutMs passed (false). pred is looked at every few milliseconds and starts no
// program, so the program's own timers keep their pace meanwhile.
bool runUntil(const std::function<bool()>& pred, int timeoutMs);
// "x,y wxh", for messages.
std::string text(const QRect& r);

// A dock along the bottom of the screen while it lives (kHeight pixels, out of the work area), and
// the work area without it after.
class Dock {
public:
    explicit Dock(bool wanted);
    ~Dock();
    bool made() const { return m_made; }
    static constexpr int kHeight = 40;

private:
    bool m_made = false;
};

} // namespace windowTests

// The windows on a desktop whose window manager frames them: what the user sees of them is read
// from the X server. Each test starts under openbox.
class DesktopTest : public VqTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The window's outer rectangle once the window manager has framed it where it stays.
    static QRect framed(const QWidget* w);
    // The window's outer rectangle once it meets `placed` (the window manager moves a window a
    // moment after it is asked to); the last one read when it never does.
    static QRect framedWhere(const QWidget* w, const std::function<bool(const QRect&)>& placed);
    // The outer rectangle once framed; a title bar the frame put above the screen is brought down
    // by the program a moment after the desktop framed the window (later on a busy machine).
    static QRect framedOnScreen(const QWidget* w);
    // The window manager each test starts under ("" for none).
    virtual QByteArray manager() const { return "openbox"; }
};

// The same under each window manager in turn, one test suite each: openbox (its own settings),
// xfwm4 (with its compositor off) and none. The parameter names the window manager ("" none).
class UnderManagerTest : public DesktopTest, public ::testing::WithParamInterface<const char*> {
public:
    // The suites that follow in the same run start under openbox, as ever.
    static void TearDownTestSuite();

protected:
    QByteArray manager() const override { return GetParam(); }
    bool framing() const { return !manager().isEmpty(); }
    // The window's rectangle as the user sees it, frame included where there is one.
    QRect seen(const QWidget* w) const;
    // The rectangle once it stays the same for a few reads.
    QRect settled(const QWidget* w) const;
    // The window is in sight: mapped with its frame, not minimised (iconic) as the window
    // manager marks it, and Qt agrees.
    static bool inSight(const QWidget* w);
};

// One suite of the tests of fixture F under each window manager, named after it.
#define WINDOW_MANAGER_SUITES(F)                                                                                     \
    INSTANTIATE_TEST_SUITE_P(openbox, F, ::testing::Values("openbox"));                                              \
    INSTANTIATE_TEST_SUITE_P(xfwm4, F, ::testing::Values("xfwm4"));                                                  \
    INSTANTIATE_TEST_SUITE_P(none, F, ::testing::Values(""))
