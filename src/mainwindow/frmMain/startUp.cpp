// The window's one instance and its making: timers and the update check's connection wired, controls built, first fill.
#include "mainwindow/frmMain/frmMainShared.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/listman.h"
#include "platform/events.h"
#include "platform/ui.h"
#include "players/mp3man.h"
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>

namespace {
frmMain* g_instance = nullptr;
}

frmMain* frmMain::get()
{
    if (!g_instance) {
        g_instance = new frmMain();
        g_instance->formLoad();
    }
    return g_instance;
}

bool frmMain::exists() { return g_instance != nullptr; }

void frmMain::unload()
{
    if (listman::wheelHooked())
        listman::unhookMouseWheel();
    delete g_instance;
    g_instance = nullptr;
}

frmMain::frmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("frmMain");
    // The owner of the program's windows: a minimise of one of them stands while this one is minimised.
    ui::setMainWindow(this);
    picHourglass = new QLabel(this);
    picHourglass->setFixedSize(380 / 15, 285 / 15);
    picHourglass->setStyleSheet("background: white");
    picHourglass->hide();
    statusBar()->addWidget(picHourglass);

    // A long message is drawn smaller or shortened to read in the bar; the status log keeps it whole.
    lbStatus = new ui::FitLabel(this);
    lbStatus->setObjectName("lbStatus");
    lbStatus->setTextFormat(Qt::PlainText); // messages quote titles, names and feed texts
    lbStatus->setAlignment(Qt::AlignCenter);
    lbStatus->setToolTip("Doubleclick to open a log of recent status bar messages.");
    statusBar()->addWidget(lbStatus, 1);

    tmrEndProgram = new QTimer(this);
    tmrEndProgram->setInterval(50);
    connect(tmrEndProgram, &QTimer::timeout, this, &frmMain::runEndStage);
    tmrPlayback = new QTimer(this);
    tmrPlayback->setInterval(100);
    connect(tmrPlayback, &QTimer::timeout, this, &frmMain::tmrPlayback_Timer);
    // The player follows the window's moves and changes of state: each starts the timer once, and
    // a run of them places the player once, a moment after the last. Nothing runs while the
    // window stays where it is, so the idle program sleeps.
    tmrPositionPlayer = new QTimer(this);
    tmrPositionPlayer->setInterval(2);
    tmrPositionPlayer->setSingleShot(true);
    connect(tmrPositionPlayer, &QTimer::timeout, this, &frmMain::tmrPositionPlayer_Timer);
    ui::onFrameChange(this, [this] { frmMainParts::frameChanged(this); });
    // A panel that comes or goes changes the room the window has.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        connect(primary, &QScreen::availableGeometryChanged, this, [this] { fitLeastSizeToWorkArea(); });
    tmrScanMp3Device = new QTimer(this);
    tmrScanMp3Device->setInterval(5000);
    connect(tmrScanMp3Device, &QTimer::timeout, this, [] { mp3man::scanDevicesOnTick(); });
    for (int i = 0; i < 2; ++i) {
        tmrScroll[i] = new QTimer(this);
        tmrScroll[i]->setInterval(250);
        connect(tmrScroll[i], &QTimer::timeout, this, [this, i] { tmrScroll_Timer(i); });
    }
    tmrMouseScroll = new QTimer(this);
    tmrMouseScroll->setInterval(10);
    connect(tmrMouseScroll, &QTimer::timeout, this, &frmMain::tmrMouseScroll_Timer);
    tmrMouseScroll->start();
    net = new Winsock(this);
    net->RemotePort = 80;
    connect(net, &Winsock::Connected, this, &frmMain::updateConnected);
    connect(net, &Winsock::DataArrival, this, [this](qint64) {
        for (int i = 0; i < 49 && net->State() == Winsock::sckConnected; ++i) {
            const QByteArray data = net->GetData();
            if (data.isEmpty())
                break;
            takeUpdateReply(data);
        }
    });
    connect(net, &Winsock::Closed, this, &frmMain::updateClosed);
    // A server that cannot be reached, or that never ends its reply, is a failed check.
    connect(net, &Winsock::Error, this, [this](int, const QString& description) {
        mainModule::debugLog("frmMain.checkUpdates() : " + description, false);
        updateFailed();
    });
    tmrUpdateTimeout = new QTimer(this);
    tmrUpdateTimeout->setSingleShot(true);
    tmrUpdateTimeout->setInterval(30000);
    connect(tmrUpdateTimeout, &QTimer::timeout, this, [this] {
        mainModule::debugLog("frmMain.checkUpdates() : no answer from the update server in time", false);
        net->Close();
        updateFailed();
    });
    resize(800, 600);
    buildControls();
    lbStatus->installEventFilter(this);
}

void frmMain::formLoad()
{
    frmImages::get();
    toolBox::printCentered(pbApplyFilter, "Search");
    toolBox::printCentered(pbClearFilter, "Clear");
    doEvents();
    m_loaded = true;
    layoutControls();
    listman::switchMode(0);
    if (lstFilterTypes->count() > 0) {
        lstFilterTypes->setCurrentRow(0);
        chooseFilterType(lstFilterTypes->item(0)->text());
    }
}
