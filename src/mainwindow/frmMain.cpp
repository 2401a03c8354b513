#include "mainwindow/frmMain.h"
#include "core/frmSettings.h"
#include "core/frmAbout.h"
#include "core/frmLog.h"
#include "core/mainModule.h"
#include "mainwindow/listman.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStatusBar>

namespace {
frmMain* g_instance = nullptr;

// Deletes the files of a folder whose names match a wildcard pattern, without regard to case.
void deleteMatching(const QString& folder, const QString& pattern)
{
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : fs::listFiles(folder))
        if (re.match(name).hasMatch())
            fs::remove(folder + "\\" + name);
}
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
    setObjectName("frmMain");
    mnuFile = menuBar()->addMenu("&File");
    // Opens the settings dialog until the full menu is in place.
    connect(mnuFile->addAction("&Settings..."), &QAction::triggered, this, [] { frmSettings::get()->show(); });
    mnuExit = mnuFile->addAction("E&xit");
    picHourglass = new QLabel(this);
    picHourglass->setFixedSize(380 / 15, 285 / 15);
    picHourglass->setStyleSheet("background: white");
    picHourglass->hide();
    statusBar()->addWidget(picHourglass);
    connect(mnuExit, &QAction::triggered, this, [] { mainModule::confirmExit(); });
    mnuHelp = menuBar()->addMenu("&Help");
    mnuHelpAbout = mnuHelp->addAction("&About");
    connect(mnuHelpAbout, &QAction::triggered, this, [] { dialogs::showModal(frmAbout::get()); });

    lbStatus = new QLabel(this);
    lbStatus->setObjectName("lbStatus");
    lbStatus->setAlignment(Qt::AlignCenter);
    lbStatus->setToolTip("Doubleclick to open a log of recent status bar messages.");
    lbStatus->installEventFilter(this);
    statusBar()->addWidget(lbStatus, 1);

    tmrEndProgram = new QTimer(this);
    tmrEndProgram->setInterval(50);
    connect(tmrEndProgram, &QTimer::timeout, this, &frmMain::runEndStage);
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

void frmMain::checkUpdates(bool showResults)
{
    mainModule::debugLog(QString("frmMain.checkUpdates [") + (showResults ? "True" : "False") +
                         "]: the update check is not available yet");
    mainModule::setStartupUpdateCheck(false);
}

void frmMain::runEndStage()
{
    // The "Goodbye!" fade lets the message loop run; ticks that come meanwhile wait for it,
    // so the settings are saved before anything is deleted or the program ends.
    if (m_inStage)
        return;
    m_inStage = true;
    ++m_endStage;
    try {
        switch (m_endStage) {
        case 1:
            mainModule::setStatus("Goodbye!", true);
            try {
                mainModule::saveSettings();
            } catch (...) {
            }
            break;
        case 2:
            listman::unhookMouseWheel();
            break;
        case 3: {
            mainModule::debugLog("Deleting temporary work files and media ...", false);
            const QString home = App::Path();
            for (const char* pattern : {"~tmpPlaylist.m3u", "thread*.bat", "~*.bat", "~*.lck", "~*.lst", "dir.lst"})
                deleteMatching(home, pattern);
            deleteMatching(home + "\\ripTemp", "*");
            fs::remove(home + "\\quorrick.exe");
            break;
        }
        default:
            tmrEndProgram->stop();
            m_ending = true;
            QApplication::quit();
            break;
        }
    } catch (...) {
    }
    m_inStage = false;
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (m_ending) {
        event->accept();
        return;
    }
    // Every close goes through the exit question; the shut-down stages end the program.
    event->ignore();
    mainModule::confirmExit();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lbStatus) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            frmLog::get()->show();
            frmLog::get()->raise();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            mainModule::showTip(true);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
