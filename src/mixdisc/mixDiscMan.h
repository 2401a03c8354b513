#pragma once
#include <QString>

// The Mix Disc list (mode 2). Only what shut-down and the settings need so far.
namespace mixDiscMan {

// True while the list has changes not yet copied into the output folder.
bool unsyncedChanges();
void setUnsyncedChanges(bool unsynced); // until the list is built, tests set the flag
// The burn-after-sync flag.
void setBurnAfterSync(bool flag);
bool burnAfterSync();

// Books song n of the list on the disc when it fits (stub: logs only, the song keeps its
// outputDevice and copyPath).
void fitSongOnDisc(int songNum);
// True when the mix disc is an audio CD (sizes counted as audio).
bool isAudioDisc();
void setAudioDisc(bool audio); // until the mix disc settings are built, tests set it
// On an audio disc, the bytes times the size factor of the file type (settings "mixDisc",
// "sizeMod_" + a known file type, 1 when missing); otherwise the bytes unchanged.
double applySizeModifier(double bytes, const QString& fileType);
// The output folder, always ending in "\" ("\" alone while none is set).
QString outputFolder();
void setOutputFolder(const QString& folder);


// ---- Song details
// stub: what the song details window calls, until the list is built (each only logs).
void checkSong(double songNum, const QString& force);
void trashSong(double songNum);
void showSongDetails(double songNum);


// The Mix Disc list's random fill, through the mood ring or not.
void pickRandomSongs(bool useMoodRing);

}

// ---- Audio CD import
class song;
namespace mixDiscMan {
// stub: the list's add operation (song, offline text, silent), until the list is built (only logs).
void addSong(song& s, const QString& offlineText, bool silent);
}
