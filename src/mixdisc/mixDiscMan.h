#pragma once

// The Mix Disc list (mode 2). Only what shut-down and the settings need so far.
#include <QString>

class song;

namespace mixDiscMan {

// True while the list has changes not yet copied into the output folder.
bool unsyncedChanges();
void setUnsyncedChanges(bool unsynced); // until the list is built, tests set the flag
// The burn-after-sync flag.
void setBurnAfterSync(bool flag);
bool burnAfterSync();
// Appends a copy of another list's song (stub: the list is not built yet; it only logs).
void addSong(song& s, const QString& offline, bool quiet);

}
