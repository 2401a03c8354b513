/*
 * Makes a label behave as a push button: it shows a sunken panel while pressed, emits pressed for
 * any mouse button, and emits released only when the release lands inside it. With ownerLook set,
 * the owner controls the look.
 */
#include "game/labelButton.h"
#include <QMouseEvent>

namespace quorrick {

labelButton::labelButton(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    setPressedLook(false);
}

void labelButton::setPressedLook(bool pressed)
{
    m_pressed = pressed;
    if (pressed) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(2);
    } else {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    }
}

void labelButton::setBackColour(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

void labelButton::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    QFont f = font();
    const int room = contentsRect().width();
    // Shrinks the font in half-point steps until the caption fits inside the frame, stopping at 6
    // points, e.g. a 9-point caption that is too wide goes to 8.5, then 8.
    while (QFontMetrics(f).horizontalAdvance(text()) > room && f.pointSizeF() - 0.5 >= 6)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    if (f != font())
        setFont(f);
}

void labelButton::mousePressEvent(QMouseEvent* event)
{
    // Only a left press sinks the button, but every press is reported.
    if (!ownerLook && event->button() == Qt::LeftButton)
        setPressedLook(true);
    Q_EMIT pressed(event->button());
}

void labelButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!ownerLook)
        setPressedLook(false);
    // A release outside the label emits nothing, so dragging off cancels.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT released(event->button());
}

} // namespace quorrick
