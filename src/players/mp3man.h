#pragma once
#include "song/song.h"
#include "players/clsMP3DeviceType.h"
#include "song/song.h"
#include <QString>
#include <QString>
#include <QStringList>
#include <vector>

class song;

// The MP3 Player list (mode 1) and the players. Only what start-up, shut-down and the settings need so far.
namespace mp3man {

// Reads the player table from the settings and starts looking for the players.
void loadDevices();
// True while the list has changes not yet copied to the players.
bool unsyncedChanges();
void setUnsyncedChanges(bool unsynced); // until the list is built, tests set the flag
// The device types file "deviceTypes.xml" of the program folder.
void loadDeviceTypes();
void saveDeviceTypes();

// Books song n of the list on the first player with room for it (stub: logs only, the song keeps
// its outputDevice and copyPath).
void assignSongToDevice(int songNum);
// Player n's type name in lower case; "" (logged) for a number below 0 or above the player count.
QString getDeviceType(int deviceNum);
// The device type named as player n's type; a blank type when there is none.
clsMP3DeviceType getDeviceTypeObject(int deviceNum);
// Until the players are built: the players' type names (player 1 first) and the device types.
void setDevicesForTests(const QStringList& playerTypes, const std::vector<clsMP3DeviceType>& types);


// ---- Song details
// stub: what the song details window calls, until the list is built (each only logs).
void checkSong(double songNum, const QString& force);
void trashSong(double songNum, bool noCheckedSet);
void showSongDetails(double songNum);


// The MP3 Player list's random fill, through the mood ring or not.
void pickRandomSongs(bool useMoodRing);

// ---- Songs from the library
// stub: until the list is built it keeps the songs handed to it, without showing them.
// Appends an unchecked copy unless the list holds the ID number already (false then).
bool addSong(song& s, const QString& offline, bool quiet);
void restoreSongObject(song& s);
int getSongCount();
// The ID number of song n ("" out of range, logged) and the list's own object (nullptr).
QString getSongID(double songNum);
songPtr getSongReference(double songNum);
// Empties the list (tests).
void clearSongs();

}
