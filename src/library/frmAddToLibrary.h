#pragma once
#include "core/frmSettings.h"
#include "platform/listBoxes.h"
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

// The add-songs window: the root folder of the music to add, whether its songs are offline and
// under which disc volume label. "Add >>" fills the library's add state and starts the folder scan.
class frmAddToLibrary : public QDialog {
    Q_OBJECT
public:
    static frmAddToLibrary* get();
    static bool exists();
    static void unload();

    using LabelButton = frmSettings::LabelButton;

    // The starting text of the path box.
    static const QString kTypeHere;

    QLabel* Label1 = nullptr;
    QLineEdit* txtPath = nullptr;
    ui::DriveListBox* Drive1 = nullptr;
    ui::DirListBox* Dir1 = nullptr;
    QLabel* Label2 = nullptr;          // "Preview of files in selected folder"
    ui::FileListBox* File1 = nullptr;
    LabelButton* lbcCancel = nullptr;
    LabelButton* lbcNext = nullptr;    // "Add >>"
    QLabel* Label3 = nullptr;          // "Disc Volume Label:"
    QCheckBox* chkOffline = nullptr;
    QLineEdit* txtVolume = nullptr;

    // Each opening: the path box takes the remembered root (shown as if typed and Enter
    // pressed) or the folder list's folder, and the volume label is shown.
    void formActivate();
    // Enter in the path box: the folder list moves to the typed folder (and its drive).
    void txtPathEnter();
    void lbcCancelClick();
    void lbcNextClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmAddToLibrary(QWidget* parent = nullptr);
    void drive1Change();
    void dir1Change();
    void showVolumeLabel();
    bool isAudioCDDrive();

    // Set while the Enter handling selects the typed folder's drive: the folder list stays
    // on the typed folder instead of going to the drive's root.
    bool m_keepFolder = false;
};
