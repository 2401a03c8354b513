#include "platform/ui.h"

namespace ui {

void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(px(left), px(top), std::max(0, px(width)), std::max(0, px(height)));
}

int left(const QWidget* w) { return twips(w->x()); }
int top(const QWidget* w) { return twips(w->y()); }
int width(const QWidget* w) { return twips(w->width()); }
int height(const QWidget* w) { return twips(w->height()); }

bool Activation::isActivation(const QWidget* window, const QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        m_shownNotActivated = true;
        return true;
    case QEvent::Hide:
        m_shownNotActivated = false;
        return false;
    case QEvent::WindowActivate:
        if (!window->isVisible())
            return false;
        if (m_shownNotActivated) {
            m_shownNotActivated = false;
            return false;
        }
        return true;
    default:
        return false;
    }
}

}
