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

}
