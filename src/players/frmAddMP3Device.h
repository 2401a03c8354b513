#pragma once
#include "platform/ui.h"
#include "core/frmSettings.h"
#include "platform/listBoxes.h"
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>

class QAction;
class QMenu;

// The "Add MP3 Player Device" window: a drive, a label and a device type handed to the device
// table. Each time it is activated it shows the first USB drive and guesses its type.
class frmAddMP3Device : public QMainWindow {
    Q_OBJECT
public:
    static frmAddMP3Device* get();
    static bool exists();
    static void unload();

    using LabelButton = frmSettings::LabelButton;

    QLabel* Label2 = nullptr;
    ui::DriveListBox* Drive1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtLabel = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* cmbDevType = nullptr;
    LabelButton* lbcAdd = nullptr;
    LabelButton* lbcExpand = nullptr;
    QGroupBox* Frame1 = nullptr;
    ui::DirListBox* Dir1 = nullptr;
    ui::FileListBox* File1 = nullptr;
    QMenu* mnuDevices = nullptr;
    QAction* mnuManageDeviceTypes = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpDevices = nullptr;

    // What the window does each time it becomes the active window (and when it is shown).
    void onActivate();
    void locateFirstUSBDevice();
    void guessDeviceType();
    void lbcAddClick();
    void lbcExpandClick();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmAddMP3Device(QWidget* parent = nullptr);
    void driveChanged();
    void setHeightTwips(int twips);
    ui::Activation m_activation;
};
