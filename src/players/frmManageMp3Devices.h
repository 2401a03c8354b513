#pragma once
#include "core/frmSettings.h"
#include <QLabel>
#include <QMainWindow>

class FlexGrid;
class QAction;
class QMenu;

// The "MP3 Player Device Manager" window: the player drives of the device table, one grid row
// each; a press on a row's "REMOVE" cell removes that device at once.
class frmManageMp3Devices : public QMainWindow {
    Q_OBJECT
public:
    static frmManageMp3Devices* get();
    static bool exists();
    static void unload();

    using LabelButton = frmSettings::LabelButton;

    QLabel* Label1 = nullptr;
    LabelButton* lbcAddDevice = nullptr;
    FlexGrid* grid = nullptr;
    QMenu* mnuDevices = nullptr;
    QAction* mnuDevicesManage = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpDevices = nullptr;

    // A mouse press on the grid: removes the device of the current row when column 0 is current.
    void gridMouseDown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmManageMp3Devices(QWidget* parent = nullptr);
};
