#pragma once
#include "lists/idIndex.h"
#include "lists/keyChains.h"
#include "lists/listView.h"
#include <QHash>
#include <QHashFunctions>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

class QTimer;

class song;
class textOut;
class QObject;

// The list core: what the Library, MP3 Player, Mix Disc, Playlist and RSS lists do alike to
// their own items, kept in one place so that a rule mended once holds in every list. Each list
// manager owns one songList (of `song`, or of `clsRssFile` for the RSS list) and keeps its
// named operations, its texts, its questions and the rules in which it differs; it hands the
// shared mechanics to the list.
//
// Numbers: items are numbered 1 to count() in the list's own order; slot 0 is the spare slot
// that holds an item aside while it moves and is empty otherwise. Every item knows its own
// number, and every change of the order tells the items their new numbers (through the
// renumber hook).
//
// The view: while the list is sorted or filtered, the view holds the item numbers in the order
// shown ("places" 1 to viewCount()); it is empty otherwise. Every move, removal and restore keeps
// it naming the same items. An item added to the list is not in the view until the next sort
// or filter.
//
// A change of many items at once: removals, additions, moves, a fill, a restore. While one
// lasts, what the lists draw after each item (the shown list's rows, the song details window's
// remix grid, the trash window's rows) waits: it is drawn once when the change ends, and
// meanwhile at most once each time the window answers, and no sooner than kDrawEveryMs after the
// last draw, so that a long change still shows how far it got (unless a change made with
// drawMeanwhile false lasts: then only at the end). Changes nest: the outermost one's end draws.
// A change that lets the window answer (turnIfDue) holds the user's commands from its first turn
// on: they could change the items it works on.
class bulkChange {
public:
    explicit bulkChange(bool drawMeanwhile = true);
    ~bulkChange();
    bulkChange(const bulkChange&) = delete;
    bulkChange& operator=(const bulkChange&) = delete;
    // Whether a change lasts now.
    static bool active();
    // While a change lasts: `draw` waits for its end (or a turn of the loop), once however often
    // a draw under the same key is asked for meanwhile, and true. Outside a change: false, and
    // the caller draws now.
    static bool defer(const void* key, std::function<void()> draw);
    // Makes the draws that wait now (a step that shows its first few items at once, then lets
    // the window answer).
    static void drawNow();
    // A message for the status line, without fading (mainModule::setStatus): during a change the
    // messages wait with the draws and are said together (each into the status log in turn, the
    // last onto the line); outside a change it is said at once.
    static void say(const QString& text);
    // Lets the window answer once songList's kSortTurnMs have passed since it last did; false
    // once the program has ended.
    bool turnIfDue();
    static constexpr qint64 kDrawEveryMs = 100;
    // How many waiting draws were made while a change lasted (at turns of the loop), so far.
    static quint64 drawsMeanwhile();

private:
    bool m_drawMeanwhile;
    std::unique_ptr<QObject> m_held; // the user's commands, held from the first turn on
};

// Songs added to a list one after another in one stretch (a fill, the checkmarked songs handed
// to another list, dropped files) make a run: a bulk change during which a song list checks a
// song (refuseListed, holdsSameSong, holdsFile, holdsEntryOf) against tables of what it lists,
// kept with its appends and made again after any other change, rather than against every listed
// song. A run that lets the loop turn holds the user's commands meanwhile (commandHold): they
// could change the listed songs. The lists are drawn at the run's end (and, with drawMeanwhile,
// as the window answers).
class addRun {
public:
    explicit addRun(bool drawMeanwhile = false);
    ~addRun();
    addRun(const addRun&) = delete;
    addRun& operator=(const addRun&) = delete;
    // The run now (a new number for each), 0 when none.
    static quint64 current();
    // Lets the window answer when due (see bulkChange::turnIfDue).
    bool turnIfDue() { return m_bulk.turnIfDue(); }

private:
    bulkChange m_bulk;
};

// Restore All's hand-back of the trash's songs to one list. Each song is taken back as the
// list's restore would take it after the songs given before it (the same checks, against tables
// of the list kept with its appends rather than a walk over it; the same ID numbers, the same
// messages, said in turn); it is appended, and its move back to its old number worked out. The
// moves are made at once when the run finishes: the list takes the order the moves one after
// another would leave in one step, reordered and drawn once. It lives within an add run (the
// tables) and a bulk change; the list changed otherwise meanwhile has the songs taken so far
// moved one by one as it then stands.
class restoreRun {
public:
    virtual ~restoreRun() = default;
    // Takes back a copy of s; false when the list refuses it (the song stays in the trash).
    virtual bool take(song& s) = 0;
    // Makes the moves (the window answering as the list takes its new order).
    virtual void finish() = 0;
};

