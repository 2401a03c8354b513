#pragma once
#include "song/song.h"
#include <QString>
#include <QString>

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
