// The signs of long work: the busy hourglass's frames, and the Abort button that stops a fill or a long tool.
#include "mainwindow/frmMain/frmMainShared.h"
#include "core/mainModule.h"
#include "platform/Application.h"
#include "platform/ui.h"
#include <QPainter>

void frmMain::paintHourglass()
{
    m_hourglassFrame = (m_hourglassFrame + 1) % 8;
    // An hourglass whose sand runs from the top bulb to the bottom one over the 8 frames.
    QPixmap pm(picHourglass->size());
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = pm.width(), h = pm.height(), cx = w / 2, x0 = cx - h * 0.3, x1 = cx + h * 0.3;
    const qreal top = 2, bottom = h - 2, mid = h / 2;
    const qreal fall = (m_hourglassFrame + 1) / 8.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD0, 0xA0, 0x40));
    const qreal sandTop = top + (mid - top) * fall;
    p.drawPolygon(QPolygonF({QPointF(x0 + (cx - x0) * fall, sandTop), QPointF(x1 - (x1 - cx) * fall, sandTop), QPointF(cx, mid)}));
    const qreal sandBottom = bottom - (bottom - mid) * fall;
    p.drawPolygon(QPolygonF({QPointF(x0, bottom), QPointF(x1, bottom), QPointF(x1 - (x1 - cx) * fall, sandBottom),
                             QPointF(x0 + (cx - x0) * fall, sandBottom)}));
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF({QPointF(x0, top), QPointF(x1, top), QPointF(cx, mid), QPointF(x1, bottom), QPointF(x0, bottom), QPointF(cx, mid)}));
    p.end();
    picHourglass->setPixmap(pm);
}

namespace frmMainParts {

void makeAbortButton(frmMain* m)
{
    m->cmdAbort = new QPushButton("Abort!  Picking random songs.", m->client);
    ui::place(m->cmdAbort, 7440, 7440, 2775, 315);
    m->cmdAbort->hide();
    // The long work it stops holds the user's other clicks meanwhile.
    Application::answerWhileRefused(m->cmdAbort);
    QObject::connect(m->cmdAbort, &QPushButton::clicked, m, [m] {
        mainModule::debugLog("Aborting random song selection because the user requested it", false);
        m->abortRandomSelection = true;
        m->cmdAbort->hide();
    });
}

} // namespace frmMainParts
