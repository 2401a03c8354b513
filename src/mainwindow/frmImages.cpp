/*
 * Draws once every picture this hidden widget holds for other windows: list-mode tabs in idle and
 * active looks, button backgrounds, a red bar, four play-button frames, two strips of 32 command
 * icons and three result badges. All of it is painted at construction by the helpers in the
 * unnamed namespace into the pixmap members, with sizes taken through ui::px. get() builds the
 * single instance on first use. unload() clears the pointer before handing the window to
 * Application::deleteWindow, so the next get() draws the pictures again. Each icon cell uses the
 * desktop theme's icon named in kIconThemeNames when one exists, and falls back to drawGlyph
 * otherwise.
 */
#include "mainwindow/frmImages.h"
#include "platform/Application.h"
#include "platform/faces.h"
#include "platform/ui.h"
#include <QIcon>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPainter>

namespace {
// The one instance get() returns; unload() clears it.
frmImages* g_instance = nullptr;

// One list-mode tab: a rounded box with a gradient from top to bottom and its caption centred.
// Active gives a brown 2-pixel border and black text; idle gives a grey 1-pixel border and dark
// grey text.
QPixmap modePicture(const QString& caption, const QColor& top, const QColor& bottom, bool active)
{
    QPixmap pm(ui::px(1740), ui::px(690));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, pm.height());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.setPen(QPen(active ? QColor(0x80, 0x20, 0x00) : QColor(0x50, 0x50, 0x50), active ? 2 : 1));
    // Inset by one pixel so the border's stroke is not cut off at the pixmap's edge.
    p.drawRoundedRect(QRectF(1, 1, pm.width() - 2, pm.height() - 2), 8, 8);
    QFont f = faces::font("Comic Sans MS");
    f.setPixelSize(14);
    f.setBold(true);
    // The caption reads in full inside the rounded edge, in a smaller size where this machine's
    // font is wider.
    const QRect room(6, 4, pm.width() - 12, pm.height() - 12);
    p.setFont(ui::fontToFit(f, caption, room.width(), room.height()));
    p.setPen(active ? Qt::black : QColor(0x30, 0x30, 0x30));
    p.drawText(room, Qt::AlignCenter, caption);
    return pm;
}

// One of four play-button frames, each a brighter green triangle. frame must be 0 to 3, since it
// indexes colours directly.
QPixmap playPicture(int frame)
{
    QPixmap pm(ui::px(630), ui::px(630));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colours[4] = {QColor(0x20, 0xA0, 0x20), QColor(0x30, 0xC0, 0x30), QColor(0x50, 0xE0, 0x50),
                               QColor(0x80, 0xFF, 0x80)};
    p.setBrush(colours[frame]);
    p.setPen(QColor(0x10, 0x50, 0x10));
    const qreal s = pm.width();
    // Frames 0 and 2 stay in place. Frame 1 moves 2 pixels left, since (1 − 2) × 2 = −2, and frame
    // 3 moves 2 pixels right, since (3 − 2) × 2 = 2.
    const qreal shift = frame == 0 ? 0 : (frame - 2) * 2.0;
    p.drawPolygon(QPolygonF({QPointF(s * 0.24 + shift, s * 0.14), QPointF(s * 0.86 + shift, s * 0.5),
                             QPointF(s * 0.24 + shift, s * 0.86)}));
    return pm;
}

