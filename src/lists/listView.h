#pragma once
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class song;

// What the song lists (Library, MP3 Player, Mix Disc, Playlist, RSS) do alike to the view of
// their own list: search terms and their messages, shuffling, grouping, and the question asked
// when continuous play needs the built-in player.
namespace listView {

// ---- Search filter

// One search term: a filter type and the text it looks for.
struct FilterTerm {
    QString type, text;
};
// Splits a search text at ";" into terms. "type:text" names its type (the text is everything
// after the first ":", so a path keeps its drive letter); a term without ":" looks in
// defaultType. Empty terms (";;" or one at either end) are skipped.
QVector<FilterTerm> filterTerms(const QString& defaultType, const QString& searchText);
// True when the song matches every term (and so when there is none).
bool matchesAll(song& s, const QVector<FilterTerm>& terms);
// After a search: the number found on the status line, or "No results found" there and in a box
// when none.
void reportFilterResult(int found);
// After a cleared search, unless quiet: how many items the list shows ("songs", "files").
void reportFilterCleared(bool quiet, int count, const QString& noun);

// ---- Sorting

// The value of an item of the main window's sorted list: the text after its last "|" (a key
// may hold "|" itself). sortedNumber reads it as a song number (0 when it is none).
QString sortedValue(const QString& item);
int sortedNumber(const QString& item);

// ---- Shuffling and grouping

// For each of n songs (1-based; slot 0 unused) the place it moves to: a random other place
// not yet taken, drawn up to 500 times, else place 1.
// `turn`, when given, is called after every kShufflePart items (here and in orderAfterMoves, which
// also calls it after every eighth of that many moves), and here after every 64 * kShufflePart
// draws too, to let the window answer; false from it stops the work, which then gives an empty
// result.
std::vector<int> shuffleTargets(int n, const std::function<bool()>& turn = {});
constexpr int kShufflePart = 1024;
// What a run of moves does to a list of n items, each move (n, m) as songList::move makes it
// (the item at number n comes to stand before the item now at number m, m - 1 when it moved
// down; the items between shift one place): order[k] is the number the item standing at k
// afterwards had before (slot 0 unused), and touched[i] whether item i (by its number before)
// moved or shifted in any of the moves. It costs some log n steps a move, whatever the list's
// length, where making each move costs the items it shifts.
struct Reordering {
    std::vector<int> order;
    std::vector<bool> touched;
};
Reordering orderAfterMoves(int n, const std::vector<std::pair<int, int>>& moves,
                           const std::function<bool()>& turn = {});
// The same for moves that name the item moving by its number before the first move (item, m),
// wherever the moves before it took it; landed, when given, gets each move's final number.
// `turn` as for orderAfterMoves (the tree made and read in parts; empty when it said stop).
Reordering orderAfterItemMoves(int n, const std::vector<std::pair<int, int>>& moves, std::vector<int>* landed,
                               const std::function<bool()>& turn = {});
// The grouping's order: the main window's sorted list holds entryOf(i) ("key|ID") for songs 1
// to n, and the songs move to the top from the last sorted entry to the first, each entry's
// song the one numByID finds by the text after the entry's last "|". Worked out at once, as
// those moves leave the list: the songs by their first entry, then those no entry found, in
// their order; touched as in orderAfterMoves. notFound() is called for each entry whose ID
// number no song has, from the last to the first (its move is refused). `turn`, when given, is
// called after every kShufflePart entries made or looked up and between the sort's parts; false
// from it stops the work, and an empty order (no notFound() called) is given back.
Reordering groupedOrder(int n, const std::function<QString(int n)>& entryOf,
                        const std::function<int(const QString& id)>& numByID,
                        const std::function<void()>& notFound, const std::function<bool()>& turn = {});

// ---- Checkmarks

// Turns over the checkmark of every listed song strictly between two songs, walking their
// places in the list as shown: viewSong(p) is the song at place p of the view (0 when there is
// no view), viewCount the view's length, listedSong(p) the item at place p (0 past the end or
// at an entry that names no item: that place is passed over), toggle(n) turns item n over.
void checkBetween(double first, double second, int viewCount, const std::function<int(int p)>& viewSong,
                  const std::function<int(int p)>& listedSong, const std::function<void(int n)>& toggle);

// ---- Keeping a view true
// A view is the list's song numbers in the order shown, at places 1 on (slot 0 unused).

// After the list moved song `from` to number `to` (the songs between shifting by one place):
// the view names the same songs, in the same order, by their new numbers.
void viewSongMoved(std::vector<int>& view, int from, int to);
// After song n left the list (the songs after it moved up one number): its entry goes, and
// the others name the same songs by their new numbers.
void viewSongRemoved(std::vector<int>& view, int n);

// ---- Random fills

// A fill stops when this many songs drawn in a row were all passed over (already listed,
// filtered out or not chosen by their chance): the library has nothing more to give it.
constexpr int kMaxRefusedPicks = 500;
// The status line of a fill that stopped for that reason.
QString fillExhaustedText();
// A fill starts only when no other step holds the Abort button (abortHold: another fill, of any
// list, a remix tool, an identification; the status line says what runs) and, with "ignore
// offline songs" set, when the library holds an online song; otherwise a message box says why
// and this is false.
bool fillMayStart();
// The Fill menu item of a list (mode as the lists number themselves): without an open library,
// or with refusal set (why the list cannot take songs now), a message box says why; otherwise
// the mood ring question, whose answer starts the list's fill.
void askFill(int mode, const QString& refusal = {});
// A fill about to run: false when fillMayStart says no, or when refusal is set (logged and shown
// on the status line).
bool fillMayRun(const QString& refusal = {});
// The fill: takes the Abort button (refused, with a status message, while another step holds
// it), shows the status text, starts the fill progress with its target and builds the candidate
// lists; then, while more() holds, pickOne() tries one song (true when it added one) and redraw()
// asks for the list to be drawn (songList::redrawIfShown), the songs going in as one add run (the
// list drawn at its end and as the window answers, which it does after each song). It ends when the user aborts, or when kMaxRefusedPicks tries in a
// row added nothing; then the closing status, and the recents are saved.
void runFill(const QString& statusText, double target, const std::function<bool()>& more,
             const std::function<bool()>& pickOne, const std::function<void()>& redraw);
// The limits of the settings' Randomizing page that leave songs out, as the status line names
// them ("offline songs, songs below 2 MB, songs below 1 minute"); neverChoose adds the songs
// marked never to be randomly selected, for the fills that leave those out.
QString fillLimitsText(bool neverChoose = false);
// A fill that no library song can pass: says so on the status line and in the debug log,
// naming the limits.
void reportNoSongPassesLimits(bool neverChoose = false);
// A random library song for a fill (the library's own object), drawn again while the draw is
// blank. nullptr when the library has no songs (the fill is aborted, logged) or the user aborted.
std::shared_ptr<song> drawRandomSong(bool useMoodRing);
// The settings' filters of a fill: offline songs, file sizes (MB limits; sizeLimit may scale a
// limit, as an audio disc does) and minutes. True when the song passes.
bool passesFillSettings(song& s, const std::function<double(double mb)>& sizeLimit = {});
// The acceptance rule of a candidate: below 1 never; otherwise a roll of 1 to 100 must not
// exceed the chance (at most 100).
bool acceptedByChance(double chance);

// ---- Playback

// Asked when continuous play of a whole list is wanted while the system's player is chosen.
QString builtInPlayerQuestion();

} // namespace listView