template <class T>
class listRestoreRun;

template <class T>
class songList {
public:
    using itemPtr = std::shared_ptr<T>;

    // What the list knows of its manager, given with designated initializers, for example
    // {.mode = 3, .name = "playlist", .markButton = 3, .markCaption = "Save Playlist", .redraw = refreshList}.
    struct hooks {
        // The list's mode: 0 Library, 1 MP3 Player, 2 Mix Disc, 3 Playlist, 4 RSS.
        int mode = 0;
        // The list as messages name it: "library", "playlist", ...
        QString name;
        // The manager as its log lines name it ("mixDiscMan"): the operations every song list's
        // manager offers alike log under "<module>.<operation>".
        QString module;
        // The sub-menu button (0 to 3) whose picture shows the changed mark while this list is
        // on screen, and its caption ("Save Library", "Sync Changes", ...); -1: none.
        int markButton = -1;
        QString markCaption;
        // Redraws the grid (the manager's refreshList); called only while this list is on screen.
        std::function<void()> redraw;
        // Tells an item its new number. Default: song.setNum(n, False) (which books a copy on
        // the player and mix disc lists and names it), clsRssFile.Num(n).
        std::function<void(T&, int)> renumber;
        // Anything more the manager shows of the changed mark (a status light); may be empty.
        std::function<void(bool changed)> showChanged;
        // Called once the items hold their new numbers after a move or a removal, and after a
        // restored item came back in the last place, before anything is drawn or reported (the
        // player list books its songs on the players again in the new order); may be empty.
        std::function<void()> reordered;
    };

    explicit songList(hooks h = {});

    // ---- Slots
    int count() const;
    bool inRange(double n) const;
    // inRange, and otherwise logs "Error in <where>() : <detail>" with "%1" in the detail replaced
    // by n (written as the program writes numbers).
    bool require(double n, const QString& where, const QString& detail) const;
    // Item n, which must be in range.
    T& at(int n) const;
    // Item n; nullptr outside 1 to the count.
    itemPtr ptr(int n) const;
    // Puts an item after the last one; its number is the caller's to set. False when the ID
    // index (in use and up to date) held its ID number, in any case, already.
    bool append(const itemPtr& item);
    // Room for that many more items (a large load), in the ID index too.
    void reserve(int more);
    // Has the ID index's place of an ID number fetched into the cache, for an append to come
    // (see heldID::prefetch).
    void prefetchID(QAnyStringView id) const
    {
        if (m_useIndex && m_indexValid && isOwnKey(id))
            m_firstByID.prefetch(id);
    }
    // No items, no view (the changed mark stays as it is).
    void clear();
    // The same, handing the items over (slot 0 empty first) rather than letting go of them: a
    // caller lets go of a large list's items a part at a time.
    std::vector<itemPtr> takeAll();
    // Item n leaves the list: the later items move up one number, the view keeps naming the same
    // items, and the list is marked changed. A number outside the list changes nothing.
    void removeAt(int n);
    // Every item that pred accepts leaves the list, in one pass, likewise; returns how many left.
    // `turn`, when given, is called every few thousand items looked at, and every few hundred
    // renumbered: the list is read while it stands as it was (looked at again as it stands should
    // it change meanwhile), takes its new order in one step, and its items take their new numbers
    // and the old order lets go of them a part at a time. False from it: the rest in one go.
    int removeIf(const std::function<bool(T&)>& pred, const std::function<bool()>& turn = {});

    // Clear List: trashLast() trashes the last item, again and again until the list is empty,
    // as one bulk change (drawn once, at its end), the window answering after each item, the
    // user's commands held. False from trashLast (the item stayed: a question was cancelled)
    // stops it, as does an end of the program. True when the list was emptied.
    bool emptyFromEnd(const std::function<bool()>& trashLast);

    // ---- The changed mark (unsaved library, playlist and feeds list; unsynced player and disc)
    bool changed() const;
    // Stores the mark and shows it (show false: only stores it, for a reset).
    void setChanged(bool flag, bool show = true);
    // Redraws the grid when this list is on screen; during a bulk change, once it ends (see
    // bulkChange).
    void redrawIfShown() const;