// The desktop icon theme's name for the picture of each icon cell ("" where the theme has none).
const char* const kIconThemeNames[32] = {
    "media-record",        // 0 a button waiting for its command
    "preferences-system",  // 1 settings
    "text-html",           // 2 export as HTML
    "application-exit",    // 3 exit
    "",                    // 4
    "document-open",       // 5 open
    "document-new",        // 6 new
    "document-save",       // 7 save
    "list-add",            // 8 add songs
    "go-jump",             // 9 move songs
    "media-optical-audio", // 10 audio CD
    "help-contents",       // 11 help
    "",                    // 12 merge libraries
    "insert-link",         // 13 remixes, library sync
    "edit-find",           // 14 duplicate ID numbers
    "edit-find-replace",   // 15 guesses, identify
    "dialog-warning",      // 16 missing songs
    "",                    // 17 song lengths
    "",                    // 18 genre manager
    "applications-games",  // 19 Name That Tune
    "multimedia-player",   // 20 MP3 players
    "edit-clear",          // 21 empty, clear
    "media-playlist-shuffle", // 22 random, shuffle, group
    "view-refresh",        // 23 sync the player
    "document-revert",     // 24 refresh and revert
    "network-offline",     // 25 offline
    "media-optical",       // 26 mix disc settings
    "",                    // 27 sync the mix disc
    "folder-open",         // 28 import a folder
    "",                    // 29 feeds
    "help-about",          // 30 about, updates
    "text-x-generic",      // 31 logs
};

// A page with a folded corner.
QPainterPath pagePath(const QRectF& r)
{
    // The fold is 30% of the width, cut off the top-right corner as a diagonal. For a page 20
    // wide, the top edge stops 6 short of the right and the right edge starts 6 down.
    const qreal fold = r.width() * 0.3;
    QPainterPath p;
    p.moveTo(r.left(), r.top());
    p.lineTo(r.right() - fold, r.top());
    p.lineTo(r.right(), r.top() + fold);
    p.lineTo(r.right(), r.bottom());
    p.lineTo(r.left(), r.bottom());
    p.closeSubpath();
    return p;
}

QPainterPath folderPath(const QRectF& r)
{
    QPainterPath p;
    // A tab along the top-left 40% at 15% height slopes down to 30% height by the middle, then the
    // body runs to the bottom.
    p.moveTo(r.left(), r.top() + r.height() * 0.15);
    p.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.15);
    p.lineTo(r.left() + r.width() * 0.5, r.top() + r.height() * 0.3);
    p.lineTo(r.right(), r.top() + r.height() * 0.3);
    p.lineTo(r.right(), r.bottom());
    p.lineTo(r.left(), r.bottom());
    p.closeSubpath();
    return p;
}

void arrow(QPainter& p, QPointF from, QPointF to, qreal head)
{
    p.drawLine(from, to);
    // back runs from the tip to the tail. Its copies keep the tip as their start, take the head's
    // length and turn 35 degrees each way, so the two barbs splay back from the tip.
    const QLineF back(to, from);
    QLineF a = back, b = back;
    a.setLength(head);
    b.setLength(head);
    a.setAngle(back.angle() + 35);
    b.setAngle(back.angle() - 35);
    p.drawLine(a);
    p.drawLine(b);
}

void disc(QPainter& p, const QRectF& r)
{
    p.setBrush(QColor(0xD8, 0xD8, 0xE8));
    p.drawEllipse(r);
    p.setBrush(Qt::white);
    // A white hole 24% of the disc's size, centred.
    p.drawEllipse(QRectF(r.center() - QPointF(r.width() * 0.12, r.height() * 0.12), r.size() * 0.24));
}

void note(QPainter& p, const QRectF& r)
{
    // The brush takes the pen's colour so the note head is solid in the current ink.
    p.setBrush(p.pen().color());
    p.drawEllipse(QRectF(r.left(), r.bottom() - r.height() * 0.3, r.width() * 0.45, r.height() * 0.3));
    p.drawLine(QPointF(r.left() + r.width() * 0.45, r.bottom() - r.height() * 0.15), QPointF(r.left() + r.width() * 0.45, r.top()));
    p.drawLine(QPointF(r.left() + r.width() * 0.45, r.top()), QPointF(r.right(), r.top() + r.height() * 0.2));
}

