#pragma once
// The game's own module: start-up, the mouse-wheel hook, and the few services
// the game's logic needs from outside (random rolls, the message box, the
// message loop), each with a seam that tests can set.
#include <QColor>
#include <QString>
#include <QtGlobal>
#include <cmath>
#include <functional>

namespace quorrick {

class frmMain;

namespace mainModule {

// Places and sizes are in twips, 15 to a pixel.
constexpr int twipsPerPixel = 15;
inline int px(double twips) { return int(std::lround(twips / twipsPerPixel)); }

// A colour written the old way, &H00BBGGRR.
inline QColor vbColour(unsigned bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// Message box buttons and answers.
constexpr int vbYesNo = 4;
constexpr int vbYes = 6;
constexpr int vbNo = 7;

// Loads and shows the game window and hooks its mouse wheel.
void startGame();

// Sends the wheel of `window` to onMouseWheel; unhookWheel puts it back.
void hookWheel(frmMain* window);
void unhookWheel();
frmMain* hookedWindow();

// A wheel turn on the hooked window: towards the user selects the next
// special, away from the user the previous one.
void onMouseWheel(int keyState, int delta, int x, int y);

// Random rolls: a whole number from a to b, both included.
void randomize(quint32 seed);
int roll(int a, int b);
// Tests may script the rolls; an empty function returns to the generator.
void setRoller(std::function<int(int, int)> roller);

// A message box with the old button codes and answers.
int msgBox(const QString& text, int buttons, const QString& title);
// Tests answer message boxes here; an empty function shows real ones.
void setMsgBoxResponder(std::function<int(const QString&, int, const QString&)> responder);

// Lets the message loop run once.
void doEvents();

} // namespace mainModule
} // namespace quorrick
