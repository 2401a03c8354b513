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
// Reads recents.xml of the program folder (the mixes of earlier runs, each given a percentage
// from the settings by its age) and opens the current run's mix.
void loadRecents();
// Writes recents.xml: the current mix and every earlier mix whose percentage is not 0.
void saveRecents();

// ---- Start-up notice
void showVistaWarning();

// ---- Random pick and recents
// Rebuilds the seven candidate lists of the current mood set's genre dots.
void buildRandomLists();
// The library's own object of a random song; number -1 for an empty library, 0 for a blank pick.
songPtr getRandomSong(bool useMoodRing);
// The songs of candidate list n (0 to 6) as library song numbers.
QVector<int> randomList(int n);
int blankPickCount();
bool hasOnlineSongFile();
// A random listed song that is not offline, or a blank song numbered 0 after 201 offline draws.
songPtr getRandomListedSong();

// One run's list of chosen songs.
struct mix {
    unsigned char percentage = 0;
    QString date; // "YYYYMMDD"
    QString time;
    QStringList songIDs;
};
// Reads the mixes of recents.xml text (percentages not given yet).
std::vector<mix> readRecentsLines(const QStringList& lines);
// The recents.xml lines of the mixes held now.
QStringList recentsFileLines();
// Earlier mixes (1 to the count) and the current one (count + 1).
int mixCount();
const mix& getMix(int n);
void addToCurrentMix(const QString& id);
// Percentage points taken off a song's chance: that of the oldest earlier mix holding it.
int getRecentScore(const QString& id);

}