void circularArrows(QPainter& p, const QRectF& r, bool both)
{
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree: the upper arc runs from 30 to 180 degrees, with
    // its head on the right side pointing down.
    p.drawArc(r, 30 * 16, 150 * 16);
    arrow(p, QPointF(r.center().x() + r.width() * 0.44, r.center().y() - r.height() * 0.2),
          QPointF(r.center().x() + r.width() * 0.45, r.center().y() + r.height() * 0.05), r.width() * 0.25);
    if (both) {
        // With both set, the lower arc, from 210 to 360 degrees, mirrors it with a head on the
        // left pointing up.
        p.drawArc(r, 210 * 16, 150 * 16);
        arrow(p, QPointF(r.center().x() - r.width() * 0.44, r.center().y() + r.height() * 0.2),
              QPointF(r.center().x() - r.width() * 0.45, r.center().y() - r.height() * 0.05), r.width() * 0.25);
    }
}

// The program's own picture of an icon cell, for desktops whose icon theme has none.
void drawGlyph(QPainter& p, int cell, const QRectF& r)
{
    const qreal w = r.width(), h = r.height();
    const QPointF c = r.center();
    const QColor ink(0x20, 0x20, 0x30);
    // The pen width grows with the cell but never drops under 1.5 pixels; the white brush is the
    // fill of the page shapes.
    p.setPen(QPen(ink, std::max<qreal>(1.5, w / 14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    // The page shape several cells share: the middle 64% of the width at full height.
    const QRectF page(r.left() + w * 0.18, r.top(), w * 0.64, h);
    // Cells with no case here, 4 among them, and any number outside 0 to 31 get the star of the
    // default branch.
    switch (cell) {
    case 0:
        p.setBrush(QColor(0xE0, 0x20, 0x20));
        p.drawEllipse(r.adjusted(w * 0.15, h * 0.15, -w * 0.15, -h * 0.15));
        break;
    case 1: // gear
        p.setBrush(QColor(0x90, 0x90, 0xA0));
        // Eight spokes 45 degrees apart; the filled disc drawn over them hides their inner parts
        // and leaves teeth.
        for (int i = 0; i < 8; ++i) {
            const QLineF spoke = QLineF::fromPolar(w * 0.48, i * 45).translated(c);
            p.drawLine(QLineF(c, spoke.p2()));
        }
        p.drawEllipse(c, w * 0.32, h * 0.32);
        p.setBrush(Qt::white);
        p.drawEllipse(c, w * 0.12, h * 0.12);
        break;
    case 2: // a page and a globe
        p.drawPath(pagePath(page));
        p.setBrush(QColor(0x60, 0xA0, 0xE0));
        p.drawEllipse(QRectF(r.left() + w * 0.45, r.top() + h * 0.45, w * 0.55, h * 0.55));
        break;
    case 3: // a door and an arrow out
        p.drawRect(QRectF(r.left(), r.top(), w * 0.5, h));
        arrow(p, QPointF(r.left() + w * 0.3, c.y()), QPointF(r.right(), c.y()), w * 0.25);
        break;
    case 5: // open folder
        p.setBrush(QColor(0xF0, 0xC8, 0x50));
        p.drawPath(folderPath(r));
        arrow(p, QPointF(c.x(), r.bottom() - h * 0.1), QPointF(c.x(), r.top() + h * 0.35), w * 0.2);
        break;
    case 6: // new page
        p.drawPath(pagePath(page));
        p.drawLine(QPointF(c.x(), c.y() - h * 0.2), QPointF(c.x(), c.y() + h * 0.2));
        p.drawLine(QPointF(c.x() - w * 0.2, c.y()), QPointF(c.x() + w * 0.2, c.y()));
        break;
    case 7: // a diskette
        p.setBrush(QColor(0x40, 0x60, 0xB0));
        p.drawRoundedRect(r, w * 0.08, h * 0.08);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(r.left() + w * 0.2, r.top(), w * 0.6, h * 0.35));
        p.drawRect(QRectF(r.left() + w * 0.15, r.top() + h * 0.55, w * 0.7, h * 0.45));
        break;
    case 8: // a note and a plus
        note(p, QRectF(r.left(), r.top() + h * 0.1, w * 0.6, h * 0.9));
        p.drawLine(QPointF(r.right() - w * 0.15, r.top()), QPointF(r.right() - w * 0.15, r.top() + h * 0.3));
        p.drawLine(QPointF(r.right() - w * 0.3, r.top() + h * 0.15), QPointF(r.right(), r.top() + h * 0.15));
        break;
    case 9: // up and down
        arrow(p, QPointF(r.left() + w * 0.3, r.bottom()), QPointF(r.left() + w * 0.3, r.top()), w * 0.25);
        arrow(p, QPointF(r.right() - w * 0.3, r.top()), QPointF(r.right() - w * 0.3, r.bottom()), w * 0.25);
        break;
    case 10: // an audio CD
        disc(p, r);
        note(p, QRectF(r.left() + w * 0.55, r.top() + h * 0.5, w * 0.4, h * 0.45));
        break;
    case 11: // help
    case 30: // about
    {
        p.setBrush(cell == 11 ? QColor(0x60, 0xA0, 0xE0) : QColor(0x60, 0xC0, 0x80));
        p.drawEllipse(r);
        QFont f = faces::font("Arial");
        f.setPixelSize(int(h * 0.7));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        // Help shows "?" on blue and about shows "i" on green, in white at 70% of the cell's
        // height.
        p.drawText(r, Qt::AlignCenter, cell == 11 ? "?" : "i");
        break;
    }
    case 12: // two lists into one
        p.drawRect(QRectF(r.left(), r.top(), w * 0.35, h * 0.4));
        p.drawRect(QRectF(r.right() - w * 0.35, r.top(), w * 0.35, h * 0.4));
        p.drawRect(QRectF(c.x() - w * 0.2, r.bottom() - h * 0.3, w * 0.4, h * 0.3));
        arrow(p, QPointF(r.left() + w * 0.17, r.top() + h * 0.45), QPointF(c.x() - w * 0.05, r.bottom() - h * 0.35), w * 0.15);
        arrow(p, QPointF(r.right() - w * 0.17, r.top() + h * 0.45), QPointF(c.x() + w * 0.05, r.bottom() - h * 0.35), w * 0.15);
        break;
    case 13: // two links of a chain
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(r.left(), r.top() + h * 0.3, w * 0.6, h * 0.4), h * 0.2, h * 0.2);
        p.drawRoundedRect(QRectF(r.left() + w * 0.4, r.top() + h * 0.3, w * 0.6, h * 0.4), h * 0.2, h * 0.2);
        break;
    case 14: // two pages alike
        p.drawPath(pagePath(QRectF(r.left(), r.top(), w * 0.6, h * 0.8)));
        p.drawPath(pagePath(QRectF(r.left() + w * 0.4, r.top() + h * 0.2, w * 0.6, h * 0.8)));
        break;
    case 15: // a magnifier
        p.setBrush(QColor(0xC8, 0xE8, 0xFF));
        p.drawEllipse(QRectF(r.left(), r.top(), w * 0.65, h * 0.65));
        p.drawLine(QPointF(r.left() + w * 0.55, r.top() + h * 0.55), r.bottomRight());
        break;
    case 16: // a page and a red cross
        p.drawPath(pagePath(page));
        // This pen change stays in this painter only, since drawIconCell gives each cell a painter
        // of its own.
        p.setPen(QPen(QColor(0xD0, 0x20, 0x20), w / 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + w * 0.3, r.top() + h * 0.35), QPointF(r.right() - w * 0.3, r.bottom() - h * 0.15));
        p.drawLine(QPointF(r.right() - w * 0.3, r.top() + h * 0.35), QPointF(r.left() + w * 0.3, r.bottom() - h * 0.15));
        break;
    case 17: // a clock
        p.drawEllipse(r);
        p.drawLine(c, QPointF(c.x(), r.top() + h * 0.18));
        p.drawLine(c, QPointF(c.x() + w * 0.25, c.y()));
        break;
    case 18: // labelled rows
        for (int i = 0; i < 3; ++i) {
            const qreal y = r.top() + h * (0.15 + 0.33 * i);
            p.setBrush(QColor::fromHsv(i * 100, 160, 230));
            p.drawEllipse(QPointF(r.left() + w * 0.12, y), w * 0.1, h * 0.1);
            p.drawLine(QPointF(r.left() + w * 0.35, y), QPointF(r.right(), y));
        }
        break;
    case 19: // a note and a question
    {
        note(p, QRectF(r.left(), r.top() + h * 0.1, w * 0.55, h * 0.9));
        QFont f = faces::font("Arial");
        f.setPixelSize(int(h * 0.6));
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0xD0, 0x40, 0x20));
        p.drawText(QRectF(r.left() + w * 0.5, r.top(), w * 0.5, h * 0.7), Qt::AlignCenter, "?");
        break;
    }
    case 20: // a player with a wheel
        p.setBrush(QColor(0xE8, 0xE8, 0xE8));
        p.drawRoundedRect(QRectF(r.left() + w * 0.2, r.top(), w * 0.6, h), w * 0.12, w * 0.12);
        p.drawRect(QRectF(r.left() + w * 0.3, r.top() + h * 0.1, w * 0.4, h * 0.3));
        p.drawEllipse(QPointF(c.x(), r.top() + h * 0.7), w * 0.17, w * 0.17);
        break;
    case 21: // an emptied bin
        p.setBrush(QColor(0xB0, 0xB0, 0xB0));
        p.drawRect(QRectF(r.left() + w * 0.2, r.top() + h * 0.25, w * 0.6, h * 0.75));
        p.drawLine(QPointF(r.left() + w * 0.1, r.top() + h * 0.15), QPointF(r.right() - w * 0.1, r.top() + h * 0.15));
        break;
    case 22: // a die
        p.drawRoundedRect(r, w * 0.15, h * 0.15);
        p.setBrush(ink);
        // Five pips: the four corners and the centre.
        for (const QPointF& d : {QPointF(0.28, 0.28), QPointF(0.5, 0.5), QPointF(0.72, 0.72), QPointF(0.72, 0.28),
                                 QPointF(0.28, 0.72)})
            p.drawEllipse(QPointF(r.left() + w * d.x(), r.top() + h * d.y()), w * 0.06, h * 0.06);
        break;
    case 23: // arrows round a player
        circularArrows(p, r, true);
        break;
    case 24: // back round
        circularArrows(p, r, false);
        break;
    case 25: // a broken line
        p.drawLine(QPointF(r.left(), c.y()), QPointF(c.x() - w * 0.12, c.y()));
        p.drawLine(QPointF(c.x() + w * 0.12, c.y()), QPointF(r.right(), c.y()));
        p.setPen(QPen(QColor(0xD0, 0x20, 0x20), w / 10));
        p.drawLine(QPointF(c.x() + w * 0.25, r.top()), QPointF(c.x() - w * 0.25, r.bottom()));
        break;
    case 26: // a disc
        disc(p, r);
        break;
    case 27: // a disc being burned
        disc(p, r.adjusted(0, 0, -w * 0.2, -h * 0.2));
        p.setBrush(QColor(0xFF, 0x90, 0x20));
        p.drawPolygon(QPolygonF({QPointF(r.right() - w * 0.3, r.bottom()), QPointF(r.right(), r.bottom()),
                                 QPointF(r.right() - w * 0.12, r.bottom() - h * 0.45)}));
        break;
    case 28: // a folder and an arrow in
        p.setBrush(QColor(0xF0, 0xC8, 0x50));
        p.drawPath(folderPath(r));
        arrow(p, QPointF(c.x(), r.top() + h * 0.35), QPointF(c.x(), r.bottom() - h * 0.1), w * 0.2);
        break;
    case 29: // a feed
        p.setPen(QPen(QColor(0xF0, 0x80, 0x10), w / 8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Both quarter arcs are centred on the cell's bottom-left corner, with radii of 0.6 and 1
        // cell width, running from rightwards to upwards; the dot sits near that corner.
        p.drawArc(QRectF(r.left() - w * 0.6, r.top() + h * 0.4, w * 1.2, h * 1.2), 0, 90 * 16);
        p.drawArc(QRectF(r.left() - w, r.top(), w * 2, h * 2), 0, 90 * 16);
        p.setBrush(QColor(0xF0, 0x80, 0x10));
        p.drawEllipse(QPointF(r.left() + w * 0.12, r.bottom() - h * 0.12), w * 0.08, h * 0.08);
        break;
    case 31: // a page of lines
        p.drawPath(pagePath(page));
        for (int i = 1; i <= 3; ++i)
            p.drawLine(QPointF(page.left() + w * 0.1, page.top() + h * 0.22 * i),
                       QPointF(page.right() - w * 0.15, page.top() + h * 0.22 * i));
        break;
    default: // a star
    {
        QPolygonF star;
        // Ten points alternate between half and a fifth of the width, 36 degrees apart and
        // starting straight up, which gives five tips.
        for (int i = 0; i < 10; ++i)
            star << c + QLineF::fromPolar(i % 2 ? w * 0.2 : w * 0.5, 90 + i * 36).p2() - QPointF(0, 0);
        p.setBrush(QColor(0xF0, 0xD0, 0x40));
        p.drawPolygon(star);
        break;
    }
    }
}

// One icon cell: a light tile with the command's picture, from the desktop's icon theme when
// it has one, else drawn here. The greyed strip takes the same pictures without colour.
void drawIconCell(QPainter& p, int cell, qreal size, bool enabled)
{
    // Cells sit side by side in the strip. At a 50-pixel size, cell 3 has its tile from x 152 and
    // 46 wide, leaving 2 pixels round it.
    const QRectF tile(cell * size + 2, 2, size - 4, size - 4);
    const int side = static_cast<int>(size);
    QPixmap picture(side, side);
    picture.fill(Qt::transparent);
    {
        QPainter q(&picture);
        q.setRenderHint(QPainter::Antialiasing);
        const QRectF inner(size * 0.18, size * 0.18, size * 0.64, size * 0.64);
        const QString name = frmImages::iconThemeName(cell);
        // A theme icon is used only when the table names one and the desktop theme has it;
        // otherwise the glyph is drawn into the same inner box.
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            q.drawPixmap(inner.toRect(), QIcon::fromTheme(name).pixmap(inner.size().toSize()));
        else
            drawGlyph(q, cell, inner);
    }
    // Enabled tiles step the hue by 37 degrees per cell, wrapping at 360: cell 10 gets hue 370 mod
    // 360 = 10.
    p.setBrush(enabled ? QColor::fromHsv((cell * 37) % 360, 40, 250) : QColor(0xE8, 0xE8, 0xE8));
    p.setPen(enabled ? QColor(0x30, 0x30, 0x30) : QColor(0x90, 0x90, 0x90));
    p.drawRoundedRect(tile, 5, 5);
    if (!enabled) {
        QImage grey = picture.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < grey.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
            for (int x = 0; x < grey.width(); ++x) {
                // Each pixel becomes a grey from 128 to 255 with half its alpha. Opaque black
                // gives grey 128 at alpha 127, and opaque white gives grey 255 at alpha 127.
                const int g = 128 + qGray(line[x]) / 2;
                line[x] = qRgba(g, g, g, qAlpha(line[x]) / 2);
            }
        }
        picture = QPixmap::fromImage(grey);
    }
    // The picture covers the whole cell, including the 2-pixel margin round the tile, while its
    // content lies in the inner 64%.
    p.drawPixmap(QPointF(cell * size, 0), picture);
}

