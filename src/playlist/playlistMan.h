#pragma once

// The Playlist list (mode 3). Only what shut-down needs so far.
#include <QString>

class song;

namespace playlistMan {

// True while the playlist has unsaved changes.
bool isDirty();
void setDirty(bool dirty); // until the list is built, tests set the flag
// Appends a copy of another list's song (stub: the list is not built yet; it only logs).
void addSong(song& s, const QString& offline, bool quiet);

}
