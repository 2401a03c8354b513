#pragma once
#include <QString>
#include <QVector>
#include <functional>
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
// After a search: the number found on the status line, or "No results found" when none.
void reportFilterResult(int found);
// After a cleared search, unless quiet: how many items the list shows ("songs", "files").
void reportFilterCleared(bool quiet, int count, const QString& noun);

// ---- Shuffling and grouping

// For each of n songs (1-based; slot 0 unused) the place it moves to: a random other place
// not yet taken, drawn up to 500 times, else place 1.
std::vector<int> shuffleTargets(int n);
// Grouping by a field: the main window's sorted list holds "key|ID" for every song. Moves each
// song to the top from the last sorted item to the first, so the list ends up in key order,
// and shows the progress on the status line.
void moveSortedToTop(const std::function<void(const QString& id)>& moveToTop);
// Grouping by "genre" or "mood" (lower case): loads the sorted list with each song's key and
// ID number (songs 1 to count), then moves the songs to the top in key order.
void groupByField(const QString& field, int count, const std::function<song&(int n)>& songAt,
                  const std::function<void(const QString& id)>& moveToTop);

// ---- Checkmarks

// Turns over the checkmark of every listed song strictly between two songs, walking their
// places in the list as shown: viewSong(p) is the song at place p of the view (0 when there is
// no view), viewCount the view's length, listedSong(p) the song at place p (0 past the end).
void checkBetween(double first, double second, int viewCount, const std::function<int(int p)>& viewSong,
                  const std::function<int(int p)>& listedSong, const std::function<song&(int n)>& songAt);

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

// ---- Playback

// Asked when continuous play of a whole list is wanted while the system's player is chosen.
QString builtInPlayerQuestion();

} // namespace listView
