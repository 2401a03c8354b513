#pragma once
#include <QString>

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

void refreshList();
void sortByColumn(const QString& column);
void checkSong(double songNum);
void checkRange(double songNum);
void checkAll(bool check);
void applyFilter(const QString& filterType, const QString& searchText);
void clearFilter(bool quiet);
QString getPlayingSongID();
// The quoted full paths of the checkmarked songs of the current list, separated by blanks.
QString getCheckedFileList();
// Stops continuous playback in every list.
void stopPlayback();
// The next song of the list whose continuous playback runs (the playback timer).
void playNextSong();

// Forgets the mode state: mode 0, no saved texts or top items, empty meters.
void reset();

// ---- Song details
// Stores the details window's edits into the song of its list (fromListMode) and, for the
// other lists, into the library song with the same ID number. Only the Library so far.
void updateSongDetails();
// Sets the rating of song n of the details window's list. Only the Library so far.
void setSongRating(double songNum, int rating);
// Plays song n of the list the main window shows. stub: only the Library, and without the
// list's continuous playback.
void playSong(double songNum);

}
