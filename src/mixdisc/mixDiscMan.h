#pragma once
#include "library/libraryMan.h"
#include "song/song.h"
#include <QString>
#include <memory>
#include <QStringList>
#include <QVector>
#include <vector>

// The Mix Disc list (mode 2): songs gathered to be copied into one output folder and burned
// onto one disc, the disc-space model that books them, the settings of that disc, the
// exploration of the output folder, the sync into it and the burner start.
class restoreRun;

namespace mixDiscMan {

// ---- Disc settings and disc-space model

// One entry of the size modifier table: 1 MB of a file of this type counts ratio MB of CD audio.
struct mixDiscSizeModifier {
    QString type;
    double ratio = 1;
};

// The capacity in bytes of disc type option 0 to 5 (5: the custom size in MB).
double discTypeCapacity(int discType, double customSizeMB);

// checkBurner: True refuses the flag (with a message) while the burner script is empty;
// the settings load passes False, the script being tested when a burn is about to start.
void setBurnAfterSync(bool value, bool checkBurner = true);
bool burnAfterSync();
// True when sizes on this disc go through the size modifiers (an audio disc).
bool isAudioDisc();
void setAudioDisc(bool audio); // the disc kind without the settings window (tests)
void setDiscCapacity(double bytes);
double capacityBytes();
double remainingBytes();
double usedBytes();
// The output folder, always ending in "\" ("\" alone while none is set).
QString outputFolder();
void setOutputFolder(const QString& folder);
unsigned char discStatus();
void setDiscStatus(unsigned char status);
bool settingsSaved();
void setSizeModifier(const QString& fileType, double ratio);
void loadSizeModifiers();
int sizeModifierCount();
const mixDiscSizeModifier& sizeModifier(int n);
// The counted size of a file of that type: bytes times its ratio on an audio disc.
double applySizeModifier(double bytes, const QString& fileType);
// Books song n on the disc when it fits, or marks it as left off.
void fitSongOnDisc(int songNum);
// Books every song of the list on the disc again, in list order. Called for the new order of
// Shuffle or Group, it lets the window answer about every 20 ms, the user's commands held
// meanwhile; should the list or the disc change while the window answers, it starts again, and
// a booking made meanwhile stands as it is.
void reallocateSongs();
void updateFillMeter();
void drawDiscStatusLight();
bool unsyncedChanges();
void setUnsyncedChanges(bool value);

// ---- List contents

int getSongCount();
// Song n of the list (nullptr outside 1 to the count); the list's own object.
songPtr songAt(int n);
void addSong(song& theSong, const QString& offlineText, bool quiet);
void addDroppedFile(const QString& path);
// Takes back a copy of a trashed song at its old number (under a new ID number when the list
// holds its own meanwhile); false when it was refused: a CD track the list holds already.
bool restoreSongObject(song& theSong);
// Restore All's hand-back of many trashed songs to the list (see restoreRun).
std::unique_ptr<restoreRun> beginRestore();
void trashSong(double songNum);
void trashCheckedSongs();
void clearList();
void removeSongFromList(double songNum);
QString getSongID(double songNum);
// Empties the list, the view and the disc and forgets every setting (program start; tests).
void reset();

// ---- List view

void refreshList();
void checkSong(double songNum, const QString& checkText);
void checkAll(bool check);
void checkRange(double a, double b);
void sortByColumn(const QString& column);
void applyFilter(const QString& defaultType, const QString& searchText);
void clearFilter(bool quiet);
// The song numbers of the view index while the list is sorted or filtered; empty otherwise.
QVector<int> viewOrder();
void moveSong(double songNum, double newPos);
void moveSongGroup(double songNum, double newPos);
void moveSongWithinList(double songNum, double newPos, bool skipConfirmation);
void showSongDetails(double songNum);
void updateSongDetails();
double getSongNumByID(const QString& id);

// ---- Settings window

void showSettings();
// Done of the settings window; true when the settings were applied.
bool setMDsettings();
void fillSizeModifierGrid();

// ---- Sync and burn

void syncMixDisc();
void sync_next(bool firstStep);
void finishSync(bool cancelled);
void burnCD();
// True while a sync runs (from its start to its end).
bool syncRunning();
// The copy command of one song: source folder (ending in "\") and short name to the output
// folder and copy name; every value cleaned for batch text.
QString syncCommand(bool move, const QString& sourceFolder, const QString& shortName, const QString& copyName);

// ---- Folder exploration

void exploreFolder();
void exploreFolder98();
// The "dir" command that lists the output folder into the listing file.
QString exploreCommand(bool win9x, const QString& folder, const QString& listingFile);
// The file lines of a listing that hold a file of a known type: size, short name, long name.
std::vector<libraryMan::ListedFile> parseExploreListing(const QStringList& lines, bool win9x, const QStringList& types);

// ---- Random fill, shuffle and grouping

void fillRandom();
void pickRandomSongs(bool useMoodRing);
bool pickRandomSong(bool useMoodRing);
void shuffleSongs();
void groupSongs(const QString& fieldName);
double findSongNumByID(const QString& id);

// ---- Sending, playback, rating and export

void sendSongsToAnotherMode(unsigned char targetMode, double songNum);
void playCheckedSongs();
void playSong(double songNum);
void setSongRating(double songNum, int rating);
songPtr getSongReference(double songNum);
QString getCheckedFileList();
void exportHTML(const QString& path, const QStringList& fields);
bool continuousPlay();
QString getPlayingSongID();
void startContinuousPlay();
void playNext();
void stopPlayback();


}
