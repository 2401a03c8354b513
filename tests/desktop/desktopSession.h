#pragma once
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>
#include <functional>

class QWidget;

// A desktop of the tests' own, as users have one: an X server (Xvfb) on a free display and a
// window manager (openbox) that gives every window its frame and title bar. The tests of window
// places run on it through the xcb platform, and read the places from the X server itself
// (on a connection of their own, as xwininfo and xprop read them), not from the program's idea of
// them. Where a part is missing, the tests
// are skipped and say why.
namespace desktopSession {

// Starts the X server and the window manager and points this process at them; without them,
// the offscreen platform. Before the application object is made. The screen is 1280x1024, or of
// the size the environment variable VQ_SCREEN gives ("1024x600").
void start();
// Ends both (also done when the test program dies first).
void stop();
// Ends the X server alone, as a display that goes away under its programs; returns once it has
// gone.
void endServer();
// Ends the window manager alone, as on a display where none runs; starts it again. False when
// it did not end or start.
bool endManager();
bool startManager();
// Runs another window manager in place of openbox (xfwm4); false when it is not installed or
// does not start. startManager() starts openbox again.
bool startManager(const QByteArray& name);
// Makes the named window manager the one that runs ("" for none), ending the one that runs
// first; nothing changes where it runs already. False when it did not start.
bool useManager(const QByteArray& name);
// The window manager started last and running ("" for none).
QByteArray managerName();
// Empty while the desktop runs; otherwise why it does not.
QString missing();

// A window's outer rectangle on the screen, frame and title bar included, as the X server and
// the window manager give it once the window is shown and framed; an empty rectangle when that
// cannot be read.
QRect outerOnScreen(const QWidget* window);
// The same of a window of any program, by its X id.
QRect outerOnScreen(unsigned long windowId);
// The X id of the shown window with that title, of any program; 0 while there is none.
unsigned long windowTitled(const QString& title);
// A window's rectangle on the screen where no window manager frames it (its inside is all of
// it), once the X server shows it; an empty rectangle while it does not.
QRect shownOnScreen(const QWidget* window);
// The same of a window of any program, by its X id.
QRect shownOnScreen(unsigned long windowId);
// The window's outer rectangle as the X server shows it at this moment, read on a connection of
// the tests' own without starting a program (fast enough to follow a window manager's animation);
// an empty rectangle while the window is not shown. Where no window manager frames it, its inside.
QRect outerNow(const QWidget* window);
// Whether the window manager's frame of the window (or the window itself, where none frames it)
// is on the screen: a minimise has ended once it is not, the window manager's animation of it
// included.
bool frameShown(const QWidget* window);
// Whether the window is iconic, as the window manager marks it for every program (WM_STATE
// IconicState, or _NET_WM_STATE_HIDDEN): minimised, out of sight.
bool iconic(const QWidget* window);
// The same of a window of any program, by its X id.
bool iconic(unsigned long windowId);
// Asks the window manager to bring the window back from its icon, as a task bar does when the
// user clicks the window's button there. False when the request could not be sent.
bool restoreFromTaskBar(const QWidget* window);
// The same of a window of any program, by its X id.
bool restoreFromTaskBar(unsigned long windowId);
// Asks the window manager to maximise the window, as its title bar's maximise button (or a task
// bar's, or its key) does. False when the request could not be sent.
bool maximiseFromTitleBar(const QWidget* window);
// Asks the window manager to move the window's frame to the place, as the user drags it there.
bool moveByUser(const QWidget* window, const QPoint& framePlace);
// Asks the window manager to size the window's inside, as the user drags its frame's corner there
// (the window manager keeps to the least size the window asks for).
bool resizeByUser(const QWidget* window, const QSize& inside);
// Asks the window manager to minimise the window, as its title bar's minimise button does (the
// ICCCM change to the iconic state). False when the request could not be sent.
bool minimiseFromTitleBar(const QWidget* window);
// The same of a window of any program, by its X id.
bool minimiseFromTitleBar(unsigned long windowId);
// The actions the window manager allows on the window (_NET_WM_ALLOWED_ACTIONS), by atom name.
QStringList allowedActions(const QWidget* window);
// The window's own Motif hints (flags, functions, decorations, ...); empty when it has none.
std::vector<uint32_t> motifHints(const QWidget* window);
// Where the window stands in the window manager's stacking order, bottom first (-1: not listed).
int stackingPlace(const QWidget* window);
// A dock along the bottom of the screen, `height` pixels high, that keeps that strip for itself
// (a panel's strut): the window manager leaves it out of the work area. False when it could not be
// made. removeDock() takes it away.
bool addDock(int height);
void removeDock();
// Real pointer and key events, as the user's hand gives them: runs xdotool (through the X server's
// XTest) with these arguments ("mousemove", "900", "700", "click", "3"). False when it did not run
// to its end.
bool xdotool(const QStringList& args);
// Runs the event loop until pred holds or timeoutMs passed; true when it held.
bool waitFor(const std::function<bool()>& pred, int timeoutMs = 30000);

} // namespace desktopSession
