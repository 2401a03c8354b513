#pragma once

// The Playlist list (mode 3). Only what shut-down needs so far.
namespace playlistMan {

// True while the playlist has unsaved changes.
bool isDirty();
void setDirty(bool dirty); // until the list is built, tests set the flag


// The playlist's random fill, through the mood ring or not.
void pickRandomSongs(bool useMoodRing);

}
