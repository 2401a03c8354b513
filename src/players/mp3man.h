#pragma once
#include <QStringList>
#include <QString>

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
void trashSong(double songNum, bool single);
void checkPlayedSongs();
void showDeviceManager();
void emptyPlayer();
void syncMP3();
void identifySongs();
void refreshPlayer();
void forceOffline();
void scanDevices();

}
