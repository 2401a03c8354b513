#include "library/libraryMan.h"
#include "core/mainModule.h"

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
