// Tools over many songs: durations, genres, copying a detail to songs, ratings, guesses on checkmarked songs.
#include "library/libraryMan/libraryManState.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mainwindow/frmSongDetails.h"
#include "mainwindow/listman.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/sortedList.h"
#include <QSet>
#include <algorithm>

namespace libraryMan {

// ---- Bulk tools

void forceSetDurations()
{
    // Three buttons are offered; the answer is read by its number below, so the order of the
    // labels given here decides what each one does.
    toolBox::askConfirm("Would you like to use an alternate method?\r\nIt's more acurate, but sometimes crashes.",
                        QString(), "Sure", "No", "Cancel");
    const int b = toolBox::confirmResult().button;
    // Button 4 leaves every song as it was. Button 2 picks the alternate method, and any other
    // button picks the usual one.
    if (b == 4)
        return;
    const bool alternate = b == 2;
    mainModule::setStatus("Setting song durations", true);
    // The hold stays for the whole loop and is let go only when the function returns.
    const libraryHold held(Busy::Checking);
    const int count = getSongCount();
    // The folders of the songs are looked at, and listed when a file is missing from them, once
    // for the run (set aside while the window answers); the errors of the songs' files go to
    // the log as one step's.
    fs::FolderListings listings;
    const mainModule::debugLogBatch logBatch;
    // The loop stops at the count taken at the start and also at the live count, because doEvents
    // lets the window answer and the library may shrink meanwhile; the status line still counts
    // against the starting count.
    for (int n = 1; n <= count && n <= getSongCount(); ++n) {
        song& s = list().at(n);
        if (!s.checked())
            continue;
        s.setDuration(alternate);
        mainModule::setStatus("Setting song durations [" + QString::number(n) + "/" + QString::number(count) + "]",
                              false);
        // After each checkmarked song, the window answers and the log step turns, with the folder
        // listings set aside meanwhile.
        listings.outside([] {
            doEvents();
            mainModule::debugLogBatch::turn();
        });
    }
    mainModule::setStatus("Done setting song durations", true);
    // The library is marked changed even when no song was checkmarked.
    setDirty(true);
    list().redrawIfShown();
}

bool isGenreInUse(const QString& genre)
{
    // The match ignores case, so "Rock" finds a song of genre "ROCK". An empty genre matches any
    // song whose genre is empty.
    const QString g = genre.toLower();
    for (int n = 1; n <= getSongCount(); ++n)
        if (list().at(n).genre().toLower() == g)
            return true;
    return false;
}

QSet<QString> libraryGenresLowered()
{
    QSet<QString> out;
    // When pass.next() stops the pass, the set holds only the genres of the songs read so far.
    songPass pass(Busy::Checking);
    for (int n = 1; n <= getSongCount(); ++n) {
        out.insert(list().at(n).genre().toLower());
        if (!pass.next())
            break;
    }
    pass.turnIfDue();
    return out;
}

void listLibraryGenres(QStringList& lstGenres)
{
    // One pass: each genre once, in the form the first song having it gives it.
    QSet<QString> seen;
    QStringList inUse;
    songPass pass(Busy::Checking);
    for (int n = 1; n <= getSongCount(); ++n) {
        // Genres are trimmed and empty ones skipped, so songs of "Rock" and "rock " give "Rock"
        // once, in the form of the first song that has it.
        const QString g = list().at(n).genre().trimmed();
        if (!g.isEmpty()) {
            QString lower = g.toLower();
            if (!seen.contains(lower)) {
                seen.insert(std::move(lower));
                inUse << g;
            }
        }
        if (!pass.next())
            break;
    }
    // Then those not listed join the list, which stays sorted as the list box keeps it. The
    // window answers between the parts.
    if (!pass.turnIfDue())
        return;
    // Genres already in the list are looked up without regard to case, so a listed "rock" keeps
    // "Rock" out.
    QSet<QString> listed;
    listed.reserve(lstGenres.size());
    for (const QString& item : lstGenres)
        listed.insert(item.toLower());
    // A sorted list gets the new genres appended and is sorted once at the end. Otherwise each new
    // genre goes in at its upper_bound place, one insert at a time.
    const bool sorted = std::is_sorted(lstGenres.begin(), lstGenres.end(), SortedList::less);
    bool added = false;
    int inserted = 0;
    for (const QString& g : inUse) {
        if (listed.contains(g.toLower()))
            continue;
        if (sorted) {
            lstGenres << g;
            added = true;
        } else {
            lstGenres.insert(std::upper_bound(lstGenres.begin(), lstGenres.end(), g, SortedList::less), g);
            // Each insert moves the entries after it: the window answers now and then.
            if (++inserted % 64 == 0 && !pass.turnIfDue())
                return;
        }
    }
    if (!pass.turnIfDue())
        return;
    // The SortedList rebuild runs only after appends; the insert path leaves the list as the
    // inserts made it.
    if (added) {
        SortedList sorter; // folds each text once
        sorter.reserve(static_cast<int>(lstGenres.size()));
        for (const QString& g : lstGenres)
            sorter.addItem(g);
        lstGenres = sorter.items();
    }
    pass.turnIfDue();
}

void stripAllGenreNumbers()
{
    songPass pass(Busy::Checking);
    for (int n = 1; n <= getSongCount(); ++n) {
        list().at(n).stripGenreNumber();
        if (!pass.next())
            break;
    }
    // The library is marked changed even when the pass was stopped before the last song.
    setDirty(true);
    list().redrawIfShown();
}



// ---- Copying details

namespace {
bool copyCombinationExists(const QString& prop, const QString& kind)
{
    // "offline" is allowed with any match kind, since songMatches matches it by volume label
    // alone. Any other property needs one of the four kinds.
    if (prop == "offline")
        return true;
    static const QStringList kinds = {"artist", "album", "folder", "checked"};
    if (!kinds.contains(kind))
        return false;
    // Copying an album to the songs of an artist is refused. For example, ("album", "artist")
    // gives false, so nothing changes and the status line reports 0 songs.
    if (prop == "album")
        return kind != "artist";
    return prop == "artist" || prop == "genre" || prop == "mood" || prop == "volume label" || prop == "rating";
}

bool songMatches(const song& s, const QString& prop, const QString& kind, const QString& matchValue)
{
    const QString m = matchValue.toLower();
    if (prop == "offline")
        return s.volumeLabel().toLower() == m;
    if (kind == "artist")
        return s.artist().toLower() == m;
    if (kind == "album")
        return s.album().toLower() == m;
    if (kind == "folder")
        return s.folder().toLower() == m;
    // Only "checked" reaches this line, because copyCombinationExists has already refused every
    // other kind.
    return s.checked(); // "checked"
}

void setDetail(song& s, const QString& prop, const QString& value)
{
    if (prop == "artist")
        s.artist(value);
    else if (prop == "album")
        s.album(value);
    else if (prop == "genre")
        s.genre(value);
    else if (prop == "mood")
        s.mood(value);
    else if (prop == "volume label")
        s.volumeLabel(value);
    else if (prop == "rating") {
        // The text is rounded half to even and clamped to ±1000000 before the int cast. For
        // example, "7.5" gives 8, "6.5" gives 6, and "5e9" gives 1000000.
        const double r = rt::roundHalfEven(rt::val(value));
        s.rating(r > 1e6 ? 1000000 : (r < -1e6 ? -1000000 : static_cast<int>(r)));
    } else if (prop == "offline")
        s.offline(value.left(1).toLower() == "t");
}
}

void updateSongDetails(const QString& idNum)
{
    // A copy in another list hands over only what the user edited in the window (song.updateDetails).
    list().storeDetails(idNum.isEmpty() ? frmSongDetails::get()->shownSongNum() : getSongNumByID(idNum),
                        "libraryMan.updateSongDetails", "in the library");
}

void copyDetailToSongs(const QString& strProperty, const QString& strValue, const QString& strMatchKind,
                       const QString& strMatchValue)
{
    const QString prop = strProperty.toLower();
    const QString kind = strMatchKind.toLower();
    int count = 0;
    songPass pass(Busy::Checking);
    // For a combination that is not supported, the loop is skipped and count stays 0.
    if (copyCombinationExists(prop, kind))
        for (int n = 1; n <= getSongCount(); ++n) {
            song& s = list().at(n);
            if (songMatches(s, prop, kind, strMatchValue)) {
                setDetail(s, prop, strValue);
                ++count;
            }
            if (!pass.next())
                break;
        }
    // Only a change marks the library unsaved, but the list is redrawn and the status reported
    // either way, using the property as the caller spelled it.
    if (count > 0)
        setDirty(true);
    refreshList();
    mainModule::setStatus("Changed " + strProperty + " on " + rt::str(count) + " songs.");
}

void setSongRating(int songNum, int rating)
{
    // Numbers outside 1 to the count are logged and change nothing.
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.setSongRating", "supplied songNum (" + rt::str(songNum) + ") is invalid");
        return;
    }
    songPtr s = songAt(songNum);
    s->rating(rating);
    s->setRatingMeter();
    setDirty(true);
}

