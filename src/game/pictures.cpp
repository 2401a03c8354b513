/*
 * Paints the game's pictures into pixmaps with QPainter. drawSymbol draws one of five symbols into
 * a square of a given side, and both specialIcon and specialPicture call it after sizing a
 * transparent pixmap from twips through px and moving the painter so the symbol is centred. A kind
 * outside 1 to 5 draws nothing, leaving only the transparent or backed pixmap. background is
 * independent of the symbols: it fills a paper colour and adds grain and a grid that come out the
 * same on every call.
 */
#include "game/pictures.h"
#include "game/mainModule.h"
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace quorrick::pictures {

namespace {

// Draws the symbol of a special into a square of side s.
void drawSymbol(QPainter& p, int kind, qreal s)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QPen outline(Qt::black, s / 12.0);
    switch (kind) {
    case 1: { // volatile: a starburst
        QPainterPath star;
        const QPointF c(s / 2, s / 2);
        // Sixteen points 22.5 degrees apart, alternating outer radius 0.48s and inner 0.22s, make
        // an eight-pointed star; i = 0 lies at (0.98s, 0.5s).
        for (int i = 0; i < 16; ++i) {
            const qreal r = (i % 2 ? 0.22 : 0.48) * s;
            const qreal a = i * M_PI / 8;
            const QPointF pt(c.x() + r * qCos(a), c.y() + r * qSin(a));
            // The first point starts the path and each later one extends it.
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.setPen(outline);
        p.setBrush(QColor(255, 160, 0));
        p.drawPath(star);
        break;
    }
    case 2: { // runny: a drop
        QPainterPath drop;
        drop.moveTo(s * 0.5, s * 0.06);
        drop.cubicTo(s * 0.62, s * 0.35, s * 0.85, s * 0.5, s * 0.85, s * 0.66);
        drop.cubicTo(s * 0.85, s * 0.88, s * 0.68, s * 0.96, s * 0.5, s * 0.96);
        drop.cubicTo(s * 0.32, s * 0.96, s * 0.15, s * 0.88, s * 0.15, s * 0.66);
        drop.cubicTo(s * 0.15, s * 0.5, s * 0.38, s * 0.35, s * 0.5, s * 0.06);
        p.setPen(outline);
        p.setBrush(QColor(90, 160, 255));
        p.drawPath(drop);
        break;
    }
    case 3: { // cleansing: a white cross in a ring
        p.setPen(outline);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 150, 0));
        p.drawRect(QRectF(s * 0.42, s * 0.22, s * 0.16, s * 0.56));
        p.drawRect(QRectF(s * 0.22, s * 0.42, s * 0.56, s * 0.16));
        break;
    }
    case 4: { // infectious: three spores around a core
        p.setPen(outline);
        p.setBrush(QColor(120, 220, 40));
        for (int i = 0; i < 3; ++i) {
            // Starting at -90 degrees puts the first spore straight above the centre, since y
            // grows downwards; the others follow at 120 degrees.
            const qreal a = -M_PI / 2 + i * 2 * M_PI / 3;
            const QPointF c(s / 2 + s * 0.24 * qCos(a), s / 2 + s * 0.24 * qSin(a));
            p.drawEllipse(c, s * 0.2, s * 0.2);
        }
        p.setBrush(Qt::black);
        // The core is drawn last so it sits over the inner edges of the three spores.
        p.drawEllipse(QPointF(s / 2, s / 2), s * 0.1, s * 0.1);
        break;
    }
    case 5: { // refill: a lightning bolt
        QPolygonF bolt;
        bolt << QPointF(s * 0.58, s * 0.04) << QPointF(s * 0.2, s * 0.56) << QPointF(s * 0.47, s * 0.56)
             << QPointF(s * 0.36, s * 0.96) << QPointF(s * 0.8, s * 0.4) << QPointF(s * 0.53, s * 0.4);
        p.setPen(outline);
        p.setBrush(QColor(255, 230, 0));
        p.drawPolygon(bolt);
        break;
    }
    default:
        break;
    }
}

QPixmap transparent(int w, int h)
{
    QPixmap pm(w, h);
    // The surround stays transparent so the splotch under the icon shows around the symbol.
    pm.fill(Qt::transparent);
    return pm;
}

} // namespace

QPixmap background(const QSize& size)
{
    QPixmap pm(size);
    pm.fill(QColor(250, 246, 232));
    QPainter p(&pm);
    // A faint paper grain, the same every time.
    quint32 seed = 12345;
    for (int i = 0; i < size.width() * size.height() / 12; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The shift drops the low bits of the state, which vary least, before the modulo maps the
        // value into the width.
        const int x = int((seed >> 8) % quint32(size.width()));
        seed = seed * 1103515245u + 12345u;
        const int y = int((seed >> 8) % quint32(size.height()));
        p.setPen(QColor(225, 218, 196));
        p.drawPoint(x, y);
    }
    p.setPen(QColor(236, 229, 208));
    // A grid line every 30 pixels in both directions.
    for (int x = 0; x < size.width(); x += 30)
        p.drawLine(x, 0, x, size.height());
    for (int y = 0; y < size.height(); y += 30)
        p.drawLine(0, y, size.width(), y);
    return pm;
}

QPixmap specialIcon(int dotType)
{
    // 240 twips square for types 1 and 2, 255 x 240 for types 3 and 4.
    const int w = mainModule::px(dotType >= 3 ? 255 : 240);
    const int h = mainModule::px(240);
    QPixmap pm = transparent(w, h);
    QPainter p(&pm);
    // Centres the square symbol across the wider icon: (17 - 16) / 2 = 0.5 pixel.
    p.translate((w - h) / 2.0, 0);
    p.scale(0.8, 0.8);
    // This offset is in scaled units, so it moves 0.1h in pixels: with h = 16 the symbol is 12.8
    // pixels wide inside a 1.6-pixel margin on each side.
    p.translate(h * 0.125, h * 0.125);
    drawSymbol(p, dotType, h);
    return pm;
}

QPixmap specialPicture(int specNum)
{
    // 345 twips is 23 pixels; the symbol below then takes 18.4 pixels inside a 2.3-pixel margin.
    const int s = mainModule::px(345);
    QPixmap pm = transparent(s, s);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 160));
    // A half-transparent white rounded square behind the symbol (alpha 160 of 255).
    p.drawRoundedRect(QRectF(0, 0, s, s), 4, 4);
    p.translate(s * 0.1, s * 0.1);
    drawSymbol(p, specNum, s * 0.8);
    return pm;
}

} // namespace quorrick::pictures
