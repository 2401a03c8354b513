#pragma once
#include "song/song.h"
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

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


// ---- Folder scan and adding songs

// ---- Lookups
// The ID number of the library song whose file has that size (within the tolerance, bytes),
// or empty text. Without a name: only when exactly one song fits. With a name: the first
// song that fits, unless a song that fits has a long file name that fuzzily equals the name.
QString findSongIDBySizeAndName(double fileSize, const QString& longName, double tolerance);
// The ID number of the first song (from 20 before the last hit on) whose file holds the
// 2048-character block (one character a byte) at a byte position from 1 to 8000; "" if none.
// Stops with "" when the main window's Abort button was pressed.
QString findSongIDByContent(const QString& block);
// Logs every pair of songs with the same ID number and reports the count.
void findDuplicateIDs();
// Starts the next content search at song 1 (program start).
void resetContentSearch();

// ---- Moving and sending
// Moves song n, or its checkmarked group, before the song now at number m (0 or less, or
// past the end: to the end); then checks the neighbour links.
void moveSong(int songNum, int target);
void moveSongGroup(int songNum, int target);
void moveSongWithinList(int songNum, int target, bool skipConfirm);
// Hands song n, or every checkmarked song when n is checkmarked, to list 1, 2 or 3.
void sendSongsToAnotherMode(int targetMode, int songNum);
// stub until the recents come: records nothing but a debug line.
void addToCurrentMix(const QString& idNum);

// ---- Playback
void playSong(int songNum);
// Plays the checkmarked songs through the temporary playlist; with none checkmarked starts
// or stops continuous playback.
void playCheckedSongs();
void startPlayback();
void playNext();
void stopPlayback();
bool isPlaying();
QString getPlayingSongID();
// The checkmarked songs' paths, each in double quotes, joined by blanks.
QString getCheckedFileList();
// "~tmpPlaylist.m3u" in the program folder.
QString tempPlaylistPath();

// ---- Trash
void trashSong(int songNum);
void trashCheckedSongs();
void removeSongEntry(int songNum);

// ---- HTML export
// Writes the Library list as an HTML table of the chosen fields (7 slots; the first empty
// or " " slot ends them), then offers to open it.
void exportHTML(const QString& path, const QStringList& fields);
// The shared writer of every list's HTML export: header rows, then writeRows, then the end.
// False (with a message box) when no field was chosen or the file cannot be written.
bool writeHTMLList(const QString& path, const QStringList& fields, const QString& headerCell,
                   const std::function<void(textOut&, const QStringList&)>& writeRows);

// ---- Remixes and links
void setCheckedAsRemixes();
void autoFindAllRemixes();
void autoFindRemixes(int songNum);
void removeSongRemix(int songNum, const QString& remixID);
void verifyNeighborLinks();
void setNeighborLink(const QString& idNum, const QString& strBeforeAfter, bool onOff);
void addSongChain(const QString& idNum, int listMode);

// ---- Matching another list's song
void findMatchingSong(int listMode, int songNum);

// ---- Missing songs
void checkMissingSongs();
void locateMissingSong(int songNum);

// ---- Import folder copies
// The import folder: asked for afresh (cached false) or the stored one (cached true).
QString getHDDCopyPath(bool cached);
void setHDDCopyPath(const QString& path);
// Copies the song's file into the import folder and, with update, points the library song
// with the same ID number at the copy.
void copySongToHDD(song& s, bool update);

// ---- Bulk tools
void setSongRating(int songNum, int rating);
void forceSetDurations();
bool isGenreInUse(const QString& genre);
// Adds to the genre list (kept sorted without regard to case) every library genre not in it.
void listLibraryGenres(QStringList& lstGenres);
void stripAllGenreNumbers();

// ---- Sync and merge
// Copies the details of the songs of another library file into the same files of this one.
void syncLibrary(const QString& path);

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
// Keeps the view's song numbers in step after song n left the list.
void viewSongRemoved(int songNum);

// ---- Services for other subsystems
void loadRecents();
void saveRecents();

// ---- Start-up notice
void showVistaWarning();

}
