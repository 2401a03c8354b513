#pragma once
#include "platform/PictureBox.h"
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

// "Set Import Folder": the folder into which songs coming into the library are copied.
// Accept stores the path box, Cancel stores empty text; closing it stores nothing.
class frmAskHDDPath : public QDialog {
    Q_OBJECT
public:
    static frmAskHDDPath* get();
    static bool exists();
    static void unload();

    QLabel* Label1 = nullptr;
    QLineEdit* txtPath = nullptr;
    QListWidget* Dir1 = nullptr;  // the folders of the path box's folder
    QListWidget* File1 = nullptr; // its files (display only)
    PictureBox* pbCreateFolder = nullptr;
    PictureBox* pbAccept = nullptr;
    PictureBox* pbCancel = nullptr;

    // Shows a folder: the path box, its sub-folders and its files.
    void setFolder(const QString& folder);
    // The buttons' actions.
    void acceptPath();
    void cancelPath();
    void createFolder();

private:
    explicit frmAskHDDPath(QWidget* parent = nullptr);
    ~frmAskHDDPath() override;
};
