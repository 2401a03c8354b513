#pragma once
#include "players/clsMP3DeviceType.h"
#include "song/song.h"
#include <QByteArray>
#include <QString>
#include <memory>
#include <QStringList>
#include <vector>

// The MP3 players: the table of player drives with their device types, the allocation of the
// MP3 Player list (mode 1) to the drives, exploring a drive, and the list itself.
class restoreRun;

namespace mp3man {

// ---- Device table

// One registered player drive.
struct mp3DeviceRecord {
    QString driveLetter; // without colon
    double capacity = 0; // 0 until explored
    double used = 0;     // bytes of the list's songs allocated to it
    double free = 0;     // capacity less used
    QString label;
    bool full = false;   // a song did not fit; cleared by resetDeviceSpace
    QString typeName;    // "Standard", "iPod Shuffle" or a device type's name (any case)
    bool operator==(const mp3DeviceRecord&) const = default;
};

int deviceCount();
// Device n (1 to the count); the empty record 0 for any other number.
mp3DeviceRecord getDevice(int n);

// 0 no player ready (red light), 1 a player is being explored (yellow), 2 ready (green).
int deviceStatus();
void setDeviceStatus(int status);
// True while the list has changes not yet copied to the players.
bool unsyncedChanges();
void setUnsyncedChanges(bool unsynced);
// True while the scan timer waits for a player to come (5000 ms ticks).
bool scanTimerOn();

// Reads at most 32 devices from the settings section "devices" and scans them.
void loadDevices();
void saveDevices();
// Registers a drive (its first letter) with a label and a type name, tags it when the settings
// allow, and explores it.
void addDevice(const QString& drive, const QString& label, const QString& typeName);
// Drops device n and the list's songs stored on it; the rest are allocated again.
void removeDevice(int deviceNum);
// Explores every device in table order, one after another.
void scanDevices();
// The scan timer's tick: the scan, unless a step that lets the window answer holds the commands now.
void scanDevicesOnTick();
// start 0: the next device of the scan; otherwise that device first.
void exploreNextDevice(int start);
// The fill percentage of the players and the status, on the MP3 Player mode button.
void updateFillMeter();
void drawDeviceStatusLight();
// The device manager's grid.
void setupDeviceGrid();
void fillDeviceGrid();
void showDeviceManager();
// The device manager grid's status text of a record: "Full", "Offline" or "Okay".
QString deviceStatusText(const mp3DeviceRecord& d);

// ---- Device types

// The device types file "deviceTypes.xml" of the program folder.
// A bad value in the file is clamped or left out with a logged line; every type is kept.
void loadDeviceTypes();
// False (reported to the user) when the file could not be written.
bool saveDeviceTypes();
// Lists the types in the settings dialog; the edit fields show the last one.
void clearDeviceTypeSettings();
// The settings dialog's "Add/Update" and "Remove".
void saveDeviceTypeFromSettings();
void removeSelectedDeviceTypes();
void removeDeviceType(const QString& name);
// The type list of the add-device window: "Standard", "iPod Shuffle", then every type's name.
void fillDeviceTypeCombo();
QStringList deviceTypeNames();
int typeCount();
// Type n (1 to the count), the list's own object.
clsMP3DeviceType& getType(int n);
// Device n's type name in lower case; "" (logged) for a number below 0 or above the count.
QString getDeviceType(int deviceNum);
// The device type named as device n's type: the list's own object, or a blank type when the
// device has a built-in type, no type of that name exists or there is no such device.
clsMP3DeviceType& getDeviceTypeObject(int deviceNum);
// Tests: devices e:, f:, ... of these type names (empty labels, no space), and the types.
void setDevicesForTests(const QStringList& playerTypes, const std::vector<clsMP3DeviceType>& types);
// Tests: gives device n a label.
void setDeviceLabelForTests(int deviceNum, const QString& label);
// Tests: gives device n a capacity, all of it free.
void setDeviceSpaceForTests(int deviceNum, double capacity);

// ---- Allocating songs to devices

// Puts song n of the list on the first device with room for it and sets its copy folder.
void assignSongToDevice(double songNum);
// Every device empty again: not full, nothing used, all capacity free.
void resetDeviceSpace();
// Allocates every song of the list again, in list order. Called for the new order of Shuffle
// or Group, it lets the window answer about every 20 ms, the user's commands held meanwhile;
// should the list or its players change while the window answers, it starts again, and a
// booking made meanwhile stands as it is.
void reallocateSongs();

// ---- Exploring a device

// The listing of a player drive as exploring reads it.
struct deviceListing {
    std::vector<song> songs; // one per song file line, numbered 1.. in listing order
    bool hasFreeLine = false;
    double free = 0;
};
// The song files (by their extension against the known types) and the free space of a listing.
deviceListing readDeviceListing(const QStringList& lines, bool win9x, const QStringList& types,
                                const QString& volumeLabel);
// The "dir" command that lists a drive into a listing file.
QString exploreCommand(const QString& driveLetter, bool win9x, const QString& listingFile);
void exploreDevice(int deviceNum);
void exploreDevice98(int deviceNum);

// ---- MP3 Player list and view

int getSongCount();
// Empties the list and its view (tests).
void clearSongs();
// Takes back a copy of a trashed song at its old number (under a new ID number when the list
// holds its own meanwhile); false when it was refused: a CD track the list holds already.
bool restoreSongObject(song& s);
// Restore All's hand-back of many trashed songs to the list (see restoreRun).
std::unique_ptr<restoreRun> beginRestore();
void refreshList();
void checkSong(double songNum, const QString& force);
void checkAll(bool check);
void checkRange(double first, double second);
void sortByColumn(const QString& column);
void showSongDetails(double songNum);
void updateSongDetails();
// The first song whose ID number matches without regard to case; 0 when none.
double getSongNumByID(const QString& id);
// "" (logged) out of range.
QString getSongID(double songNum);
// The list's own object of song n; nullptr (logged) out of range.
songPtr getSongReference(double songNum);
// True while the list is sorted or filtered; the song numbers in the order shown.
bool viewInUse();
std::vector<int> viewOrder();

// ---- Moving songs within the list

void moveSong(double songNum, double newNum);
void moveSongWithinList(double songNum, double newNum, bool noConfirm);
void moveSongGroup(double songNum, double newNum);

// ---- Adding, trashing and filtering

void playCheckedSongs();
void playSong(double songNum);
// Appends the list's own copy of a song, allocated to a device. offline: "t..." offline,
// "f..." not, anything else offline. quiet: no status message.
void addSong(song& s, const QString& offline, bool quiet);
void addDroppedFile(const QString& path);
// single false: a checkmarked song takes every checkmarked song with it.
void trashSong(double songNum, bool single);
void trashCheckedSongs();
void emptyPlayer();
void removeSongFromList(double songNum);
void applyFilter(const QString& filterType, const QString& filterText);
void clearFilter(bool quiet);

// ---- Sync

// Brings the players in line with the list: trashes the songs without a player, deletes the
// trash's files on the players, then copies or moves every offline song, one at a time.
void syncMP3();
void sync_next(bool firstStep);
void finishSync(bool cancelled);
bool syncRunning();
// Where song n (on device d) is copied: its copy folder and name, or what a user-made type
// names it. "" when that would not lie inside the player's drive.
QString syncTarget(int deviceNum, int songNum, song& s);
// The batch command of one song: the copy or move of its file to its target, each path as the
// command processor finds that very file. The folders of the target are made by the sync itself.
QString syncCommand(bool move, const QString& source, const QString& target);

// ---- iPod shuffle index file ("\iPod_Control\iTunes\iTunesSD")

// The 18-byte header, one 558-byte entry naming "/iPod_Control/Music/S00/nnnn.type", and the
// whole file for songs 1.. of these file types.
QByteArray iTunesSDHeader();
QByteArray iTunesSDEntry(double songNum, const QString& fileType);
QByteArray iTunesSD(const QStringList& fileTypes);
// Writes the file anew on an iPod's drive (one whose "\iPod_Control" exists). "" when it was
// written whole or there is no iPod there; otherwise why not (the old file stays as it was).
QString writeITunesSD(const QString& driveLetter, const QStringList& fileTypes);
// The bytes of the file for that many songs: the room a sync keeps for it on the player.
double iTunesSDSize(double songCount);

// ---- Random fill, shuffle and grouping

void fillRandom();
// The fill itself, through the mood ring or not: random library songs until the last player is full.
void pickRandomSongs(bool useMoodRing);
// One try of the fill.
void pickRandomSong(bool useMoodRing);
// The fill's filters (settings, songs already listed) for a candidate.
bool passesFillFilters(song& s);
// The chance (0 to 100) that a candidate passing the filters is taken.
int pickChance(song& s);
void shuffleSongs();
// "genre" or "mood".
void groupSongs(const QString& fieldName);
double findSongNumByID(const QString& id);

// ---- List operations

// Hands song n, or every checkmarked song when n is checkmarked, to list 0, 2 or 3.
void sendSongsToAnotherMode(int targetMode, double songNum);
void setSongRating(double songNum, int rating);
// After a question, forgets every unsynced change and rebuilds the list from the players.
void refreshPlayer();
void forceOffline();
// Copies the library's details into the checkmarked songs found in it.
void identifySongs();
// The last-played song number of a player's "settings.dat" (bytes 65 and 66); -1 unreadable.
int lastPlayedSong(const QByteArray& settingsDat);
// Checkmarks the songs before the player's last-played song.
void checkPlayedSongs();
// The quoted paths of the checkmarked songs, separated by blanks.
QString getCheckedFileList();

// ---- HTML export and continuous playback

// "MP3 Player", then " / " and the label of each device found.
QString listTitle();
void exportHTML(const QString& path, const QStringList& fields);
void startContinuousPlay();
void playNext();
void stopPlayback();
bool continuousPlay();
QString getPlayingSongID();


}
