#pragma once
#include "song/song.h"
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <vector>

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
// The two column layouts of the folder listing: the NT family's ("dir /X") and that of 95, 98 and ME.
enum class ListingLayout { NT, Win9x };
// One file line of a folder listing, with the folder of the directory line above it.
struct ListedFile {
    QString folder;
    double size = 0;
    QString shortName; // empty when the file has no separate short name
    QString longName;
};
// The "dir" command that lists the song files below root into listingFile. NT: one quoted
// pattern per known type; 95/98/ME: every file (the types are applied while reading).
QString scanCommand(ListingLayout layout, const QString& root, const QStringList& types, const QString& listingFile);
// The file lines of a listing, in order. The 95/98/ME layout keeps the files whose three-letter
// extension column is one of the types.
std::vector<ListedFile> parseListing(const QStringList& lines, ListingLayout layout, const QStringList& types);

// Adds every song file below the add root that the library does not hold yet, reads their tags,
// and asks whether to save. On 95, 98 and ME it hands over to addToLibrary98.
void addToLibrary();
void addToLibrary98();
// The status text of the tag pass, for song n of count with the tag counters so far.
QString tagPassStatus(int n, int count, const std::array<int, 3>& tagCounts);

// The add state that the add-songs window fills and the scan reads.
void showAddToLibrary();
QString getAddRoot();
// Stores the root without one trailing backslash.
void setAddRoot(const QString& folder);
bool getAddOffline();
void setAddOffline(bool flag);
QString getAddVolumeLabel();
void setAddVolumeLabel(const QString& label);

// The import folder. cached false: asks (when the settings say so) or takes the settings text,
// without one trailing backslash; cached true: the stored folder, or the settings text as it is.
QString getHDDCopyPath(bool cached);
void setHDDCopyPath(const QString& folder);

// Appends a copy of another list's song unless the library holds its ID number. The offline
// hint: "t..." offline, "f..." online, anything else decided by whether the file exists.
void addSongObject(song& s, const QString& offlineHint);
// Appends a song made from one dropped file unless the library holds it (same size, and the
// same name in any case or the same ID number).
void addDroppedFile(const QString& path);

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


// ---- Stand-ins for library services not built yet: they log and do nothing
void playSong(double songNum);
void moveSong(double songNum, double target);
void sendSongsToAnotherMode(int targetMode, double songNum);
void trashSong(double songNum);
void exportHTML(const QString& path, const QStringList& fields);
QString getCheckedFileList();
bool isPlaying();
void stopPlayback();
void playNext();
QString getPlayingSongID();
void playCheckedSongs();
void updateSongDetails(const QString& id);
void setSongRating(double songNum, int rating);
void findDuplicateIDs();
void checkMissingSongs();
void forceSetDurations();
void setCheckedAsRemixes();
void autoFindAllRemixes();
void guessArtistOfChecked(bool all);
void guessAlbumOfChecked(bool all);
void guessTitleOfChecked(bool all);
void addRecentsToPlaylist();

// ---- Random songs for the guessing game
// A random song of the current view (the whole list when there is no view) that is not
// offline; nullptr when the view holds none.
songPtr getRandomListedSong();
// True when some song that is not offline has a file that exists.
bool hasOnlineSongFile();

}
