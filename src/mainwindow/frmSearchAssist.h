#pragma once
#include "platform/PictureBox.h"
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

// "Search Assistant": builds the main window's search text one term at a time.
class frmSearchAssist : public QWidget {
    Q_OBJECT
public:
    static frmSearchAssist* get();
    static bool exists();
    static void unload();

    QComboBox* cmbField = nullptr;
    QLineEdit* txtValue = nullptr;
    QLineEdit* txtFilter = nullptr;
    PictureBox* pbAdd = nullptr;
    PictureBox* pbClose = nullptr;
    PictureBox* pbGenreMan = nullptr;

    // Appends the chosen field's term (and the value) to the text, after a ";".
    void addTerm();
    // "Close": the text goes to the main window's search box and is applied.
    void closeAndApply();
    // A choice in the field list.
    void cmbFieldClick();

protected:
    // Closing the window unloads it: the next opening starts from the search box again.
    void closeEvent(QCloseEvent* event) override;

private:
    explicit frmSearchAssist(QWidget* parent = nullptr);
};
