#pragma once
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

// "Import Media from Folder": the folder to import into the playlist, then "Import" or "Cancel".
class frmImportOther : public QWidget {
    Q_OBJECT
public:
    static frmImportOther* get();
    static bool exists();
    static void unload();

    int result = 0;               // 1 after "Import", 0 after "Cancel" or on activation
    QLineEdit* txtPath = nullptr; // the folder to import
    QPushButton* cmdImport = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    explicit frmImportOther(QWidget* parent = nullptr);
};
