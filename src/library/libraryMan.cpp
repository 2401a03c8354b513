#include "library/libraryMan.h"
#include "core/mainModule.h"
#include "mainwindow/listman.h"

namespace libraryMan {

// ---- Library list and its file

bool isDirty()
{
    return false;
}

void openLibrary(const QString& fileName)
{
    mainModule::debugLog("libraryMan.openLibrary [" + fileName + "] is not available yet", false);
}

// ---- Folder scan and adding songs

// ---- Library view

void refreshList()
{
    listman::resetGrid(true);
}

void sortByColumn(const QString&) {}
void applyFilter(const QString&, const QString&) {}
void clearFilter(bool) {}
void showSongDetails(double) {}
void checkSong(double, const QString&) {}
void checkRange(double, double) {}
void checkAll(bool) {}

// ---- Services for other subsystems

void loadRecents()
{
}

void saveRecents()
{
}

// ---- Start-up notice

void showVistaWarning()
{
}

}
