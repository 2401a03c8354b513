#pragma once
#include "song/song.h"
#include <QString>
#include <QStringList>

// The Library list (mode 0) and its file.
namespace libraryMan {

// ---- Library list and its file
// The library's songs are numbered 1 to getSongCount(), in the library's own order.
int getSongCount();
// Song n of the library (nullptr outside 1 to the count); the library's own object.
songPtr songAt(int n);
QString getLibraryFile();
// What the library file box of the main window shows.
QString getLibraryFileText();
bool isDirty();
void setDirty(bool flag);
int getGuessMode();
void setGuessMode(int mode);

void saveLibrary();
void saveLibraryAs();
bool newLibrary();
// False when the user cancelled.
bool closeLibrary(bool ask);
// An empty path asks with the open dialog.
void openLibrary(const QString& path);
// Writes one library file from the given library files, then offers to open it.
void mergeLibraries(const QStringList& lstLibraries);
void restoreSongObject(song& s);
void verifyAllRemixes();
// The version line of a library file written by this program.
QString versionLine();

// Lookups by ID number: the first song whose ID matches without regard to case (0 if none),
// that song itself (a blank song with ID "-1" when none, logged), and an exact match.
int getSongNumByID(const QString& id);
songPtr getSongReference(const QString& id);
bool songIDExists(const QString& id);
// Tells the library that a song's ID number changed (kept in its ID index).
void songIDChanged(const song* s);

void verifyNeighborLinks();                                  // stub
void moveSongWithinList(int fromNum, int toNum, bool noConfirm); // stub: moves without asking

// ---- Folder scan and adding songs

// ---- Library view

// ---- Services for other subsystems
void loadRecents();
void saveRecents();

// ---- Start-up notice
void showVistaWarning();

}
