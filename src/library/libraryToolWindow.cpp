/*
 * Builds fixed-size tool dialogs with a pale green background and a bold font, and labels that act
 * as push buttons. Each label button is kept in m_buttonColours with its colour, and the dialog
 * filters its mouse events. A press with the left button sinks its frame. Any release raises it
 * again, and only a left release reports a click through labelButtonClicked.
 */
#include "library/libraryToolWindow.h"
#include "platform/faces.h"
#include "platform/ui.h"
#include <QMouseEvent>

void libraryToolWindow::setBackground(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    // The role the control fills its background with (the button role for check boxes and
    // option buttons).
    p.setColor(w->backgroundRole(), c);
    // Base is the colour text-entry controls fill with, so they match the rest too.
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
    // Without auto-fill the widget would not paint the palette's colour behind itself.
    w->setAutoFillBackground(true);
}

libraryToolWindow::libraryToolWindow(const QString& name, const QString& caption, int widthTwips, int heightTwips)
    : QDialog(nullptr)
{
    setObjectName(name);
    setWindowTitle(caption);
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setBackground(this, QColor(203, 214, 186));
    QFont f = faces::font("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    // Sizes arrive in twips and ui::px turns them into pixels. The user cannot resize the window.
    setFixedSize(ui::px(widthTwips), ui::px(heightTwips));
}

QLabel* libraryToolWindow::addLabelButton(const QString& name, const QString& caption, const QColor& back, int left,
                                          int top, int width, int height)
{
    auto* l = new QLabel(caption, this);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    setBackground(l, back);
    ui::place(l, left, top, width, height);
    // The map entry lets eventFilter tell label buttons from other watched objects and gives it
    // the colour to put back.
    l->installEventFilter(this);
    m_buttonColours.insert(l, back);
    return l;
}

bool libraryToolWindow::eventFilter(QObject* watched, QEvent* event)
{
    const auto colour = m_buttonColours.constFind(watched);
    const auto type = event->type();
    // Other objects, and events other than a press or a release, get the dialog's default
    // handling.
    if (colour == m_buttonColours.cend() || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease))
        return QDialog::eventFilter(watched, event);
    auto* l = static_cast<QLabel*>(watched);
    const bool left = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    if (type == QEvent::MouseButtonPress) {
        if (left) {
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            setBackground(l, *colour);
        }
        // A press with any button is consumed, but only a left press sinks the label.
        return true;
    }
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    setBackground(l, *colour);
    if (left)
        labelButtonClicked(l);
    return true;
}
