/*
 * Keeps one merge window at a time and collects the library file paths to merge. get() builds the
 * window on first use and returns the same one afterwards; done() or unload() clear the shared
 * pointer, so the next get() starts with an empty list. Add File appends one chosen path. Save As
 * passes every listed path, in list order, to libraryMan::mergeLibraries and then closes the
 * window.
 */
#include "library/frmMergeLibraries.h"
#include "platform/Application.h"
#include "library/libraryMan.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/ui.h"
#include <utility>

namespace {
frmMergeLibraries* g_instance = nullptr;
}

frmMergeLibraries* frmMergeLibraries::get()
{
    if (!g_instance)
        g_instance = new frmMergeLibraries();
    return g_instance;
}

bool frmMergeLibraries::exists() { return g_instance != nullptr; }

// std::exchange clears the pointer before the window goes, so exists() already reads false during
// the deletion.
void frmMergeLibraries::unload() { Application::deleteWindow(std::exchange(g_instance, nullptr)); }

frmMergeLibraries::frmMergeLibraries() : libraryToolWindow("frmMergeLibraries", "Merge Libraries", 6885, 3930)
{
    lstLibraries = new QListWidget(this);
    lstLibraries->setObjectName("lstLibraries");
    setBackground(lstLibraries, QColor(160, 158, 241));
    ui::place(lstLibraries, 60, 120, 6735, 3390);
    lbcCancel = addLabelButton("lbcCancel", "Cancel", QColor(255, 128, 128), 60, 3600, 945, 255);
    lbcAddFile = addLabelButton("lbcAddFile", "Add File", QColor(255, 255, 128), 2820, 3600, 945, 255);
    lbcSaveAs = addLabelButton("lbcSaveAs", "Save As...", QColor(255, 192, 128), 5640, 3600, 1125, 255);
}

void frmMergeLibraries::done(int result)
{
    QDialog::done(result);
    // After unload() the pointer is already null, so this branch does not also call deleteLater on
    // that window.
    if (g_instance == this) {
        g_instance = nullptr;
        deleteLater();
    }
}

void frmMergeLibraries::addLibraryFile()
{
    const QString name =
        dialogs::getOpenFileName("Add File", "Velloquin Library (*.vql)|*.vql|All Files (*.*)|*.*");
    if (!name.isEmpty())
        lstLibraries->addItem(name);
}

void frmMergeLibraries::saveAs()
{
    QStringList files;
    for (int i = 0; i < lstLibraries->count(); ++i)
        files << lstLibraries->item(i)->text();
    libraryMan::mergeLibraries(files);
    doEvents();
    reject();
}

void frmMergeLibraries::labelButtonClicked(QLabel* button)
{
    if (button == lbcCancel)
        reject();
    else if (button == lbcAddFile)
        addLibraryFile();
    else
        saveAs();
}
