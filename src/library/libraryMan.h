#pragma once
#include "song/song.h"
#include <QString>
#include <QStringList>
#include <QHash>
#include <QSet>
#include <QVector>
#include <array>
#include <vector>
#include <functional>
#include <memory>

// The Library list (mode 0) and its file.
class restoreRun;

namespace libraryMan {

// ---- Library list and its file
// The library's songs are numbered 1 to getSongCount(), in the library's own order.
int getSongCount();
// Song n of the library (nullptr outside 1 to the count); the library's own object.
songPtr songAt(int n);
QString getLibraryFile();
// What the library file box of the main window shows.
QString getLibraryFileText();
bool isDirty();
void setDirty(bool flag);
int getGuessMode();
void setGuessMode(int mode);

// True (and said on the status line) while the library is being loaded, saved or added to from
// a folder: a command that would save, replace, merge into or close the library, or end the
// program (toExit; an exit stops a folder scan instead), waits until that has finished. The
// window answers meanwhile. A merge of library files counts as a load.
bool refusedWhileBusy(bool toExit = false);
// Writes the songs the library holds now into the library file (a change made while it runs
// leaves the library unsaved); "Saved " and the file, or the failure, on the status line.
void saveLibrary();
void saveLibraryAs();
bool newLibrary();
// False when the user cancelled.
bool closeLibrary(bool ask);
// An empty path asks with the open dialog.
void openLibrary(const QString& path);
// Writes one library file from the given library files, then offers to open it. The window
// answers while the files are read, as it does while a library is read.
void mergeLibraries(const QStringList& lstLibraries);
// Takes back a copy of a trashed song at its old number (under a new ID number when the list
// holds its own meanwhile); false when it was refused: a CD track the list holds already.
bool restoreSongObject(song& s);
// Restore All's hand-back of many trashed songs to the list (see restoreRun).
std::unique_ptr<restoreRun> beginRestore();
void verifyAllRemixes();
// The version line of a library file written by this program.
QString versionLine();
// Writes the library as a library file (a temporary file renamed over the old one: a failed
// write leaves the old file whole); progress hears each new percent. Asks nothing, and the
// library's saved state stays as it was. False when the file could not be written; tooLarge
// then tells whether it was not made because it would pass fileCap() (the open would refuse it).
bool writeLibraryFile(const QString& path, const std::function<void(int percent)>& progress = {},
                      bool* tooLarge = nullptr);
// The most bytes a library file may have. The open and the merge read a library a block at a
// time and hold its songs, which take less memory than their records' bytes: the cap bounds
// that memory. A larger file is refused unread, and a save or merge that would write one
// refuses in words, leaving the old file as it was. setFileCap(0) puts back the usual cap.
qint64 fileCap();
void setFileCap(qint64 bytes);
// Makes a library file written for the library kept at an end of the program the library, as
// the user left it: its songs, its own file name (original; "" for a library that had none),
// not saved. The library open now is closed first (asking when it has unsaved changes). False
// when nothing was opened.
bool openRecoveredLibrary(const QString& file, const QString& original);

// Lookups by ID number: the first song whose ID matches without regard to case (0 if none),
// that song itself (a blank song with ID "-1" when none, logged), and an exact match.
int getSongNumByID(const QString& id);
songPtr getSongReference(const QString& id);
bool songIDExists(const QString& id);
// A list's song whose copy (on a player, in the mix disc's folder) was removed behind the
// program's back takes the file of the library song of its ID number again, so that a sync
// copies it anew; the place and name of its copy stay. False, the song unchanged, when the
// library holds no song of that number.
bool pointAtLibraryFile(song& s);
// Whether the song's file is folder\longName (in any case; a trailing backslash of the folder
// aside), and the key of that file for a lookup table: the same for every file sameFile finds alike.
bool sameFile(const song& s, const QString& folder, const QString& longName);
QString fileLookupKey(const QString& folder, const QString& longName);
// The library songs a list entry under the ID number id may be: the song that holds it, then
// the songs told apart from it at the open (they shared it in the file); empty when none.
std::vector<songPtr> songsListedAs(const QString& id);
// Whether a file named `name` is a copy of the library song s as a sync names copies: the song's
// long name or copy name, or the name a player's naming structure gives the song ("Song B.mp3"
// from its title), as it is or behind the four digits and dash of the copy naming ("0001-b.mp3"
// for b.mp3).
bool namesCopyOf(const song& s, const QString& name);
// The library's songs by their files, made from the library when first asked: for one pass over
// many entries. A song found is checked to be in the library still, with that file.
class songsByFile {
public:
    // The first song of the file folder\longName; nullptr when none.
    songPtr first(const QString& folder, const QString& longName);
    // The song of that file when it is the only one; nullptr when none or several have it.
    songPtr only(const QString& folder, const QString& longName);

private:
    songPtr found(const songPtr& s, const QString& folder, const QString& longName) const;
    void make();
    QHash<QString, songPtr> m_first;
    QSet<QString> m_several;
    bool m_made = false;
};
// The library song that a list's entry of the file folder\longName listed under the ID number id
// is: of the songs listed as id (songsListedAs), the one of that file, else, for a copy on a
// player (copy), the one it is a copy of; else the library's song of that file; else the song
// that holds id. An entry whose number no library song holds is the library's only song of its
// file. nullptr when none.
songPtr songOfEntry(const QString& id, const QString& folder, const QString& longName, songsByFile& files,
                    bool copy = false);
// The entries of the Playlist, MP3 Player and Mix Disc lists, linked again to the library songs of
// their own files (songOfEntry): done when a library is opened, since a list opened before it
// (a recovered playlist at start, a playlist kept open while another library is opened) holds
// numbers that songs of an earlier version's file shared. Returns how many entries changed.
int relinkListEntries();
// How many times the library's ID index was made from all its songs so far.
int idIndexBuilds();
// Whether the library's ID index is up to date (a large library's is made again a part at a time).
bool idIndexUpToDate();
// Tells the library that a song's ID number changed from oldID (kept in its ID index).
void songIDChanged(const song* s, const QString& oldID);


// ---- Folder scan and adding songs
// The two column layouts of the folder listing: the NT family's ("dir /X") and that of 95, 98 and ME.
enum class ListingLayout { NT, Win9x };
// One file line of a folder listing, with the folder of the directory line above it.
struct ListedFile {
    QString folder;
    double size = 0;
    QString shortName; // empty when the file has no separate short name
    QString longName;
};
// The "dir" command that lists the song files below root into listingFile. NT: one quoted
// pattern per known type; 95/98/ME: every file (the types are applied while reading).
QString scanCommand(ListingLayout layout, const QString& root, const QStringList& types, const QString& listingFile);
// The file lines of a listing, in order. The 95/98/ME layout keeps the files whose three-letter
// extension column is one of the types.
// `between`, when given, is called every so often while a long listing is read.
std::vector<ListedFile> parseListing(const QStringList& lines, ListingLayout layout, const QStringList& types,
                                     const std::function<void()>& between = {});

// Adds every song file below the add root that the library does not hold yet, reads their tags,
// and asks whether to save. On 95, 98 and ME it hands over to addToLibrary98.
void addToLibrary();
void addToLibrary98();
// The status text of the tag pass, for song n of count with the tag counters so far.
QString tagPassStatus(int n, int count, const std::array<int, 3>& tagCounts);

// The add state that the add-songs window fills and the scan reads.
void showAddToLibrary();
QString getAddRoot();
// Stores the root without one trailing backslash.
void setAddRoot(const QString& folder);
bool getAddOffline();
void setAddOffline(bool flag);
QString getAddVolumeLabel();
void setAddVolumeLabel(const QString& label);

// The import folder. cached false: asks (when the settings say so) or takes the settings text,
// without one trailing backslash; cached true: the stored folder, or the settings text as it is.
QString getHDDCopyPath(bool cached);
void setHDDCopyPath(const QString& folder);

// Appends a copy of another list's song unless the library holds its ID number. The offline
// hint: "t..." offline, "f..." online, anything else decided by whether the file exists.
// False when the library refused the song.
bool addSongObject(song& s, const QString& offlineHint);
// Appends a song made from one dropped file unless the library holds it (same size, and the
// same name in any case or the same ID number).
void addDroppedFile(const QString& path);

// ---- Lookups
// The ID number of the library song whose file has that size (within the tolerance, bytes),
// or empty text. Without a name: only when exactly one song fits. With a name: the first
// song that fits, unless a song that fits has a long file name that fuzzily equals the name.
QString findSongIDBySizeAndName(double fileSize, const QString& longName, double tolerance);
// The same answers for a pass over many files that each look a library song up: the library's
// songs by their sizes, made when first asked (the window answers while a large library's are
// sorted). While it lives, library commands are refused as while the library is searched and the
// user's commands wait, so the songs stay as they were when it was made; a library of another
// count is looked at anew, and one the program ended in the middle of is walked as
// findSongIDBySizeAndName walks it.
class songsBySize {
public:
    songsBySize();
    ~songsBySize();
    songsBySize(const songsBySize&) = delete;
    songsBySize& operator=(const songsBySize&) = delete;
    QString find(double fileSize, const QString& longName, double tolerance);
    // The songs that fitted, counted over every find so far.
    quint64 fitsMet() const;

private:
    struct table;
    std::unique_ptr<table> m_table;
};
// The ID number of the first song (from 20 before the last hit on to the end, then from the
// first song on) whose file holds the 2048-character block (one character a byte) at a byte
// position from 1 to 8000; "" if none.
// Stops with "" when the main window's Abort button was pressed.
QString findSongIDByContent(const QString& block);
// Logs every pair of songs with the same ID number and reports the count.
void findDuplicateIDs();
// Starts the next content search at song 1 (program start).
void resetContentSearch();

// ---- Moving and sending
// Moves song n, or its checkmarked group, before the song now at number m (0 or less, or
// past the end: to the end); then checks the neighbour links.
void moveSong(int songNum, int target);
void moveSongGroup(int songNum, int target);
void moveSongWithinList(int songNum, int target, bool skipConfirm);
// Hands song n, or every checkmarked song when n is checkmarked, to list 1, 2 or 3.
void sendSongsToAnotherMode(int targetMode, int songNum);

// ---- Playback
void playSong(int songNum);
// Plays the checkmarked songs through the temporary playlist; with none checkmarked starts
// or stops continuous playback.
void playCheckedSongs();
void startPlayback();
void playNext();
void stopPlayback();
bool isPlaying();
QString getPlayingSongID();
// The checkmarked songs' paths, each in double quotes, joined by blanks.
QString getCheckedFileList();
// "~tmpPlaylist.m3u" in the program folder.
QString tempPlaylistPath();

// ---- Trash
// Hands song n to the trash can and drops its entry.
void trashSong(int songNum);
void trashCheckedSongs();
void removeSongEntry(int songNum);

// ---- HTML export
// Writes the Library list as an HTML table of the chosen fields (7 slots; the first empty
// or " " slot ends them), then offers to open it.
void exportHTML(const QString& path, const QStringList& fields);
// Writes the rows of a list's entries for the chosen fields.
using HTMLRows = std::function<void(textOut&, const QStringList& chosen)>;
// The chosen fields: those before the first empty or " " slot, at most 7.
QStringList htmlFields(const QStringList& fields);
// A value as page text: markup characters escaped, line breaks made blanks. A text (a title, a
// tag) is written as itself; a file name or path is first given the form the user reads
// (drives::toShown), so that only a name's bytes that are not text show as "\xE9".
QString htmlEscaped(QString value);
// How the header row's cells are laid out: the Library and the Playlist put an empty line
// after "#" and after each field's cell; the MP3 Player, Mix Disc and RSS pages write them close.
enum class HeaderCells { Spaced, Close };
// The page of every list's HTML export: header rows with the header cell, the rows, the end.
QByteArray htmlListText(const QStringList& chosen, const QString& headerCell, const HTMLRows& writeRows,
                        HeaderCells cells = HeaderCells::Spaced);
// The shared writer: false (with a message box) when no field was chosen or the file cannot be written.
bool writeHTMLList(const QString& path, const QStringList& fields, const QString& headerCell,
                   const HTMLRows& writeRows, HeaderCells cells = HeaderCells::Spaced);
// The whole export of a list: the page written, then the offer to open it in the browser.
void exportHTMLList(const QString& path, const QStringList& fields, const QString& headerCell,
                    const HTMLRows& writeRows, HeaderCells cells = HeaderCells::Spaced);
// The export of the MP3 Player, Mix Disc and RSS lists: each entry as the list shows it, a row
// each (the entry's addToHTMLFile), the cells close, the window answering as the rows are made.
template <class List>
void exportListHTML(const QString& path, const QStringList& fields, const QString& headerCell, List& list)
{
    exportHTMLList(
        path, fields, headerCell,
        [&list](textOut& out, const QStringList& used) {
            list.forEachListedAnswering([&](auto& entry) { entry.addToHTMLFile(out, used); });
        },
        HeaderCells::Close);
}

// ---- Remixes and links
// Remix links between library songs, made and removed on both songs.
void setCheckedAsRemixes();
void autoFindAllRemixes();
void autoFindRemixes(int songNum);
void removeSongRemix(int songNum, const QString& remixID);
void verifyNeighborLinks();
// Sets or clears the link of song "idNum" with the song before ("b...") or after ("a...");
// refused (logged) unless that song exists with the same artist and album.
void setNeighborLink(const QString& idNum, const QString& strBeforeAfter, bool onOff);
void addSongChain(const QString& idNum, int listMode);

// ---- Matching another list's song
// Finds the library song that matches song n of another list.
void findMatchingSong(int listMode, int songNum);

// ---- Missing songs
void checkMissingSongs();
void locateMissingSong(int songNum);

// ---- Import folder copies
// Copies the song's file into the import folder and, with update, points the library song
// with the same ID number at the copy.
void copySongToHDD(song& s, bool update);
// Whether the import folder (getHDDCopyPath(true)) can take copies. One typed into the settings
// file by hand as no full path ("tunes"), or as a path no drive letter holds, is refused with the
// message the folder boxes give, naming it. An empty folder is no refusal here: the copy logs
// that none is set.
bool importFolderUsable();

// ---- Bulk tools
// Sets a library song's rating (snapped to steps of 10) and redraws the details window's meter.
void setSongRating(int songNum, int rating);
void forceSetDurations();
bool isGenreInUse(const QString& genre);
// Every library song's genre in lower case, each once; the window answers meanwhile.
QSet<QString> libraryGenresLowered();
// Adds to the genre list (kept sorted without regard to case) every library genre not in it.
void listLibraryGenres(QStringList& lstGenres);
void stripAllGenreNumbers();

// ---- Sync and merge
// Copies the details of the songs of another library file into the same files of this one.
void syncLibrary(const QString& path);

// ---- Library view
// Redraws the visible rows of the grid from the list slider's value, in view order.
void refreshList();
// Builds the view in the order of a grid column ("Artist", "Time", ...).
void sortByColumn(const QString& column);
// Builds the view of the songs that match every ";"-separated term of the filter text.
void applyFilter(const QString& filterType, const QString& filterText);
// Drops the view; reports the song count unless quiet.
void clearFilter(bool quiet);
void showSongDetails(double songNum);
// The mood of library song n; "" (and an error line) outside the library.
QString getSongEmo(double songNum);
// Ticks ("t..."), clears ("f...") or toggles (anything else) one song's checkmark.
void checkSong(double songNum, const QString& force);
// Toggles the listed songs strictly between two song numbers.
void checkRange(double first, double second);
void checkAll(bool check);
// Ticks the listed songs of one artist, album (of that artist) or folder.
void checkSongsByField(const QString& fieldName, const QString& value, const QString& artistValue);
// True while the list is sorted or filtered; the song numbers in the order shown.
bool viewInUse();
QVector<int> viewOrder();

// ---- Services for other subsystems
// Reads recents.xml of the program folder (the mixes of earlier runs, each given a percentage
// from the settings by its age) and opens the current run's mix.
void loadRecents();
// Writes recents.xml: the current mix and every earlier mix whose percentage is not 0, with the
// lines of the file that could not be read; a file there that could not be read is not written.
// The window answers while the file goes to the disk: the caller holds the user's commands.
void saveRecents();
// Forgets every recently chosen song, the current run's included.
void clearRecents();

// ---- Start-up notice
void showVistaWarning();

// ---- Copying details
// Stores the details window into a library song: the one with that ID number, or, when the
// text is empty, the one the window shows. Refreshes the list unless the number is invalid.
void updateSongDetails(const QString& idNum);
// Sets one detail ("artist", "album", "genre", "mood", "volume label", "rating", "offline";
// any case) on every library song that matches: by "artist", "album", "folder" (equal
// without regard to case) or "checked"; the offline detail always matches by volume label.
// Reports "Changed <property> on <count> songs." in the status bar.
void copyDetailToSongs(const QString& strProperty, const QString& strValue, const QString& strMatchKind,
                       const QString& strMatchValue);
// Fills the neighbour boxes and labels of the details window from library song n.
void showNeighborLinks(int songNum);

// ---- Random pick and recents
// Rebuilds the seven candidate lists of the current mood set's genre dots.
void buildRandomLists();
// The library's own object of a random song; number -1 for an empty library, 0 for a blank pick.
songPtr getRandomSong(bool useMoodRing);
// The songs of candidate list n (0 to 6) as library song numbers.
QVector<int> randomList(int n);
int blankPickCount();
bool hasOnlineSongFile();
// Whether test holds for a copy of any library song (a copy, so a test may set its list).
bool anySongPasses(const std::function<bool(song& copy)>& test);
// A random listed song that is not offline, or a blank song numbered 0 after 201 offline draws.
songPtr getRandomListedSong();

// One run's list of chosen songs.
struct mix {
    unsigned char percentage = 0;
    QString date; // "YYYYMMDD"
    QString time;
    QStringList songIDs;
    // Its lines that are no date, time or ID (apart, and among its IDs), written back as they were.
    QStringList unread;
    QStringList unreadIDs;
};
// Reads the mixes of recents.xml text (percentages not given yet); the lines outside every mix
// that are no tag go to outside.
std::vector<mix> readRecentsLines(const QStringList& lines, QStringList* outside = nullptr);
// The recents.xml lines of the mixes held now.
QStringList recentsFileLines();
// Earlier mixes (1 to the count) and the current one (count + 1).
int mixCount();
const mix& getMix(int n);
void addToCurrentMix(const QString& id);
// Percentage points taken off a song's chance: that of the oldest earlier mix holding it.
int getRecentScore(const QString& id);


// ---- Guess tools on checkmarked songs
// Guesses the artist, album or title of every checkmarked song whose field is empty or begins
// with "?" (every checkmarked song when all is true), then marks the library changed and redraws.
void guessArtistOfChecked(bool all);
void guessAlbumOfChecked(bool all);
void guessTitleOfChecked(bool all);

// ---- Recents to the playlist
// Sends every library song that stands in an earlier mix of the recents to the playlist.
void addRecentsToPlaylist();


// ---- Plugin scripts
// The script with its "$" variables filled in, read left to right: "$" and the next character
// (any case) give $A the program folder, $D its drive letter, $I the ID number, $M the import
// folder, $# the track number with at least two digits, $T the title, $V the CD index, $X the
// mix disc folder without its trailing "\", $R the artist, $L the label, $F the song's file
// (nothing without a song), $C the quoted files of the checkmarked songs of the current list;
// any other pair, and a "$" at the end, is dropped. Values are not scanned again.
// When a song is given, an empty ID number, title or artist is first filled from it, in the
// caller's own variable.
// The script runs as a batch file, so every value is made batch-safe (batchText::clean); a value
// the caller put in double quotes keeps them around its cleaned inside.
QString expandScriptVariables(const QString& strScript, QString& strIDnum, int intTrackNum, QString& strTitle,
                              const QString& strCDIndex, QString& strArtist, const QString& strLabel,
                              song* aSong);

}