    // ---- Lookups by ID number
    // The first item whose ID number equals id without regard to case; 0 when none.
    int numByID(const QString& id) const;
    // True when an item's ID number equals id exactly.
    bool holdsID(const QString& id) const;
    // Keeps an ID index for numByID (for large lists): built on first use, kept on appends and
    // rebuilt after anything else changed the order. idChanged tells the list that an item's ID
    // number changed from oldID (items of other lists are ignored): the index takes the new
    // number as it stands, and is rebuilt only when the item was the first of its old number
    // while something else may hold that number still.
    void useIDIndex();
    void idChanged(const T* item, const QString& oldID);
    // How many times the ID index was made from the whole list so far.
    int indexBuilds() const;
    // The index of a list of kIndexInPartsFrom items or more is made again a part at a time as
    // the window turns, kIndexPart items a part, once its numbers changed (a move, a removal, a
    // new order, a changed ID) and the list then stood still for kIndexSettleMs: the first
    // lookup after it is one look, not a walk of a million items in one piece. A lookup before
    // it ends puts in what is left. The most items put in the index in one piece so far.
    static constexpr int kIndexInPartsFrom = 100000;
    static constexpr int kIndexPart = 16384;
    static constexpr int kIndexSettleMs = 50;
    static int indexMostInOnePiece() { return indexMostCount(); }
    static void resetIndexMostInOnePiece() { indexMostCount() = 0; }
    // Whether the index (when one is kept) is up to date.
    bool indexUpToDate() const { return !m_useIndex || m_indexValid; }
    // Counts every change of the items (appends, removals, moves, a new order): a step that let
    // the window answer compares it to see whether its list changed meanwhile.
    quint64 itemChanges() const { return m_itemChanges; }
    // The item a details window shows, found again: n while item n still has the ID number id,
    // else the item with that ID; -1 when it left the list while n still names an item; n
    // itself otherwise (a number outside the list, for the caller to refuse).
    int numOfShown(int n, const QString& id) const;

    // ---- The view
    bool viewInUse() const;
    int viewCount() const;
    // The item numbers in the order shown (empty without a view).
    std::vector<int> view() const;
    void clearView();
    // The items as shown: the view's count, or the list's.
    int listedCount() const;
    // The item at a place of the list as shown; 0 outside, or at a view entry that names no item.
    int listedAt(int place) const;
    // The place of item n in the list as shown: its first place in the view (0 when the view
    // does not hold it), or n itself without a view.
    int placeOf(int n) const;
    // Calls f with each item number as shown, in that order.
    void forEachListed(const std::function<void(int n)>& f) const;
    // Calls f with each item as shown, in that order, each held while f runs; the window
    // answers between two items once kSortTurnMs have passed since it last did (a playlist may
    // hold a whole library), the user's clicks and command keys waiting from the first turn on
    // (commandHold). An end of the program stops the walk.
    void forEachListedAnswering(const std::function<void(T& item)>& f) const;
    // Sorts the listed items by key text, in the order the main window's sorted list gives
    // "key|number" for each. An empty key function sorts nothing and leaves the view as it is.
    // `turn`, when given, is called between the parts of the sort (NumberedSort::kPart items
    // each) to let the window answer; false from it stops the sort, the view left as it was. A
    // change of the list's items meanwhile starts the sort again.
    void sortBy(const std::function<QString(T&)>& key, const std::function<bool()>& turn = {});
    // Sorts as sortBy does, the window answering between the parts once kSortTurnMs have passed
    // since it last did (a playlist may hold a whole library): from the first turn on, the
    // user's clicks and command keys wait (commandHold). An end of the program stops the sort.
    void sortByAnswering(const std::function<QString(T&)>& key);
    static constexpr qint64 kSortTurnMs = 20;
    // The keys read between two looks at the clock (a key may look at a file).
    static constexpr int kKeyLook = 256;
    // The view of the items that match every ";"-separated term (item.filterMatch), with the
    // result on the status line ("No results found" there and in a box when none). `turn`, when
    // given, is called after every kSearchLook items to let the window answer; false from it
    // stops the search, the view left as it was. The view shown stays as it was until every
    // item was looked at, and a change of the list's items meanwhile starts the search again.
    void applyFilter(const QString& defaultType, const QString& searchText, const std::function<bool()>& turn = {});
    // Searches as applyFilter does, the window answering as sortByAnswering lets it.
    void applyFilterAnswering(const QString& defaultType, const QString& searchText);
    static constexpr int kSearchLook = 256;
    // Drops the view; unless quiet, shows how many items ("songs", "files") the list shows.
    void clearFilter(bool quiet, const QString& noun);
    // Redraws the visible rows of the grid from the slider's value, in the order shown; puts
    // "(Sorted)" into an empty search box while a view is in use.
    void drawRows() const;
    // How many times the grid's rows were drawn from a list so far.
    static quint64 rowsDrawn() { return rowsDrawnCount(); }
    // How many times a lookup of a song list walked the list (rather than asking an index or a
    // run's table) so far.
    static quint64 walks() { return walkCount(); }

