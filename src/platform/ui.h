#pragma once
#include <QEvent>
#include <QLabel>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class QListWidget;

// Places and sizes in twips, as the windows give them: 15 twips a pixel at 96 dpi.
namespace ui {

constexpr int kTwipsPerPixel = 15;
inline int px(int twips) { return twips / kTwipsPerPixel; }
inline int twips(int pixels) { return pixels * kTwipsPerPixel; }

// Moves and sizes a widget (in twips, relative to its parent).
void place(QWidget* w, int left, int top, int width, int height);
// The widget's place and size in twips.
int left(const QWidget* w);
int top(const QWidget* w);
int width(const QWidget* w);
int height(const QWidget* w);

// Top-level windows are placed by their frames (QWidget::move, pos(), frameGeometry()): the
// place of a window's title bar, as the user sees it. A frame place with its top above the work
// area of the screen below it comes down to that top, so that the title bar stays where the
// mouse can take it. One beside or below every work area (a place stored on a larger screen, or
// one that is gone) comes onto the nearest, wholly where a frame of frameSize fits on it, else
// by its top-left corner; a window left of the screen that still reaches onto it stays.
QPoint titleOnScreen(const QPoint& framePlace, const QSize& frameSize = QSize());
// As titleOnScreen, and then the whole frame on the work area it is on, where it fits there (a
// place stored low on the screen, where no window manager lets the user move the window).
QPoint wholeOnScreen(const QPoint& framePlace, const QSize& frameSize);
// The work area of the screen a frame placed there comes onto (titleOnScreen).
QRect workAreaAt(const QPoint& framePlace);
// A window's inside size cut so that its frame fits the work area of that place.
QSize cutToWorkArea(const QSize& inside, const QMargins& frame, const QPoint& framePlace);
// The place of a frame whose size was cut to the work area of its place (cutToWorkArea): wholly
// on that work area, wherever it lay (a place left of the screen that a larger size reached onto
// would leave its left part, menus and all, off the screen); its top-left corner on it where it is
// larger still.
QPoint placeOfCutFrame(const QPoint& framePlace, const QSize& frameSize);
// Where a popup of that size opened at `wanted` (the pointer at `pointer`) goes: as a menu goes,
// on the other side of the pointer where it would pass the right or bottom edge of the work area of
// the pointer's screen, and wholly on that work area.
QPoint popupPlace(const QPoint& wanted, const QSize& size, const QPoint& pointer);
QPoint popupPlace(const QPoint& wanted, const QSize& size, const QPoint& pointer, const QRect& area);
// From now on every window the program shows keeps its title bar on the screen: once the desktop
// has framed it and finished placing it, a window whose title bar lies above the work area comes
// down to its top (titleOnScreen). A window the desktop shows again (restored from the task bar)
// stays where it is.
// A window placed before its first showing is placed by its inside until the desktop has framed
// it (the size of its frame is not known before), and one opened at the top of the screen would
// have its title bar above it. Where the desktop frames no windows, nothing changes. Installed
// once by the application object.
void keepTitleBarsOnScreen();
// A window the program brought onto the screen before its first showing (a place and size stored
// on a larger screen, or low on this one) was placed by a frame whose size was not known yet: once
// the desktop has framed it as a normal window (at its showing, or when it is first restored from
// a maximised state the desktop gave it at its showing), its size is cut so that its frame fits
// the work area, and its frame comes wholly onto it where it fits (wholly on it, wherever it lay,
// where its size was cut).
void comesWhollyOnScreen(QWidget* window);
// A window the program keeps against another (a docked one) is where the program puts it, its
// title bar too: keepTitleBarsOnScreen leaves it alone while `placed` holds.
void placedByProgram(QWidget* window, bool placed);
// Where no window manager keeps an owned window above its owner (the windows are the screen's
// own, unframed), puts the window right above its owner when the owner lies above it. Where one
// does, or off X11, nothing changes.
void keepAbove(QWidget* window, const QWidget* owner);

// Every window the program gives no minimise box (a tool window, a box, a question: all but the
// main window and the status log) stays within reach whatever the window manager offers: a
// minimise that reaches it while its own owner is not minimised is undone at once, and it is
// shown again above the others; another window minimised (the status log, which has a minimise
// box) changes nothing. One minimised with its owner (a window manager that minimises a window's
// owned windows with it) comes back, as it was, when its owner is restored. Installed once by the
// application object.
void keepUnminimisableInSight();
// From now on a tooltip too wide for the work area (a long file name or address without blanks)
// is wrapped so that it lies wholly on it. Installed once by the application object.
void keepToolTipsOnScreen();
// The program's main window: the owner of every window made without a parent. The main window
// names itself when it is made.
void setMainWindow(QWidget* window);
// A window's owner: its parent's window, else the main window; none for the main window itself.
QWidget* ownerOf(const QWidget* window);
// Whether the window has a minimise box of its own (the main window does).
bool hasMinimiseBox(const QWidget* window);
// Every action that shows a window again (a Play, a double-click, a question): shown, restored
// where it was minimised, raised above the others, and made the active window when activate.
void showRestored(QWidget* window, bool activate = true);

// The frame the desktop has put round a shown window, as the X server tells it now; Qt's own idea
// of it where the desktop frames nothing or has not framed the window yet (Qt's can lag behind
// the desktop's: a window placed before its first showing would be placed by its inside).
QMargins frameOf(const QWidget* window);
// Places a top-level window by its frame, the frame as the desktop has made it (frameOf); asked
// again of the X server where the window lies elsewhere though Qt holds it placed there.
void moveFrame(QWidget* window, const QPoint& framePlace);
// The window's outer rectangle as the X server has it on the screen at this moment, the frame
// the desktop gave it included; none off X or while it is not shown.
std::optional<QRect> frameOnServer(const QWidget* window);
// Calls `changed` from the event loop each time the desktop has made the window's frame or
// changed it: once the window manager has framed it at a showing, and when the frame's size
// changes. Nothing where the desktop frames no windows. One call per window; a later call
// replaces it.
void onFrameChange(QWidget* window, std::function<void()> changed);

// Calls `told` from the event loop with each place of the window's inside that the X server
// reports, in the order it reports them, the places the program asked for too (of which Qt tells
// nothing when it asked for them last). Nothing off X. One call per window; a later call
// replaces it.
void onPlaceNews(QWidget* window, std::function<void(const QPoint&)> told);

// The windows were drawn for fonts that this machine may not have: the one it gives in their
// place can be wider. A caption that no longer fits its label, check box, option button or
// button is wrapped onto the lines its box has room for, as the old controls did, and where
// that is not enough its font is made smaller, down to a size that still reads. Returns
// whether the caption now fits.
bool fitCaption(QWidget* w);
// The font made smaller, half a point at a time down to a size that still reads, until a line of
// text in it takes at most width by height pixels; that smallest size when even it is too big.
QFont fontToFit(QFont font, const QString& text, int width, int height);
// From now on every caption is fitted when its control is shown (the program's start-up calls
// it once, before any window is made).
void keepCaptionsReadable();

// The contrast of two colours as the eye sees it, from 1 (the same) to 21 (black on white).
double contrast(const QColor& a, const QColor& b);
// A text colour that reads on the background: dark on a light one, light on a dark one.
QColor readableOn(const QColor& background);
// From now on, where the program gives a control a background of its own (a theme colour, a fixed
// back colour), the text on it takes a colour that reads on it when the desktop's text colour
// would not (a dark desktop theme hands its light text to every program). A text colour the
// program chose itself stays, and what the program does not colour follows the desktop.
// Installed once by the application object.
void keepTextReadable();

// A list of a few fixed items (the choices of a drop-down) made wide and tall enough to show
// each item whole, never smaller than it was placed: the items were measured in other faces.
void fitListToItems(QListWidget* list);

// A one-line label for messages of any length (the status line): a text too long for it is
// drawn smaller, down to a size that still reads, and where even that is too long it is
// shortened in the middle. text() stays the whole text; the owner keeps it where it can be read
// whole (the status log).
class FitLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The font and the text the label draws now.
    QFont shownFont() const;
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Tells when a window becomes the program's active window: when it is shown, and each time the
// user comes back to it. Where a window manager runs, showing a window also activates it; that
// activation is not counted a second time. Without one, the show alone counts, so a window that
// fills itself on activation is right the moment it is shown. Feed it every event of the window.
class Activation {
public:
    bool isActivation(const QWidget* window, const QEvent* event);

private:
    bool m_shownNotActivated = false;
};

}
