/*
 * Helpers shared by the song lists: they turn search text into filter terms and report the result,
 * shuffle, group by genre or mood, checkmark a range of songs, and keep a view's song numbers
 * correct as songs move or go. Callers pass callbacks that give a song by number or the song at a
 * row, so any list that can supply these can use the code. Views and shuffle targets are arrays of
 * song numbers counted from 1, and slot 0 is unused.
 */
#include "core/listView.h"
#include "core/mainModule.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "platform/sortedList.h"
#include "song/song.h"
#include <QLabel>
#include <QStringList>
#include <cmath>

namespace listView {

// ---- Search filter

QVector<FilterTerm> filterTerms(const QString& defaultType, const QString& searchText)
{
    QVector<FilterTerm> terms;
    // Terms are split on ";" and the text before a term's first colon is its type. With default
    // "title", "artist:Beatles;;love" gives {artist, Beatles} and {title, love}.
    for (const QString& term : searchText.split(';')) {
        if (term.isEmpty())
            continue;
        const qsizetype colon = term.indexOf(':');
        if (colon >= 0)
            terms.append({term.left(colon), term.mid(colon + 1)});
        else
            terms.append({defaultType, term});
    }
    return terms;
}

bool matchesAll(song& s, const QVector<FilterTerm>& terms)
{
    // An empty list of terms matches every song.
    for (const FilterTerm& t : terms)
        if (!s.filterMatch(t.type, t.text))
            return false;
    return true;
}

void reportFilterResult(int found)
{
    if (found > 0)
        mainModule::setStatus("Search complete, found " + rt::str(found) + " results.", false);
    else
        dialogs::msgBox("No results found", dialogs::vbOKOnly);
}

void reportFilterCleared(bool quiet, int count, const QString& noun)
{
    if (!quiet)
        mainModule::setStatus("Search filter cleared, showing all " + rt::format(count, "###,###,###") + " " + noun +
                                  ".",
                              true);
}

// ---- Shuffling and grouping

std::vector<int> shuffleTargets(int n)
{
    std::vector<int> target(static_cast<size_t>(n) + 1, 0);
    std::vector<bool> taken(static_cast<size_t>(n) + 1, false);
    // Each song gets up to 500 random draws to find a slot that is not its own and is not taken
    // yet. If every draw fails, its target stays 1, as it always does when n is 1.
    for (int i = 1; i <= n; ++i) {
        int t = 1;
        for (int tries = 0; tries < 500; ++tries) {
            const int d = static_cast<int>(std::floor(rt::rnd() * n + 1));
            if (d != i && d >= 1 && d <= n && !taken[static_cast<size_t>(d)]) {
                t = d;
                taken[static_cast<size_t>(d)] = true;
                break;
            }
        }
        target[static_cast<size_t>(i)] = t;
    }
    return target;
}

void moveSortedToTop(const std::function<void(const QString& id)>& moveToTop)
{
    frmMain* f = frmMain::get();
    const SortedList& sorter = f->lstSort;
    const int m = sorter.listCount();
    // The sorted items are moved to the top from last to first, so the first sorted item ends up
    // on top.
    for (int k = m; k >= 1; --k) {
        // The ID number follows the last "|": a genre or mood may hold "|" itself.
        const QString& item = sorter.list(k - 1);
        moveToTop(item.mid(item.lastIndexOf('|') + 1));
        f->lbStatus->setText("Grouping songs... [" + rt::str(k) + " / " + rt::str(m) + "]");
        doEvents();
    }
}

void groupByField(const QString& field, int count, const std::function<song&(int n)>& songAt,
                  const std::function<void(const QString& id)>& moveToTop)
{
    SortedList& sorter = frmMain::get()->lstSort;
    sorter.clear();
    for (int n = 1; n <= count; ++n) {
        song& s = songAt(n);
        // Sorting "genre|id" keys puts songs with the same genre or mood together. Within a group
        // they are ordered by the text of their ID numbers.
        sorter.addItem((field == "genre" ? s.genre() : s.mood()) + "|" + s.IDnum());
    }
    doEvents();
    moveSortedToTop(moveToTop);
}

// ---- Checkmarks

void checkBetween(double first, double second, int viewCount, const std::function<int(int p)>& viewSong,
                  const std::function<int(int p)>& listedSong, const std::function<song&(int n)>& songAt)
{
    // A song's place in the view, or its own number when the view does not hold it.
    auto place = [&](double songNum) {
        for (int pos = 1; pos <= viewCount; ++pos)
            if (viewSong(pos) == songNum)
                return static_cast<double>(pos);
        return songNum;
    };
    const double a = place(first);
    const double b = place(second);
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    // Only the positions strictly between the two songs are marked. For songs at places 3 and 7,
    // that is 4, 5 and 6. The loop stops early at a row with no song (0).
    for (int pos = static_cast<int>(std::floor(lo)) + 1; pos < hi; ++pos) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        songAt(n).setChecked(QString());
    }
}

// ---- Keeping a view true

void viewSongMoved(std::vector<int>& view, int from, int to)
{
    if (from == to)
        return;
    // Moving song 5 to 2 makes it 2 and renumbers 2, 3 and 4 as 3, 4 and 5. Moving the other way
    // shifts the songs down instead.
    for (size_t pos = 1; pos < view.size(); ++pos) {
        int& n = view[pos];
        if (n == from)
            n = to;
        else if (from > to && n >= to && n < from)
            ++n;
        else if (from < to && n > from && n <= to)
            --n;
    }
}

void viewSongRemoved(std::vector<int>& view, int n)
{
    if (view.size() <= 1)
        return;
    // Slot 0 is kept so that view positions still count from 1. Numbers above n drop by one to
    // close the gap.
    std::vector<int> kept{0};
    kept.reserve(view.size());
    for (size_t pos = 1; pos < view.size(); ++pos)
        if (view[pos] != n)
            kept.push_back(view[pos] > n ? view[pos] - 1 : view[pos]);
    view = std::move(kept);
}

// ---- Random fills

QString fillExhaustedText()
{
    return "Stopped choosing random songs: none of the last " + QString::number(kMaxRefusedPicks) +
           " songs drawn could be added";
}

// ---- Playback

QString builtInPlayerQuestion()
{
    return "This is a 3 function button: \r\n"
           "A) Checkmark songs, then click this button to play those songs.\r\n"
           "B) Drag one song onto this button to play that song.\r\n"
           "C) With no songs checkmarked, click this button to play all of the songs currently listed.\r\n"
           "I tried to do option C, however, this only works when you are using the built in media player.\r\n"
           "You currently are configured to use your system's default player instead.\r\n"
           "Would you like me to switch to using the built in player?";
}

} // namespace listView