    // ---- Checkmarks
    void checkOne(double n, const QString& force, const QString& where, const QString& detail);
    // Ticks or clears every listed item (only the view's items while there is one).
    void checkAll(bool check);
    // Turns over the listed items strictly between two items, by their places as shown.
    void checkRange(double a, double b);
    // The items an operation on item n takes: every checkmarked item in number order when n is
    // checkmarked (hidden ones too), else item n alone.
    std::vector<itemPtr> chosenWith(int n) const;
    std::vector<itemPtr> checkedItems() const;
    // The checkmarked items' paths, each cleaned for batch text and in double quotes, joined by blanks.
    QString checkedFileList(const std::function<QString(T&)>& pathOf) const;

    // ---- Moves
    // The insertion-number rule: the number before which a moved item comes to stand; below 1
    // or past count + 1 means after the last item (count + 1).
    int insertionNumber(double m) const;
    // Moves item n before the item now at number m (an insertion number): the items between
    // shift one place and get their new numbers, the view keeps naming the same items.
    // Returns the item's final number (m - 1 when it moved down). Asks nothing, marks nothing.
    int move(int n, int m);
    // The move question when the settings ask for it: "Are you sure you want to move [title] to
    // # m" (OK/Cancel); true to go on.
    bool confirmMove(int n, int m) const;
    // One item's move as every list makes it: n is checked (where/detail), m follows the
    // insertion-number rule, the question is asked unless skipConfirm, the list is marked
    // changed, the item moves, the status line names its final number and the grid is redrawn.
    // Returns the final number, or 0 when nothing moved.
    int moveWithinList(double n, double m, bool skipConfirm, const QString& where, const QString& detail);
    // The ID numbers of the run of checkmarked items around item n, in the natural order.
    QStringList groupAround(int n) const;
    // Moves the checkmarked run around item n towards m: asks "Are you sure you wish to move this
    // group of k <noun>?" (Yes/No) when the settings ask for it, then moves each item of the run,
    // found again by its ID number, with moveOne(number, target) (the manager's single move with
    // the question skipped). False when the user said no. atOnce: moveOne is moveWithinList with
    // the question skipped, and while every item of the run is the first of its ID number and
    // the list did not change during the question, the moves are made at once: the same order,
    // numbers and lines, the list reordered once (one reordered hook), drawn once.
    bool moveGroup(int n, double m, const QString& noun, const std::function<void(int n, double target)>& moveOne,
                   bool atOnce = false);
    // The drop of item n on number m: the group when n is checkmarked, otherwise n alone. False
    // (logged with where/detail) for a number outside the list.
    bool moveOneOrGroup(double n, double m, const QString& where, const QString& detail,
                        const std::function<void(int n, double m)>& group,
                        const std::function<void(int n, double m)>& single);
    // Each item in turn moves to a random other place (listView::shuffleTargets), as move makes
    // it; the order those moves leave is worked out at once and taken in one step (reorder).
    // `turn`, when given, is called between the parts of the work (listView::kShufflePart items
    // each); false from it stops the shuffle, the list left as it was (false returned). A change
    // of the list's items meanwhile starts it again.
    bool shuffle(const std::function<bool()>& turn = {});
    // The menu's Shuffle: shuffle, the window answering between the parts once kSortTurnMs have
    // passed since it last did, the user's commands held from the first turn on (commandHold);
    // then the list is marked changed and redrawn when shown. An end of the program stops it.
    void shuffleAll();
    // The items take the order given (listView::Reordering, of this list's count): the touched
    // ones are renumbered, the list is reordered once, the view keeps naming the same items, and
    // then the reordered hook runs (it may let the window answer: list and view agree by then).
    // `turn`, when given, is called between the parts of the work (listView::kShufflePart items
    // each) to let the window answer: the new places are gathered while the list stands as it
    // was (false from turn, or a change of the list meanwhile, stops there, the list left as it
    // was: false returned), taken in one step, and then the items are renumbered a part at a time
    // (false from turn only ends the turns; a change of the list meanwhile has every later item
    // renumbered as the list then stands).
    bool reorder(const listView::Reordering& r, const std::function<bool()>& turn = {});

