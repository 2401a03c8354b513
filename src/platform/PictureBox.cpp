/*
 * Keeps a backing pixmap, m_image, that holds the picture with everything drawn or printed over
 * it. The paint event only copies that pixmap to the screen. paintPicture and printText draw into
 * it at ui::px of their twips coordinates and record what they drew. cls and setPicture throw the
 * drawings away by rebuilding the pixmap from the picture alone. The mouse handlers turn Qt events
 * into the old numeric codes with twips positions.
 */
#include "platform/PictureBox.h"
#include "platform/ui.h"
#include <QMouseEvent>
#include <QPainter>

namespace ui {
// Each button adds its own bit: left with middle gives 1 | 4 = 5. Press and release pass the
// single changed button, while a move passes every button held.
int mouseButtonCode(Qt::MouseButtons b)
{
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}
// Shift with Alt gives 1 | 4 = 5.
int shiftCode(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
}

void PictureBox::rebuildImage()
{
    // The size is at least 1x1, so a box of zero size still gets a non-null pixmap. The picture
    // goes at the top left unscaled, so a larger picture is cropped.
    m_image = QPixmap(std::max(1, width()), std::max(1, height()));
    m_image.fill(palette().color(QPalette::Window));
    QPainter p(&m_image);
    if (!m_picture.isNull())
        p.drawPixmap(0, 0, m_picture);
}

void PictureBox::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    cls();
}

void PictureBox::cls()
{
    m_drawn.clear();
    m_printed.clear();
    m_printedAreas.clear();
    rebuildImage();
    update();
}

void PictureBox::paintPicture(const QPixmap& source, int x, int y, int width, int height)
{
    // The twips rectangle is recorded even when nothing is drawn for it.
    m_drawn << QRect(x, y, width, height);
    if (m_image.isNull())
        rebuildImage();
    QPainter p(&m_image);
    // A drawing narrower than a pixel still shows as one.
    const int w = width > 0 ? std::max(1, ui::px(width)) : 0;
    const int h = height > 0 ? std::max(1, ui::px(height)) : 0;
    // A zero or negative width or height draws nothing but stays recorded.
    if (w > 0 && h > 0)
        p.drawPixmap(QRect(ui::px(x), ui::px(y), w, h), source);
    update();
}

void PictureBox::printText(int x, int y, const QString& text)
{
    printText(x, y, text, font());
}

void PictureBox::printText(int x, int y, const QString& text, const QFont& font)
{
    const QFontMetrics fm(font);
    m_printed << text;
    // The area is in pixels, unlike drawnRects: its corner goes through ui::px and its size comes
    // from the font metrics.
    m_printedAreas << QRect(ui::px(x), ui::px(y), fm.horizontalAdvance(text), fm.height());
    if (m_image.isNull())
        rebuildImage();
    QPainter p(&m_image);
    p.setFont(font);
    p.setPen(palette().color(QPalette::WindowText));
    // drawText places the baseline, so adding the ascent makes y the text's top.
    p.drawText(ui::px(x), ui::px(y) + fm.ascent(), text);
    update();
}

int PictureBox::textWidth(const QString& text) const
{
    // Pixel advance in the box's own font, turned back into twips.
    return ui::twips(QFontMetrics(font()).horizontalAdvance(text));
}

void PictureBox::setRaised(bool raised)
{
    m_raised = raised;
    update();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_image.isNull())
        p.drawPixmap(0, 0, m_image);
    if (m_raised) {
        // Shrinking by one keeps the right and bottom lines inside the widget. White top and left,
        // dark gray bottom and right.
        const QRect r = rect().adjusted(0, 0, -1, -1);
        p.setPen(Qt::white);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(Qt::darkGray);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
}

void PictureBox::resizeEvent(QResizeEvent*)
{
    // A new size keeps the picture and what was drawn so far.
    const QPixmap old = m_image;
    rebuildImage();
    if (!old.isNull()) {
        QPainter p(&m_image);
        // The old image covers the freshly drawn picture from the top left: a smaller box crops
        // it, a larger one shows window colour beyond it.
        p.drawPixmap(0, 0, old);
    }
}

void PictureBox::mousePressEvent(QMouseEvent* e)
{
    m_pressedInside = true;
    Q_EMIT mouseDown(ui::mouseButtonCode(e->button()), ui::shiftCode(e->modifiers()),
                     ui::twips(e->position().toPoint().x()), ui::twips(e->position().toPoint().y()));
}

void PictureBox::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    Q_EMIT mouseUp(ui::mouseButtonCode(e->button()), ui::shiftCode(e->modifiers()), ui::twips(pos.x()),
                   ui::twips(pos.y()));
    // Only a left release inside the box, after a press on it, counts as a click. The flag is
    // reset at every release.
    if (m_pressedInside && e->button() == Qt::LeftButton && rect().contains(pos))
        Q_EMIT clicked();
    m_pressedInside = false;
}

void PictureBox::mouseMoveEvent(QMouseEvent* e)
{
    Q_EMIT mouseMove(ui::mouseButtonCode(e->buttons()), ui::shiftCode(e->modifiers()),
                     ui::twips(e->position().toPoint().x()), ui::twips(e->position().toPoint().y()));
}
