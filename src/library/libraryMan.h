#pragma once
#include <QString>

// The Library list (mode 0) and its file.
namespace libraryMan {

// ---- Library list and its file
bool isDirty();
void openLibrary(const QString& fileName);

// ---- Folder scan and adding songs

// ---- Library view
// Redraws the visible rows of the grid from the list slider's value, in view order.
void refreshList();
// Builds the view in the order of a grid column ("Artist", "Time", ...).
void sortByColumn(const QString& column);
// Builds the view of the songs that match every ";"-separated term of the filter text.
void applyFilter(const QString& filterType, const QString& filterText);
// Drops the view; reports the song count unless quiet.
void clearFilter(bool quiet);
void showSongDetails(double songNum);
// Ticks ("t..."), clears ("f...") or toggles (anything else) one song's checkmark.
void checkSong(double songNum, const QString& force);
// Toggles the listed songs strictly between two song numbers.
void checkRange(double first, double second);
void checkAll(bool check);

// ---- Services for other subsystems
void loadRecents();
void saveRecents();

// ---- Start-up notice
void showVistaWarning();

}