    // ---- Continuous playback: a walk over the list as shown
    bool playing() const;
    QString playingID() const;
    void setPlayingID(const QString& id);
    // Starts the walk: every list's playback stops, the built-in player question is asked while
    // the system's player is chosen (false when cancelled), and the walk starts before the song
    // of the grid's current row when this list is on screen, else at the top.
    bool startContinuous();
    // The next item to play, wrapping at the end of the list as shown. A song whose file cannot
    // be opened is passed over ("<where> : skipped, the file cannot be found [path]"); an RSS
    // item always plays. 0 when there is none: the walk was not running, or it stops here
    // (stopContinuous) because the system's player was chosen meanwhile, nothing is listed, or
    // one round found nothing to play (status line).
    int nextToPlay(const QString& where);
    // With "playback item at top" set, scrolls the grid so that item n stands 5 rows down.
    void scrollToPlaying(int n) const;
    // Ends the walk: the watch stops, the grid is redrawn, the player window goes.
    void stopContinuous();
    // The play button: the checkmarked items go into the temporary playlist (addLine writes an
    // item's line, or nothing for an item that cannot be played) and play ("Playing N <noun>.",
    // N the items that went; with countWhatWent nothing plays when none went); with none
    // checkmarked it starts or stops continuous playback through toggle.
    void playChecked(const QString& where, const QString& noun, const std::function<void(T&, textOut&)>& addLine,
                     const std::function<void()>& toggle, bool countWhatWent = false);
    // The walk of a song list. playNextSong: the next song (nextToPlay; where names the
    // manager's playNext in the log) is marked playing, beforePlay (may be empty) runs with its
    // number, the grid keeps it in view, it plays, and the grid is redrawn when shown.
    // startPlayback starts the walk with its first song; togglePlayback stops a running walk or
    // starts one (the play button with nothing checkmarked).
    void playNextSong(const QString& where, const std::function<void(int n)>& beforePlay = {})
        requires std::is_same_v<T, song>;
    void startPlayback(const QString& where)
        requires std::is_same_v<T, song>;
    void togglePlayback(const QString& where)
        requires std::is_same_v<T, song>;
    // "~tmpPlaylist.m3u" in the program folder.
    static QString tempPlaylistPath();

    // ---- Songs only
    // Refuses a song whose ID number is listed ("The song [title] is already on this list" on the
    // status line); warns when a listed song has its file name and size ("appears to be a
    // duplicate"; not for CD tracks when tracksExempt).
    bool refuseListed(const song& s, bool tracksExempt = false) const
        requires std::is_same_v<T, song>;
    // The list's own copy of a song: list number set, prepare (may be empty) run on it, appended,
    // numbered (song.setNum, False: booked and named on the player and disc lists), not checkmarked.
    itemPtr appendCopy(song& s, int listNum, const std::function<void(song&)>& prepare = {})
        requires std::is_same_v<T, song>;
    // True when a random pick must pass this song over: the list holds it (ID number, or file
    // name in any case with the same size), or a remix of a listed song when ignoreRemixes.
    bool holdsSameSong(const song& candidate, bool ignoreRemixes) const
        requires std::is_same_v<T, song>;
    // True when a listed song has the file of s: the same size, and the same file name in any
    // case or the same ID number (a dropped file that is listed already).
    bool holdsFile(const song& s) const
        requires std::is_same_v<T, song>;
    // True when a listed entry is of the same file as s: the same folder and long name in any
    // case with the same size, or for a line of a playlist naming no file here the same line.
    bool holdsEntryOf(const song& s) const
        requires std::is_same_v<T, song>;
    // A song made from one dropped file (a Windows path) for list listNum: its size, names and
    // folder, offline as given, and for another list than the library the library's details when
    // the library holds that file (found by size and name). nullptr (logged under where "cannot
    // add [path]: no such file") when the file cannot be read.
    static itemPtr droppedSong(const QString& path, int listNum, bool offline, const QString& where)
        requires std::is_same_v<T, song>;
    // Hands a song to the add operation of another list (0 Library, with the import folder copy
    // when the settings ask for it; 1 MP3 Player; 2 Mix Disc; 3 Playlist). Nothing for ownMode
    // or another number; false then.
    static bool handTo(song& s, int targetMode, int ownMode)
        requires std::is_same_v<T, song>;
    // The songs sent from a list to another (the checkmarked ones): give(song) for each, in one
    // add run, the window answering every kSortTurnMs, the user's commands held from the first
    // turn on (commandHold). An end of the program stops it. With lookOnce (a send that writes no
    // file, such as one to the playlist) each folder of the songs is looked at once for the run.
    static void sendAll(const std::vector<itemPtr>& songs, const std::function<void(song&)>& give,
                        bool lookOnce = false)
        requires std::is_same_v<T, song>;
    // Takes back a copy of a trashed song: appended unchecked, "<title> restored to <place>" on
    // the status line, moved back to its old number through moveBack (the manager's single move),
    // the list marked changed and redrawn. When the list holds its ID number meanwhile, the copy
    // takes a new one (logged under where); a CD track, whose number is its track's id, is refused
    // then (logged "<where>", "a song with this ID number already exists"). The MP3 Player, Mix
    // Disc and Playlist lists refuse (logged) a song whose ID number or file (holdsEntryOf) they
    // list already: it was added again meanwhile. Returns the copy, or nullptr.
    itemPtr restore(song& s, const QString& where, const QString& place,
                    const std::function<void(int from, int to)>& moveBack)
        requires std::is_same_v<T, song>;
    // restore as the managers offer it: logged under "<module>.restoreSongObject", moved back
    // by moveOne; true when the song came back.
    bool restoreOne(song& s, const QString& place)
        requires std::is_same_v<T, song>;
    // Restore All's hand-back of many songs to this list (see restoreRun), logged alike.
    std::unique_ptr<restoreRun> beginRestore(const QString& place)
        requires std::is_same_v<T, song>;
    // Hands song n to the trash can with its delete mark: the details window closes first (so
    // its values are stored while the song is still listed), the song leaves the list, the list
    // is marked changed, "<title> Trashed" shows and the grid is redrawn.
    void trash(int n, bool deleteFile)
        requires std::is_same_v<T, song>;
    // Every checkmarked song likewise, each with deleteFile(song) as its mark; "Entries deleted: N".
    int trashChecked(const std::function<bool(song&)>& deleteFile)
        requires std::is_same_v<T, song>;
    // Stores the details window's values into song n (the caller found it by the shown song's
    // ID: frmSongDetails.shownSongNum). n below 0: the shown song left the list ("<where> : the
    // song shown in the details window is no longer <place>, its details were not stored");
    // outside the list: logged. A change is reported and marks the list changed; the current
    // list is redrawn.
    void storeDetails(int n, const QString& where, const QString& place)
        requires std::is_same_v<T, song>;
    // The song number the details window shows, found again by its ID (0 without a window).
    static int shownSongNum()
        requires std::is_same_v<T, song>;
    // Groups the songs by "genre" or "mood" (any case; another field is logged as unknown under
    // where): the list takes the order its songs moved to the top one by one in key order would
    // leave (listView::groupedOrder), in one step; an entry whose song is not found goes to
    // moveToTop(0), the manager's single move, which refuses it with its error line. "Song
    // grouping done" on the status line; false for an unknown field.
    bool groupBy(const QString& fieldName, const QString& where, const std::function<void(int n)>& moveToTop)
        requires std::is_same_v<T, song>;
    // The menu's Group: groupBy, then the list is marked changed and redrawn when shown.
    bool groupAll(const QString& fieldName, const QString& where, const std::function<void(int n)>& moveToTop)
        requires std::is_same_v<T, song>;
    // A song grid column's sort key ("artist", "album", "title", "genre", "time" or "length",
    // "online?", "filename", "folder"; any case); an empty function for any other column.
    static std::function<QString(song&)> sortKeyOf(const QString& column)
        requires std::is_same_v<T, song>;

