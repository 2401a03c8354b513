#include "mainwindow/frmMain.h"
#include "core/frmSettings.h"
#include <QCloseEvent>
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
    lbStatus = new QLabel(this);
    lbStatus->setAlignment(Qt::AlignCenter);
    lbStatus->setToolTip("Doubleclick to open a log of recent status bar messages.");
    statusBar()->addWidget(lbStatus, 1);
    tmrEndProgram = new QTimer(this);
    tmrEndProgram->setInterval(50);
    resize(800, 600);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    event->accept();
}
