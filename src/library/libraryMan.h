#pragma once
#include "song/song.h"
#include <QString>
#include <QStringList>
#include <QVector>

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
// Ticks the listed songs of one artist, album (of that artist) or folder.
void checkSongsByField(const QString& fieldName, const QString& value, const QString& artistValue);
// True while the list is sorted or filtered; the song numbers in the order shown.
bool viewInUse();
QVector<int> viewOrder();

// ---- Services for other subsystems
void loadRecents();
void saveRecents();

// ---- Start-up notice
void showVistaWarning();

// ---- Copying details
// Stores the details window into a library song: the one with that ID number, or, when the
// text is empty, the one the window shows. Refreshes the list unless the number is invalid.
void updateSongDetails(const QString& idNum);
// Sets one detail ("artist", "album", "genre", "mood", "volume label", "rating", "offline";
// any case) on every library song that matches: by "artist", "album", "folder" (equal
// without regard to case) or "checked"; the offline detail always matches by volume label.
// Reports "Changed <property> on <count> songs." in the status bar.
void copyDetailToSongs(const QString& strProperty, const QString& strValue, const QString& strMatchKind,
                       const QString& strMatchValue);
// Sets a library song's rating (snapped to steps of 10) and redraws the details window's meter.
void setSongRating(int songNum, int rating);
// Fills the neighbour boxes and labels of the details window from library song n.
void showNeighborLinks(int songNum);
// Sets or clears the link of song "idNum" with the song before ("b...") or after ("a...");
// refused (logged) unless that song exists with the same artist and album.
void setNeighborLink(const QString& idNum, const QString& strBeforeAfter, bool onOff);
// Remix links between library songs, made and removed on both songs.
void removeSongRemix(int songNum, const QString& remixID);
void autoFindRemixes(int songNum);
void setCheckedAsRemixes();
// Operations of the list that the details window calls. stub: until the library's trash,
// locate and find operations are built they only log.
void trashSong(int songNum);
void locateMissingSong(int songNum);
void findMatchingSong(int listMode, int songNum);

}
