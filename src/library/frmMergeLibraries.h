#pragma once
#include "library/libraryToolWindow.h"
#include <QLabel>
#include <QListWidget>

// "Merge Libraries": the library files to write into one new library file.
class frmMergeLibraries : public libraryToolWindow {
    Q_OBJECT
public:
    static frmMergeLibraries* get();
    static bool exists();
    static void unload();

    QListWidget* lstLibraries = nullptr;
    QLabel* lbcCancel = nullptr;
    QLabel* lbcAddFile = nullptr;
    QLabel* lbcSaveAs = nullptr;

    // Asks for a library file and appends it to the list.
    void addLibraryFile();
    // Writes the merged file from the list, then closes the window.
    void saveAs();

    // Closing the window unloads it: the next opening starts with an empty list.
    void done(int result) override;

protected:
    void labelButtonClicked(QLabel* button) override;

private:
    frmMergeLibraries();
};
