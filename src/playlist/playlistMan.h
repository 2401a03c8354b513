#pragma once
#include "song/song.h"
#include <QString>

// The Playlist list (mode 3). Only what shut-down needs so far.
namespace playlistMan {

// True while the playlist has unsaved changes.
bool isDirty();
void setDirty(bool dirty); // until the list is built, tests set the flag


// ---- Song details
// stub: what the song details window calls, until the list is built (each only logs).
void checkSong(double songNum, const QString& force);
void trashSong(double songNum);
void showSongDetails(double songNum);

// The playlist's random fill, through the mood ring or not.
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
