#pragma once
#include <QStringList>

// The Mix Disc list (mode 2). Only what shut-down and the settings need so far.
namespace mixDiscMan {

// True while the list has changes not yet copied into the output folder.
bool unsyncedChanges();
void setUnsyncedChanges(bool unsynced); // until the list is built, tests set the flag
// The burn-after-sync flag.
void setBurnAfterSync(bool flag);
bool burnAfterSync();


// ---- List-manager family: stand-ins that log and do nothing until the list is built
void refreshList();
void sortByColumn(const QString& column);
void checkRange(double first, double second);
void checkAll(bool check);
void applyFilter(const QString& filterType, const QString& searchText);
void clearFilter(bool quiet);
void exportHTML(const QString& path, const QStringList& fields);
QString getCheckedFileList();
bool continuousPlay();
QString getPlayingSongID();
void playNext();
void stopPlayback();
void showSongDetails(double songNum);
void playSong(double songNum);
void checkSong(double songNum, const QString& state);
void moveSong(double songNum, double target);
void sendSongsToAnotherMode(int targetMode, double songNum);
void setSongRating(double songNum, int rating);
void updateSongDetails();
QString getSongID(double songNum);
void addDroppedFile(const QString& path);
void playCheckedSongs();
void shuffleSongs();
void groupSongs(const QString& field);
void fillRandom();
void trashSong(double songNum);
void showSettings();
void clearList();
void syncMixDisc();

// The output folder ending in "\\"; "\\" alone until the settings window set one.
QString outputFolder();

}