    // ---- What every song list's manager offers alike, logged under its module's name
    // The details window on song n ("<module>.showSongDetails" logs a number outside the list).
    void showDetailsOf(double n) const
        requires std::is_same_v<T, song>;
    // The details window's values stored into the song it shows ("<module>.updateSongDetails";
    // place as storeDetails says it).
    void storeShownDetails(const QString& place)
        requires std::is_same_v<T, song>;
    // Song n ("<module>.getSongReference" logs a number outside the list: nullptr), and its ID
    // number ("<module>.getSongID": "").
    itemPtr reference(double n) const;
    QString idOf(double n) const;
    // The checkmarked songs' full paths, quoted for a batch line (checkedFileList).
    QString checkedFiles() const
        requires std::is_same_v<T, song>;
    // Song n takes the rating, shown on the details window's meter ("<module>.setSongRating").
    void rate(double n, int rating)
        requires std::is_same_v<T, song>;
    // Song n plays (where logs a number outside the list).
    void playOne(double n, const QString& where)
        requires std::is_same_v<T, song>;
    // The play button: the checkmarked songs play ("<module>.playCheckedSongs"), or without any
    // the walk over the list starts or stops ("<module>.playNext").
    void playCheckedOrWalk()
        requires std::is_same_v<T, song>;
    // The manager's single move: moveWithinList under "<module>.moveSongWithinList".
    int moveOne(double n, double m, bool skipConfirm);
    // Group: groupAll by the field, an entry whose song is not found moved to the top by moveOne
    // ("<module>.groupSongs").
    bool groupByField(const QString& field)
        requires std::is_same_v<T, song>;

