#pragma once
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

}

// ---- Audio CD import
class song;
namespace playlistMan {
// stub: the list's add operation (song, offline text, silent), until the list is built (only logs).
void addSong(song& s, const QString& offlineText, bool silent);
}
