#pragma once
#include "song/song.h"
#include <QString>

// The Mix Disc list (mode 2). Only what shut-down and the settings need so far.
namespace mixDiscMan {

// True while the list has changes not yet copied into the output folder.
bool unsyncedChanges();
void setUnsyncedChanges(bool unsynced); // until the list is built, tests set the flag
// The burn-after-sync flag.
void setBurnAfterSync(bool flag);
bool burnAfterSync();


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