    // ---- A long pass over the items as they stood when it began (a save that lets the window
    // answer): it reads them through the list, copying nothing, until something changes the
    // list's order; that change first hands the pass the items it has not passed yet, as they
    // stood. Made on the list, it holds its first `count` items (at most the list's count of
    // the moment); it must not outlive the list.
    class heldItems {
    public:
        heldItems(songList& list, int count) : m_list(&list), m_count(std::clamp(count, 0, list.count()))
        {
            list.m_held.push_back(this);
        }
        ~heldItems()
        {
            if (m_list)
                std::erase(m_list->m_held, this);
        }
        heldItems(const heldItems&) = delete;
        heldItems& operator=(const heldItems&) = delete;
        int count() const { return m_count; }
        // Item n (1 to count) as it stood; the pass reads them in order.
        T& at(int n)
        {
            m_next = n;
            return m_kept.empty() ? m_list->at(n) : *m_kept[static_cast<size_t>(n - m_firstKept)];
        }
        // Item n as it stood, for a pass that holds on to it.
        itemPtr ptr(int n)
        {
            m_next = n;
            return m_kept.empty() ? m_list->ptr(n) : m_kept[static_cast<size_t>(n - m_firstKept)];
        }
        // Whether the list changed its order since the pass began (it reads kept items since).
        bool keptAside() const { return !m_kept.empty(); }

    private:
        friend class songList;
        // The list is about to change its order: the items from the one the pass reads now on
        // are kept as they stand.
        void keep()
        {
            if (!m_kept.empty() || !m_list)
                return;
            m_firstKept = std::max(1, m_next);
            for (int n = m_firstKept; n <= m_count; ++n)
                m_kept.push_back(m_list->m_items[static_cast<size_t>(n)]);
            if (m_kept.empty())
                m_kept.push_back(nullptr); // nothing left to read: marks the change
        }
        songList* m_list;
        int m_count;
        int m_next = 1;
        int m_firstKept = 1;
        std::vector<itemPtr> m_kept;
    };

private:
    static quint64& rowsDrawnCount()
    {
        static quint64 drawn = 0;
        return drawn;
    }
    static int& indexMostCount()
    {
        static int most = 0;
        return most;
    }
    static quint64& walkCount()
    {
        static quint64 walked = 0;
        return walked;
    }
    // Every change of the items' order calls this first: the long passes keep what they read.
    void keepForPasses()
    {
        ++m_itemChanges;
        for (heldItems* h : m_held)
            h->keep();
    }
    void renumberFrom(int first);
    // After a change of the order (numbersChanged: items took other numbers, the ID index goes)
    // or a removal: the reordered hook, the details window follows its song.
    void reorderedNow(bool numbersChanged = true);
    // Takes out the view's entries of items that left from the end of the list.
    void settleView() const;
    // restore's checks, append and messages; placed(copy) then moves the copy back.
    itemPtr restoreCopy(song& s, const QString& where, const QString& place,
                        const std::function<void(const itemPtr& copy)>& placed)
        requires std::is_same_v<T, song>;
    template <class U>
    friend class listRestoreRun;
    void indexInvalid();
    // An ID number as the index keeps it: lower-cased.
    static QString idKey(const QString& id);
    // Whether an ID number is its own key (plain ASCII without a capital: nearly every one).
    static bool isOwnKey(QAnyStringView id);

