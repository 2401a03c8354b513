#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QEvent;
class QObject;
class QWidget;

// The list manager: the current mode and the per-mode dispatch of every list operation.
namespace listman {

// ---- Modes

// The list on screen: 0 Library, 1 MP3 Player, 2 Mix Disc, 3 Playlist, 4 RSS.
int getMode();
// Makes a mode current and rebuilds the mode buttons, sub-menu buttons, menus, filter types,
// list caption and fill meters; restores the mode's search text and top item. Other values
// change nothing.
void switchMode(int mode);
// Runs the action of sub-menu button 0 to 3 of the current mode.
void handleSubMenuClick(int button);
// Sets the fill level (per cent) of mode 1 or 2 and redraws its meter and tooltip.
void setPercentFull(int mode, int percent);
void drawFillMeters();
// Makes the number column the grid's current column.
void rememberSelectedSong();
// The top item and search text kept for a mode while another one is shown.
double savedTopItem(int mode);
QString savedSearchText(int mode);
// Forgets the search text kept for a mode (a new library forgets the Library's).
void forgetSearchText(int mode);

// ---- Grid

// Empties the grid, writes the current mode's header and one empty row per visible row;
// with keepWidths false it also loads the stored column widths.
void resetGrid(bool keepWidths);
int getVisibleRowCount();
// Counts the rows that fit in the list frame, places their checkboxes and refreshes.
void layoutRowCheckboxes();
// Moves the insert line to the row boundary nearest y (twips of the window).
void placeInsertLine(double y);
// The grid row before which a song dragged within the list goes.
int getInsertionRow();
// Routes the window's mouse-wheel turns to handleMouseWheel (the main window by default).
// Unhook before hooking again.
void hookMouseWheel(QWidget* window = nullptr);
void unhookMouseWheel();
bool wheelHooked();
// The hook itself: one event of the hooked window; true when it was a wheel turn.
bool wheelWindowProc(QObject* target, QEvent* event);
// One wheel step. keys: 1 left, 2 right, 4 SHIFT, 8 CTRL, 16 middle button; delta: 120 a
// notch, negative toward the user.
void handleMouseWheel(int keys, int delta, int x, int y);
// The yellow information box for "play", "trash" or "search" near (x, y) twips.
void showInfoBox(const QString& kind, double x, double y);
void hideInfoBox();

// ---- Dispatch
// One dispatcher per list operation: each calls the member of the same operation in the
// current mode's manager (libraryMan, mp3man, mixDiscMan, playlistMan, rssMan).

void refreshList();
// Sorts by a column's header text, then refreshes.
void sortByColumn(const QString& column);
void showSongDetails(double songNum);
void playSong(double songNum);
// Toggles a song's checkmark and remembers it as the start of the next range.
void checkSong(double songNum);
// Toggles the songs strictly between the remembered song and this one (when one is
// remembered), forgets it and refreshes.
void checkRange(double songNum);
double lastCheckedSong();
void checkAll(bool check);
// The search box: "play:quorrick" starts the game, a number jumps to that song, "?" to a
// random one; any other text filters the list. Does not refresh.
void applyFilter(const QString& filterType, const QString& searchText);
void clearFilter(bool quiet);
// Moves a song (or the checkmarked group) before the song at target; a target below 1 takes
// the row at the insert line.
void moveSong(double songNum, double& target);
// Hands the dragged song (or the checkmarked ones) to list 0 to 4, then refreshes.
void dropSongs(int targetMode, double songNum);
void trashSong(double songNum);
void exportHTML(const QString& path, const QStringList& fields);
// The checkmarked entries' full paths, each quoted, separated by blanks.
QString getCheckedFileList();
// Library only: checkmarks the listed songs of one folder, artist or album (of that artist).
void checkSongsByField(const QString& fieldName, const QString& value, const QString& secondValue);
// Always the MP3 player's: checkmarks the songs played on the player; then refreshes.
void checkPlayedSongs();

// Continuous playback: the play button's action; stopping every list's playback; the next
// song of the list that plays; the ID number of the song it plays ("0" when none does).
void startOrStopPlayback();
void stopPlayback();
void playNextSong();
QString getPlayingSongID();

// One file or web address dropped on the grid, routed by its extension.
void openDroppedItem(const QString& path);
// The audio CD tracks among the dropped names in frmMain::lstSort: opens the import window.
void importDroppedCDTracks();

// The song details window's hand-overs: edited details and a new rating go to the list it was
// opened from and to the library song with the same ID number.
void updateSongDetails();
void setSongRating(double songNum, int rating);
// How the details window tells its list (fromListMode) and the song number it shows; by
// default the song details window itself (tests replace it; an empty function restores it).
void setDetailsWindowSource(std::function<void(int& list, double& songNum)> source);

// Forgets the mode state: mode 0, no saved texts or top items, empty meters.
void reset();

}
