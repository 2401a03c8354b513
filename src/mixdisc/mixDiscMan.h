#pragma once

// The Mix Disc list (mode 2). Only what shut-down and the settings need so far.
namespace mixDiscMan {

// True while the list has changes not yet copied into the output folder.
bool unsyncedChanges();
void setUnsyncedChanges(bool unsynced); // until the list is built, tests set the flag
// The burn-after-sync flag.
void setBurnAfterSync(bool flag);
bool burnAfterSync();


// The Mix Disc list's random fill, through the mood ring or not.
void pickRandomSongs(bool useMoodRing);

}
