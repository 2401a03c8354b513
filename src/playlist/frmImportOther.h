#pragma once
#include "core/frmSettings.h"
#include "platform/listBoxes.h"
#include <QDialog>
#include <QLineEdit>
#include <array>

// "Import Media from Folder": the folder whose songs the playlist imports. result is 1 after
// "Import" and 0 otherwise; txtPath holds the chosen folder.
class frmImportOther : public QDialog {
    Q_OBJECT
public:
    static frmImportOther* get();
    static bool exists();
    static void unload();

    using LabelButton = frmSettings::LabelButton;

    QLineEdit* txtPath = nullptr;
    ui::DriveListBox* Drive1 = nullptr;
    ui::DirListBox* Dir1 = nullptr;
    ui::FileListBox* File1 = nullptr;
    std::array<LabelButton*, 2> lbc{}; // 0 "Cancel", 1 "Import"
    int result = 0;

    void formActivate();
    // A left-button release on lbc element index: the result is the index and the window hides.
    void lbcClick(int index);
    // A key typed into txtPath (Enter chooses "Import"); the lists follow the text.
    void txtPathKeyPress(int keyAscii);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmImportOther(QWidget* parent = nullptr);
};
