#pragma once
// The game's pictures, drawn at start-up: the canvas background, the icons
// painted over special splotches, and the pictures of the five specials.
#include <QPixmap>

namespace quorrick::pictures {

// The canvas background at a size in pixels.
QPixmap background(const QSize& size);
// The icon of splotch type 1 to 4, drawn over the splotch with a transparent surround.
QPixmap specialIcon(int dotType);
// The picture of special 1 to 5 for the selection row and the shop.
QPixmap specialPicture(int specNum);

} // namespace quorrick::pictures
