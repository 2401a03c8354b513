#pragma once
#include "core/frmSettings.h"
#include "platform/listBoxes.h"
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

// The "Set Import Folder" window: the user picks the folder into which imported songs are
// copied. The path box starts with the folder the list shows. Accept stores the path box's text
// as the import folder (an empty box is refused with a word), Cancel stores empty text; closing
// with the close box stores nothing.
class frmAskHDDPath : public QDialog {
    Q_OBJECT
public:
    static frmAskHDDPath* get();
    static bool exists();
    static void unload();

    using LabelButton = frmSettings::LabelButton;

    QLabel* Label1 = nullptr;
    QLineEdit* txtPath = nullptr;
    ui::DriveListBox* Drive1 = nullptr;
    ui::DirListBox* Dir1 = nullptr;
    ui::FileListBox* File1 = nullptr;
    LabelButton* pbCreateFolder = nullptr;
    LabelButton* pbAccept = nullptr;
    LabelButton* pbCancel = nullptr;

    // Closing the window unloads it: the next opening starts afresh.
    void done(int result) override;
    void pbAcceptClick();
    void pbCancelClick();
    // Asks for a name and makes that folder inside the folder the list shows, or says why not.
    void pbCreateFolderClick();

private:
    explicit frmAskHDDPath(QWidget* parent = nullptr);
};
