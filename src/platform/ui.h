#pragma once
#include <QRect>
#include <QWidget>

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

}
