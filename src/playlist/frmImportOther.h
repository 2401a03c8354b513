#pragma once
#include "core/frmSettings.h"
#include "platform/listBoxes.h"
#include <QDialog>
#include <QLineEdit>
#include <array>
#include <deque>
#include <memory>

class QKeyEvent;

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
    // One key of txtPath: the lists follow it, and it goes into the box (all but Enter).
    void takeKey(QKeyEvent* key);

    // The keys typed while the lists follow an earlier one, in the order typed: each goes into the
    // box after the keys before it.
    std::deque<std::unique_ptr<QKeyEvent>> m_keysWaiting;
    bool m_takingKeys = false;
    bool m_passingKey = false;
};
