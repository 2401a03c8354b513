#include "mainwindow/frmImages.h"
#include "platform/ui.h"
#include <QLinearGradient>
#include <QPainter>

namespace {
frmImages* g_instance = nullptr;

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
    p.drawRoundedRect(QRectF(1, 1, pm.width() - 2, pm.height() - 2), 8, 8);
    QFont f("Comic Sans MS");
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(active ? Qt::black : QColor(0x30, 0x30, 0x30));
    p.drawText(QRect(0, 4, pm.width(), pm.height() - 12), Qt::AlignCenter, caption);
    return pm;
}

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
    const qreal shift = frame == 0 ? 0 : (frame - 2) * 2.0;
    p.drawPolygon(QPolygonF({QPointF(s * 0.24 + shift, s * 0.14), QPointF(s * 0.86 + shift, s * 0.5),
                             QPointF(s * 0.24 + shift, s * 0.86)}));
    return pm;
}

// One icon cell: a coloured rounded square with a mark that tells the cells apart.
void drawIconCell(QPainter& p, int cell, qreal size, bool enabled)
{
    const QRectF r(cell * size + 2, 2, size - 4, size - 4);
    QColor c = QColor::fromHsv((cell * 37) % 360, 150, 220);
    if (!enabled) {
        const int grey = qGray(c.rgb());
        c = QColor(grey, grey, grey);
    }
    p.setBrush(c);
    p.setPen(enabled ? QColor(0x30, 0x30, 0x30) : QColor(0x90, 0x90, 0x90));
    p.drawRoundedRect(r, 5, 5);
    QFont f("Comic Sans MS");
    f.setPixelSize(int(size / 2));
    f.setBold(true);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, cell == 0 ? QString("?") : QString::number(cell));
}

QPixmap iconStrip(bool enabled)
{
    const int cell = ui::px(465);
    QPixmap pm(cell * 32, cell);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 32; ++i)
        drawIconCell(p, i, cell, enabled);
    return pm;
}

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
    QFont f("Comic Sans MS");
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

void frmImages::unload()
{
    delete g_instance;
    g_instance = nullptr;
}

frmImages::frmImages(QWidget* parent) : QWidget(parent)
{
    const char* captions[5] = {"Library", "MP3 Player", "Mix Disc", "Playlist", "RSS Feeds"};
    for (int i = 0; i < 5; ++i) {
        imgListMode[i] = modePicture(captions[i], QColor(0xE8, 0xE8, 0xD8), QColor(0xB0, 0xB8, 0xA8), false);
        imgListMode_Active[i] = modePicture(captions[i], QColor(0xFF, 0xE0, 0x90), QColor(0xFF, 0xA0, 0x40), true);
    }
    imgButton[0] = buttonPicture(QColor(0xF4, 0xF4, 0xEC), QColor(0xC8, 0xCC, 0xC0));
    imgButton[1] = buttonPicture(QColor(0xFF, 0xC8, 0xA0), QColor(0xF0, 0x70, 0x50));
    imgButton[2] = buttonPicture(QColor(0xE0, 0xF0, 0xFF), QColor(0xA0, 0xC0, 0xE0));
    imgButton[3] = buttonPicture(QColor(0xE0, 0xFF, 0xE0), QColor(0xA0, 0xD0, 0xA0));
    imgButton[4] = buttonPicture(QColor(0xFF, 0xFF, 0xFF), QColor(0xE0, 0xE0, 0xE0));
    imgFullBarRed = QPixmap(ui::px(1425), std::max(1, ui::px(45)));
    imgFullBarRed.fill(QColor(0xE0, 0x10, 0x10));
    for (int i = 0; i < 4; ++i)
        imgPlay[i] = playPicture(i);
    imgDynEnabled = iconStrip(true);
    imgDynDisabled = iconStrip(false);
    for (int i = 0; i < 3; ++i)
        imgNameTuneResult[i] = resultPicture(i);
    hide();
}
