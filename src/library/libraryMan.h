#pragma once
#include <QString>

// The Library list (mode 0) and its file.
namespace libraryMan {

// ---- Library list and its file
bool isDirty();
void openLibrary(const QString& fileName);

// ---- Folder scan and adding songs

// ---- Library view

// ---- Services for other subsystems
void loadRecents();
void saveRecents();

// ---- Start-up notice
void showVistaWarning();

}
