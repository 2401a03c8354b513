#include "mainwindow/frmMain.h"
#include "core/frmSettings.h"
#include <QCloseEvent>
#include <QPainter>
#include <QMenuBar>
#include <QStatusBar>

namespace {
frmMain* g_instance = nullptr;
}

frmMain* frmMain::get()
{
    if (!g_instance)
        g_instance = new frmMain();
    return g_instance;
}

bool frmMain::exists() { return g_instance != nullptr; }

void frmMain::unload()
{
    delete g_instance;
    g_instance = nullptr;
}

frmMain::frmMain(QWidget* parent) : QMainWindow(parent)
{
    mnuFile = menuBar()->addMenu("&File");
    // Opens the settings dialog until the full menu is in place.
    connect(mnuFile->addAction("&Settings..."), &QAction::triggered, this, [] { frmSettings::get()->show(); });
    mnuExit = mnuFile->addAction("E&xit");
    connect(mnuExit, &QAction::triggered, this, [this] { close(); });
    picHourglass = new QLabel(this);
    picHourglass->setFixedSize(380 / 15, 285 / 15);
    picHourglass->setStyleSheet("background: white");
    picHourglass->hide();
    statusBar()->addWidget(picHourglass);
    lbStatus = new QLabel(this);
    lbStatus->setAlignment(Qt::AlignCenter);
    lbStatus->setToolTip("Doubleclick to open a log of recent status bar messages.");
    statusBar()->addWidget(lbStatus, 1);
    tmrEndProgram = new QTimer(this);
    tmrEndProgram->setInterval(50);
    resize(800, 600);
}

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

void frmMain::closeEvent(QCloseEvent* event)
{
    event->accept();
}
