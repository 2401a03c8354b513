#pragma once
#include "library/libraryMan.h"
#include "song/song.h"
#include <QString>
#include <memory>
#include <QStringList>
#include <QVector>

// The Playlist list (mode 3): its songs, view, file, folder imports and playback.
class restoreRun;

namespace playlistMan {

// ---- Playlist list and view
// The playlist's songs are numbered 1 to getSongCount(), in the list's own order.
int getSongCount();
// True while the playlist differs from its file (or has none yet).
bool isDirty();
// Stores the flag; in Playlist mode the "Save Playlist" button shows it.
void setDirty(bool dirty);
// The current playlist file ("" until one is opened or saved).
QString getPlaylistFile();
// Forgets the playlist: no songs, no view, saved, no file, playback off.
void reset();

// Takes back a copy of a trashed song at its old number (under a new ID number when the list
// holds its own meanwhile); false when it was refused: a CD track the list holds already.
bool restoreSongObject(song& s);
// Restore All's hand-back of many trashed songs to the list (see restoreRun).
std::unique_ptr<restoreRun> beginRestore();
// Redraws the visible rows of the grid from the slider's value, in view order.
void refreshList();
// Ticks ("t..."), clears ("f...") or toggles (anything else) one song's checkmark.
void checkSong(double songNum, const QString& force);
// Ticks or clears every listed song (only the view's songs while there is one).
void checkAll(bool onOff);
// Toggles the listed songs strictly between two song numbers.
void checkRange(double a, double b);
// Builds the view in the order of a grid column ("Artist", "Time", ...).
void sortByColumn(const QString& column);
void showSongDetails(double songNum);
// Takes back the edits of the details window for the song number it shows.
void updateSongDetails();
// The first song whose ID number matches without regard to case; 0 when none.
int getSongNumByID(const QString& id);
int findSongNumByID(const QString& id);
// "" (logged) for a number out of range.
QString getSongID(double songNum);
void setSongRating(double songNum, int rating);
// The song object itself; nullptr (logged) for a number out of range.
songPtr getSongReference(double songNum);
// The checkmarked files in song order, each in double quotes, separated by blanks.
QString getCheckedFileList();
// True while the list is sorted or filtered; the song numbers in the order shown.
bool viewInUse();
QVector<int> viewOrder();

// ---- Moving songs within the playlist
// A checkmarked song moves with its run of checkmarked neighbours; the new number names the
// song before which it goes (below 1 or past the end: the end of the list).
void moveSong(double songNum, double newNum);
void moveSongWithinList(double songNum, double newNum, bool noConfirm);
void moveSongGroup(double songNum, double newNum);

// ---- Playback
// Plays the checkmarked songs through the temporary playlist; without any, starts or stops
// continuous playback.
void playCheckedSongs();
void startContinuousPlay();
// The next playable song of continuous playback, in view order, wrapping at the end.
void playNext();
void stopPlayback();
void playSong(double songNum);
// Bookmarks one song; saves the playlist file when it exists and has no unsaved changes.
void updateBookmark(double songNum);
void scrollToBookmark();
bool continuousPlay();
QString getPlayingSongID();
// The temporary playlist of playCheckedSongs in the program folder.
QString tempPlaylistPath();

// ---- Adding songs
// Appends the playlist's own copy of a song unless its ID number is listed. The offline text:
// "t..." offline, "f..." online, anything else by whether the file can be opened.
void addSong(song& s, const QString& offlineText, bool silent);
// Adds one dropped file, matched with the library by size and name, unless it is listed.
void addDroppedFile(const QString& path);

// ---- Trash and removal
// Trashes one song, or every checkmarked song when it is checkmarked.
void trashSong(double songNum);
void trashCheckedSongs();
// Trashes every song; the empty playlist counts as saved.
void clearList();
void removeSongFromList(double songNum);

// ---- Search filter
// Builds the view of the songs that match every ";"-separated term of the search text.
void applyFilter(const QString& filterType, const QString& filterText);
// Drops the view; reports the song count unless quiet.
void clearFilter(bool quiet);

// ---- Shuffling and grouping
void shuffleSongs();
// byField: "genre" or "mood", in any case.
void groupSongs(const QString& byField);

// ---- Sending songs to other lists
// Hands the dragged song (or every checkmarked song when it is checkmarked) to another list.
void sendSongsToAnotherMode(int targetMode, double songNum);

// ---- Playlist file
// The file filter of the playlist dialogs.
extern const QString kPlaylistFilter;
void openPlaylistAskForFilename();
// Reads a playlist file (the current one for an empty path), appending or replacing.
void loadPlaylistContents(const QString& path);
void savePlaylist();
// Writes the playlist to another file as a save would write it to its own file (the paths as
// seen from its own file, which is where it will be read for), through a temporary file renamed
// over the old one; asks nothing, and the saved state stays. False when it could not be written.
bool writeCopy(const QString& path);
// Makes a copy written by writeCopy the playlist, as the user left it: its songs, its own file
// (original; "" for a playlist that had none), not saved. Only over a playlist without unsaved
// changes; false when nothing was opened.
bool openRecovered(const QString& file, const QString& original);

// ---- HTML export
// Writes the listed songs as an HTML table of the fields before the first empty one.
void exportHTML(const QString& path, const QStringList& fields);
// The text of the export file (the lines before, between and after the song rows).
QByteArray htmlText(const QStringList& fields);

// ---- Folder import
// Adds the song files of a folder (on 95, 98 and ME with its subfolders) to the playlist.
void importFolder(const QString& folder);
void importFolder98(const QString& folder);
// How many tables of the playlist's songs imports have made to check their songs against (tests).
quint64 songTablesMade();
// Adds the music files of a folder listing of either layout to the playlist, each matched with
// the library by its size and name.
void importListed(const QStringList& lines, libraryMan::ListingLayout layout);
// The listing command of the NT family's import.
QString importCommand(const QString& folder, const QString& listingFile);
// The "&Other" entry: asks for a folder in frmImportOther and imports it.
void importOther();

// ---- Random fill
// Asks the mood ring question for a fill of a tenth of the library (at least one song).
void fillRandom();
void pickRandomSongs(bool useMoodRing);
// One draw; true when a song was added.
bool pickRandomSong(bool useMoodRing);

}
