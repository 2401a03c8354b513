#pragma once
#include <QStringList>

// The Playlist list (mode 3). Only what shut-down needs so far.
namespace playlistMan {

// True while the playlist has unsaved changes.
bool isDirty();
void setDirty(bool dirty); // until the list is built, tests set the flag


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
void openPlaylistAskForFilename();
void loadPlaylistContents(const QString& path);
void clearList();
void savePlaylist();
void importFolder(const QString& folder);

}