QPixmap iconStrip(bool enabled)
{
    // All 32 cells are square, of side ui::px(465), in one row.
    const int cell = ui::px(465);
    QPixmap pm(cell * 32, cell);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 32; ++i)
        drawIconCell(p, i, cell, enabled);
    return pm;
}

// kind picks both the colour and the mark, "?", "X" or "OK", and must be 0, 1 or 2, since it
// indexes colours.
QPixmap resultPicture(int kind)
{
    QPixmap pm(ui::px(1200), ui::px(1200));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colours[3] = {QColor(0xF0, 0xD0, 0x40), QColor(0xE0, 0x40, 0x40), QColor(0x40, 0xC0, 0x40)};
    p.setBrush(colours[kind]);
    p.setPen(Qt::black);
    p.drawEllipse(pm.rect().adjusted(2, 2, -2, -2));
    QFont f = faces::font("Comic Sans MS");
    f.setPixelSize(pm.height() / 2);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, kind == 0 ? "?" : kind == 1 ? "X" : "OK");
    return pm;
}

QPixmap buttonPicture(const QColor& top, const QColor& bottom)
{
    QPixmap pm(ui::px(1665), ui::px(225));
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, pm.height());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    // The gradient fills every pixel, so the pixmap needs no clearing first. The outline is pulled
    // in by one pixel at the right and bottom so it lands inside.
    p.fillRect(pm.rect(), g);
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    return pm;
}
}

