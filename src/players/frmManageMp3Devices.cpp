/*
 * Builds the one "MP3 Player Device Manager" window and turns presses on its grid into device
 * removals. The constructor lays out a menu bar (a jump to the settings' "mp3 player types"
 * section and F1 help), a caption, an "Add a new drive letter" button that shows the add-device
 * window, and the grid that mp3man::fillDeviceGrid fills with a header row and then one row per
 * device. An event filter on the grid's viewport catches each mouse press, makes the pressed cell
 * current, and calls gridMouseDown, which acts on that current cell.
 */
#include "players/frmManageMp3Devices.h"
#include "platform/Application.h"
#include "core/mainModule.h"
#include "platform/FlexGrid.h"
#include "platform/ui.h"
#include "players/frmAddMP3Device.h"
#include "players/mp3man.h"
#include <QEvent>
#include <QMenuBar>
#include <QMouseEvent>

namespace {
frmManageMp3Devices* g_instance = nullptr;
}

// Created on first use; after unload the next call builds a new window.
frmManageMp3Devices* frmManageMp3Devices::get()
{
    if (!g_instance)
        g_instance = new frmManageMp3Devices();
    return g_instance;
}

bool frmManageMp3Devices::exists() { return g_instance != nullptr; }

void frmManageMp3Devices::unload()
{
    // The pointer is cleared before the window is handed for deletion, so exists() is already
    // false while it goes.
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

frmManageMp3Devices::frmManageMp3Devices(QWidget* parent)
    : QMainWindow(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setWindowTitle("MP3 Player Device Manager");
    mnuDevices = menuBar()->addMenu("&Devices");
    mnuDevicesManage = mnuDevices->addAction("&Manage Device Types");
    connect(mnuDevicesManage, &QAction::triggered, this,
            [] { frmSettings::get()->jumpToSection("mp3 player types"); });
    mnuHelp = menuBar()->addMenu("&Help");
    mnuHelpDevices = mnuHelp->addAction("Help on MP3 &Devices");
    mnuHelpDevices->setShortcut(Qt::Key_F1);
    connect(mnuHelpDevices, &QAction::triggered, this, [] { mainModule::showHelp("mp3Devices"); });

    auto* client = new QWidget(this);
    setCentralWidget(client);
    const int menuHeight = menuBar()->sizeHint().height();
    // The menu bar's height is added on top of the 2625-twip client height, so the controls placed
    // below keep their room.
    setFixedSize(ui::px(7515), ui::px(2625) + menuHeight);

    Label1 = new QLabel("All 'Okay' status drive letters will be used, in sequence, as a single device.", client);
    ui::place(Label1, 120, 60, 5000, 435);
    Label1->setWordWrap(true);
    lbcAddDevice = new LabelButton("Add a new drive letter", client);
    ui::place(lbcAddDevice, 5280, 60, 2100, 315);
    lbcAddDevice->onClick = [] { frmAddMP3Device::get()->show(); };
    grid = new FlexGrid(client);
    ui::place(grid, 60, 540, 7395, 1935);
    // Presses arrive at the viewport, not at the grid itself, so the filter is installed there.
    grid->viewport()->installEventFilter(this);
}

bool frmManageMp3Devices::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The press makes its cell current first, then acts on it.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const int row = grid->rowAt(at.y());
        const int col = grid->columnAt(at.x());
        // A press outside every cell leaves the current cell as it was; gridMouseDown still runs
        // on that cell.
        if (row >= 0 && col >= 0) {
            grid->setRow(row);
            grid->setCol(col);
        }
        gridMouseDown();
        // Consuming the press keeps the grid's own press handling from running after this one.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmManageMp3Devices::gridMouseDown()
{
    // Row 0 is the header row, so grid row n is device n; column 0 is the "REMOVE" cell. For
    // example, a press on row 2, column 0 calls removeDevice(2).
    if (grid->col() == 0 && grid->row() >= 1)
        mp3man::removeDevice(grid->row());
}