void showNeighborLinks(int songNum)
{
    frmSongDetails* f = frmSongDetails::get();
    songPtr s = songAt(songNum);
    auto show = [&](int other, QCheckBox* box, QLabel* label, bool linked) {
        // Without a song of its own, or with a neighbour number outside the library, songAt gives
        // nullptr and the box shows "(none)".
        songPtr o = s ? songAt(other) : nullptr;
        if (!o) {
            box->setEnabled(false);
            box->setChecked(false);
            label->setText("(none)");
        } else if (o->album() != s->album() || o->artist() != s->artist()) {
            box->setEnabled(false);
            box->setChecked(false);
            label->setText("(different album)");
        } else {
            box->setEnabled(true);
            label->setText(o->title());
            box->setChecked(linked);
        }
    };
    // The neighbours are the songs just before and after in the library's own order, not in the
    // order of the view.
    show(songNum - 1, f->chNeighborBefore, f->lblNeighborBefore, s && s->neighborBefore());
    show(songNum + 1, f->chNeighborAfter, f->lblNeighborAfter, s && s->neighborAfter());
    // What the boxes show now is the song's own: the close stores them only when the user changes them.
    f->rememberNeighborLinks();
}



// ---- Guess tools on checkmarked songs

namespace {
void guessChecked(bool all, QString (song::*field)() const, void (song::*guess)())
{
    songPass pass(Busy::Checking);
    for (int n = 1; n <= getSongCount(); ++n) {
        // pass.next() is asked before every song but the first, so the first song is always looked
        // at.
        if (n > 1 && !pass.next())
            break;
        song& s = list().at(n);
        if (!s.checked())
            continue;
        const QString value = (s.*field)();
        // For example, with all false an artist "?Unknown" or "" is guessed again, while "Beatles"
        // is kept.
        if (all || value.isEmpty() || value.startsWith('?'))
            (s.*guess)();
    }
    // The library is marked changed even when no song was guessed.
    setDirty(true);
    listman::refreshList();
}
}

// Each tool pairs a field's getter with its guess method and hands both to guessChecked.
void guessArtistOfChecked(bool all) { guessChecked(all, &song::artist, &song::guessArtistName); }
void guessAlbumOfChecked(bool all) { guessChecked(all, &song::album, &song::guessAlbumName); }
void guessTitleOfChecked(bool all) { guessChecked(all, &song::title, &song::guessSongTitle); }

}