    hooks m_hooks;
    std::vector<itemPtr> m_items{nullptr}; // slot 0: the spare slot
    std::vector<heldItems*> m_held;        // the long passes over the items now
    quint64 m_itemChanges = 0;             // every change of the items: appends, removals, moves
    mutable std::vector<int> m_view{0};    // places 1.. ; slot 0 unused
    mutable bool m_viewTrimmed = false;    // items left from the end: entries above the count name none
    bool m_changed = false;
    bool m_playing = false;
    int m_playPlace = 0; // the place of the item last started
    QString m_playingID;
    bool m_useIndex = false;
    mutable bool m_indexValid = false;
    mutable int m_indexBuilds = 0;
    mutable idIndex m_firstByID; // lower-cased ID -> first number
    // While the index is out of date: items 1 to m_indexPart are in it already (a build begun a
    // part at a time; 0 when none is), and the timer that puts the next part in.
    mutable int m_indexPart = 0;
    std::shared_ptr<QTimer> m_indexTimer;
    const songList* m_indexTimerOf = nullptr; // the list its timer works on (a copy makes its own)
    // Puts items in the index from m_indexPart + 1 on, at most `most` of them (the rest when
    // 0); the index is up to date once the last is in.
    void indexFurther(int most) const;
    void indexInPartsLater();
    // What the songs of an add run are checked against (refuseListed, holdsSameSong, holdsFile,
    // holdsEntryOf, restore): the first `count` items, as the list stood after `changes` changes,
    // filed by the keys `kinds` names; each kind is filed from the first lookup of the run that
    // needs it. Item numbers, not copies of the keys: a table of a million songs is made and let
    // go of in a few blocks.
    struct listedTable {
        enum Kind : unsigned {
            ByID = 1,       // the exact ID number
            ByName = 2,     // the exact long name
            ByNameSize = 4, // the long name without regard to case, and the size
            ByPath = 8,     // the folder (without a final "\") and the long name, without regard to case
            ByLine = 16,    // the playlist line naming no file here
        };
        quint64 run = 0;
        quint64 changes = 0;
        int count = 0;
        unsigned kinds = 0;
        keyChains byID, byName, byNameSize, byPath, byLine;
        keyChains* chain(unsigned kind)
        {
            switch (kind) {
            case ByID: return &byID;
            case ByName: return &byName;
            case ByNameSize: return &byNameSize;
            case ByPath: return &byPath;
            default: return &byLine;
            }
        }
    };
    mutable listedTable m_listed;
    mutable bool m_listedBusy = false; // the table is being made (a lookup meanwhile walks)
    // The table for the run now, brought up to date with the kinds asked for; nullptr outside a
    // run (or while it is being made).
    const listedTable* listedNow(unsigned kinds) const
        requires std::is_same_v<T, song>;
    // Files item n under the kinds.
    void file(listedTable& t, int n, unsigned kinds) const
        requires std::is_same_v<T, song>;
    // Whether the table holds an item of exactly that ID number (and, when `also` is given, one
    // for which it holds).
    bool tableHoldsID(const listedTable& t, const QString& id, const std::function<bool(const T&)>& also = {}) const
        requires std::is_same_v<T, song>;
    // The key of item n in the index.
    QString keyAt(int n) const { return idKey(at(n).IDnum()); }
};

extern template class songList<song>;

// A list's songs as songs added to it in a run are checked against them, with refuseListed's
// rules, when the messages are to be said later (on the clock) rather than as each song comes:
// their exact ID numbers, and by exact long file name the sizes they count on the disc. Songs
// added through it are counted in; any other change of the list makes it stale.
template <class T>
class listedSongs {
public:
    explicit listedSongs(const songList<T>& list) : m_list(list) { make(); }
    // The same with `turn` called between parts of the list (a table of a million songs takes
    // seconds to make and to let go of): made again from the start should the list change
    // meanwhile; let go of a part at a time too.
    listedSongs(const songList<T>& list, std::function<void()> turn) : m_list(list), m_turn(std::move(turn)) { make(); }
    ~listedSongs()
    {
        if (!m_turn)
            return;
        auto id = m_ids.begin();
        auto name = m_sizesByName.begin();
        while (id != m_ids.end() || name != m_sizesByName.end()) {
            for (int k = 0; k < kPart && id != m_ids.end(); ++k)
                id = m_ids.erase(id);
            for (int k = 0; k < kPart && name != m_sizesByName.end(); ++k)
                name = m_sizesByName.erase(name);
            m_turn();
        }
    }
    listedSongs(const listedSongs&) = delete;
    listedSongs& operator=(const listedSongs&) = delete;
    void make()
    {
        for (bool again = true; again;) {
            m_ids.clear();
            m_sizesByName.clear();
            const quint64 changes = m_list.itemChanges();
            again = false;
            for (int n = 1; n <= m_list.count() && !again; ++n) {
                add(m_list.at(n));
                if (m_turn && n % kPart == 0) {
                    m_turn();
                    again = m_list.itemChanges() != changes;
                }
            }
        }
        m_count = m_list.count();
    }
    void add(const T& s)
    {
        m_ids.insert(s.IDnum());
        m_sizesByName[s.longFilename()].push_back(s.fileSize());
        m_count = m_list.count();
    }
    // Whether the list changed other than by the songs added here.
    bool stale() const { return m_count != m_list.count(); }
    // What refuseListed says of a song: true when it is refused.
    bool refuses(const T& s, QStringList& said) const
    {
        if (m_ids.contains(s.IDnum())) {
            said << "The song [" + s.title() + "] is already on this list";
            return true;
        }
        // Same name and size under another ID number: only a note for each such song.
        const auto sizes = m_sizesByName.constFind(s.longFilename());
        if (sizes != m_sizesByName.cend())
            for (double size : *sizes)
                if (size == s.fileSize())
                    said << "The song [" + s.title() + "] appears to be a duplicate";
        return false;
    }

private:
    static constexpr int kPart = 4096;
    const songList<T>& m_list;
    std::function<void()> m_turn;
    QSet<QString> m_ids;
    QHash<QString, std::vector<double>> m_sizesByName;
    int m_count = -1;
};
