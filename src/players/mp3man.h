#pragma once
#include <QString>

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
// Appends a copy of another list's song (stub: the list is not built yet; it only logs).
void addSong(song& s, const QString& offline, bool quiet);

}