frmImages* frmImages::get()
{
    if (!g_instance)
        g_instance = new frmImages();
    return g_instance;
}

QString frmImages::iconThemeName(int cell)
{
    // Cells outside 0 to 31 give an empty name, as do empty table entries; either way drawIconCell
    // draws its own glyph.
    return cell >= 0 && cell < 32 ? QString::fromLatin1(kIconThemeNames[cell]) : QString();
}

void frmImages::unload()
{
    // The pointer is cleared first, so a later get() builds a fresh window and draws every picture
    // again.
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

frmImages::frmImages(QWidget* parent) : QWidget(parent)
{
    // Each caption gets an idle and an active tab, at the same index in imgListMode and
    // imgListMode_Active.
    const char* captions[5] = {"Library", "MP3 Player", "Mix Disc", "Playlist", "RSS Feeds"};
    for (int i = 0; i < 5; ++i) {
        imgListMode[i] = modePicture(captions[i], QColor(0xE8, 0xE8, 0xD8), QColor(0xB0, 0xB8, 0xA8), false);
        imgListMode_Active[i] = modePicture(captions[i], QColor(0xFF, 0xE0, 0x90), QColor(0xFF, 0xA0, 0x40), true);
    }
    // Five backgrounds of the same size, differing only in their gradient.
    imgButton[0] = buttonPicture(QColor(0xF4, 0xF4, 0xEC), QColor(0xC8, 0xCC, 0xC0));
    imgButton[1] = buttonPicture(QColor(0xFF, 0xC8, 0xA0), QColor(0xF0, 0x70, 0x50));
    imgButton[2] = buttonPicture(QColor(0xE0, 0xF0, 0xFF), QColor(0xA0, 0xC0, 0xE0));
    imgButton[3] = buttonPicture(QColor(0xE0, 0xFF, 0xE0), QColor(0xA0, 0xD0, 0xA0));
    imgButton[4] = buttonPicture(QColor(0xFF, 0xFF, 0xFF), QColor(0xE0, 0xE0, 0xE0));
    // At least 1 pixel tall whatever ui::px(45) gives, since a pixmap of height 0 would be null.
    imgFullBarRed = QPixmap(ui::px(1425), std::max(1, ui::px(45)));
    imgFullBarRed.fill(QColor(0xE0, 0x10, 0x10));
    for (int i = 0; i < 4; ++i)
        imgPlay[i] = playPicture(i);
    // Two strips of the same 32 cells: one coloured, and one greyed on pale tiles.
    imgDynEnabled = iconStrip(true);
    imgDynDisabled = iconStrip(false);
    for (int i = 0; i < 3; ++i)
        imgNameTuneResult[i] = resultPicture(i);
    // The widget only holds pictures, so it is kept hidden.
    hide();
}
