// Remixes (versions of one song) and neighbour links (songs of one album played in order).
#include "library/libraryMan/libraryManState.h"
#include "core/abortHold.h"
#include "core/appLinks.h"
#include "core/frmLog.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mainwindow/frmMain.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include <QScopedValueRollback>
#include <QSet>

namespace libraryMan {

// ---- Remixes and links

void verifyAllRemixes()
{
    mainModule::debugLog("Verifying song remixes...", false);
    songPass pass(Busy::Checking);
    for (int n = 1; n <= getSongCount(); ++n) {
        list().at(n).verifyRemixes();
        if (!pass.next())
            return;
    }
    mainModule::debugLog(" --> done", false);
}

namespace {
// The title in lower case, without a bracketed remark that follows its first character.
QString baseTitle(const song& s)
{
    const QString t = s.title().toLower();
    const qsizetype bracket = t.indexOf('(');
    return bracket >= 1 ? t.left(bracket) : t;
}

// True when the fuzzy compare finds nothing in the text to compare (it never equals itself).
bool foldsToNothing(const QString& text)
{
    return !toolBox::fuzzyEquals(text, text);
}

// Equal artists and equal albums, each compared in lower case.
bool sameArtistAndAlbum(const song& a, const song& b)
{
    return a.artist().toLower() == b.artist().toLower() && a.album().toLower() == b.album().toLower();
}
}

void setCheckedAsRemixes()
{
    if (refusedWhileBusy() || abortHold::refused())
        return;
    if (dialogs::msgBox("Are you sure that all of the checkmarked songs are different versions of the same song?",
                        dialogs::vbYesNo | dialogs::vbQuestion) != dialogs::vbYes)
        return;
    // The checkmarked songs as they stand now, in library order, each with the IDs it already
    // lists: the run links by these, whatever the window does meanwhile. They are found in a
    // pass that lets the window answer, library commands refused meanwhile.
    struct Member {
        songPtr s;
        QString id;
        QSet<QString> listed;
    };
    std::vector<Member> checked;
    {
        songPass pass(Busy::Linking);
        for (int n = 1; n <= getSongCount(); ++n) {
            songPtr s = list().ptr(n);
            if (s->checked()) {
                Member m{s, s->IDnum(), {}};
                for (int r = 1; r <= s->remixes(); ++r)
                    m.listed.insert(s->remix(r));
                checked.push_back(std::move(m));
            }
            if (!pass.next())
                return; // the program ended: nothing is linked
        }
    }
    if (checked.size() < 2) {
        mainModule::setStatus("Done setting remixes.", true);
        return;
    }

    // Song k is linked with every checkmarked song before it, in both directions, so that the
    // links made when an Abort comes are all there are from either side; each song's new
    // entries still follow the library order.
    const abortHold abort("Abort!  Setting song remixes.",
                          "Remixes are still being set. Abort that first, or try again when that has finished.");
    if (!abort.taken())
        return; // a fill or another tool took the Abort while the question was open
    const QScopedValueRollback<Busy> linking(g_busy, Busy::Linking); // put back at the end
    const commandHold held; // the Abort button answers
    frmMain* f = frmMain::get();
    std::vector<bool> touched(checked.size(), false);
    qint64 links = 0;
    auto link = [&](size_t to, size_t from) {
        Member& m = checked[to];
        if (m.listed.contains(checked[from].id))
            return;
        m.listed.insert(checked[from].id);
        m.s->appendRemixQuietly(checked[from].id);
        touched[to] = true;
        if (links++ == 0)
            setDirty(true); // once: the mark draws the button's caption
    };
    bool aborted = false;
    const size_t total = checked.size();
    for (size_t k = 1; k < total; ++k) {
        for (size_t j = 0; j < k; ++j) {
            link(j, k);
            link(k, j);
        }
        f->lbStatus->setText(QString::number(total - 1 - k) + " remaining.  Setting remixes...");
        doEvents();
        if (appLinks::get().programEnding()) // the exit was confirmed: what is linked stays
            return;
        if (f->abortRandomSelection && k + 1 < total) {
            aborted = true;
            break;
        }
    }
    for (size_t i = 0; i < total; ++i)
        if (touched[i])
            checked[i].s->drawRemixGrid();
    if (links > 0)
        frmLog::get()->tLog("Set " + QString::number(links) + " remix links between " + QString::number(total) +
                            " checkmarked songs.");
    mainModule::setStatus(aborted ? "Stopping setting remixes." : "Done setting remixes.", true);
}

void autoFindAllRemixes()
{
    const QString q = QStringList{"This tool isn't perfect!",
                                  "I will perform some guesses and try to determine by artist & title which songs are "
                                  "different versions of each other.",
                                  "For best results you should do this manually.",
                                  "Please see the help document section of remixes", "", "Continue?"}
                          .join("\r\n");
    if (abortHold::refused() || dialogs::msgBox(q, dialogs::vbYesNo | dialogs::vbQuestion) != dialogs::vbYes)
        return;
    const abortHold abort("Abort!  Finding song remixes.",
                          "Remixes are still being searched for. Abort that first, or try again when the search has "
                          "finished.");
    if (!abort.taken())
        return; // a fill or another tool took the Abort while the question was open
    mainModule::setStatus("Searching for remixes...", true);
    const libraryHold held(Busy::Linking); // the Abort button answers
    frmMain* f = frmMain::get();
    const int count = getSongCount();
    bool aborted = false;
    for (int i = 1; i <= count; ++i) {
        if (i <= getSongCount() && list().at(i).checked())
            autoFindRemixes(i);
        f->lbStatus->setText(QString::number(count - i) + " remaining.  Searching for remixes...");
        doEvents();
        if (f->abortRandomSelection) {
            mainModule::setStatus("Stopping the search for remixes.", true);
            aborted = true;
            break;
        }
    }
    if (!aborted)
        mainModule::setStatus("Done finding remixes", true);
}

void autoFindRemixes(int songNum)
{
    const int count = getSongCount();
    if (songNum < 1 || songNum > count) {
        mainModule::logError("libraryMan.autoFindRemixes", "songNum(" + rt::str(songNum) + ") is out of range.");
        return;
    }
    song& s = list().at(songNum);
    const QString b = baseTitle(s);
    const QString a = s.artist().toLower();
    if (rt::val(b) > 1)
        return; // "2 ..." and above: numbered parts, not versions
    // A title with no letter or digit to compare (empty, blanks, signs alone) tells nothing
    // about versions: it would be "contained" in every title by its artist.
    if (foldsToNothing(b))
        return;
    songPass pass(Busy::Checking);
    for (int i = 1; i <= count; ++i) {
        if (i > 1 && !pass.next())
            return;
        if (i == songNum)
            continue;
        song& o = list().at(i);
        const QString bi = baseTitle(o);
        const bool artistHolds = toolBox::fuzzyContains(o.artist().toLower(), a);
        // The other title, too, must hold something to be contained in this one (equal or
        // containing this one, it does).
        if (toolBox::fuzzyEquals(bi, b) || (artistHolds && toolBox::fuzzyContains(bi, b)) ||
            (artistHolds && !foldsToNothing(bi) && toolBox::fuzzyContains(b, bi))) {
            s.addRemix(o.IDnum());
            o.addRemix(s.IDnum());
        }
    }
}

void removeSongRemix(int songNum, const QString& remixID)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.removeSongRemix", "songNum(" + rt::str(songNum) + ") is out of range.");
        return;
    }
    const int k = getSongNumByID(remixID);
    song& s = list().at(songNum);
    const QString ownID = s.IDnum();
    bool removed = s.isRemix(remixID);
    s.removeRemix(remixID);
    if (k > 0 && k <= getSongCount()) {
        song& other = list().at(k);
        removed = removed || other.isRemix(ownID);
        other.removeRemix(ownID);
    }
    if (removed)
        setDirty(true);
}

void verifyNeighborLinks()
{
    // A library of half a million songs takes a while: the window answers meanwhile.
    songPass pass(Busy::Checking);
    for (int n = 1; n <= getSongCount(); ++n) {
        const int count = getSongCount();
        song& s = list().at(n);
        song* before = n - 1 >= 1 ? &list().at(n - 1) : nullptr;
        song* after = n + 1 <= count ? &list().at(n + 1) : nullptr;
        if (s.neighborBefore()) {
            if (before && sameArtistAndAlbum(*before, s))
                before->neighborAfter(true);
            else
                s.neighborBefore(false);
        } else if (before) {
            before->neighborAfter(false);
        }
        if (s.neighborAfter()) {
            if (after && sameArtistAndAlbum(*after, s))
                after->neighborBefore(true);
            else
                s.neighborAfter(false);
        } else if (after) {
            after->neighborBefore(false);
        }
        if (!pass.next())
            return;
    }
}

void setNeighborLink(const QString& idNum, const QString& strBeforeAfter, bool onOff)
{
    const QString where = "libraryMan.setNeighborLink";
    const int n = getSongNumByID(idNum);
    if (n < 1 || n > getSongCount()) {
        mainModule::logError(where, "couldn't find the song number matching the ID number in the library.");
        return;
    }
    const QString side = strBeforeAfter.left(1).toLower();
    if (side != "b" && side != "a") {
        mainModule::logError(where, "function called with an invalid argument.  strBeforeAfter needs to be 'b' or 'a' "
                                    "or at least start with 'b' or 'a'");
        return;
    }
    const int other = side == "b" ? n - 1 : n + 1;
    if (other < 1 || other > getSongCount()) {
        mainModule::logError(where, "the song i tried to link to doesn't exist in the library");
        return;
    }
    song& s = list().at(n);
    song& o = list().at(other);
    if (o.artist().toLower() != s.artist().toLower()) {
        mainModule::logError(where, "the song i tried to link to isn't by the same artist");
        return;
    }
    if (o.album().toLower() != s.album().toLower()) {
        mainModule::logError(where, "the song i tried to link to isn't part of the same album");
        return;
    }
    if (side == "b") {
        s.neighborBefore(onOff);
        o.neighborAfter(onOff);
    } else {
        s.neighborAfter(onOff);
        o.neighborBefore(onOff);
    }
}

void addSongChain(const QString& idNum, int listMode)
{
    const int count = getSongCount();
    const int n = getSongNumByID(idNum);
    if (n < 1 || n > count) {
        mainModule::logError("libraryMan.addSongChain", "couldn't find a song matching the id number specified.");
        return;
    }
    const song& start = list().at(n);
    auto inChain = [&start](int i) { return sameArtistAndAlbum(list().at(i), start); };
    const libraryHold held(Busy::Checking);
    int first = n;
    while (first > 1 && list().at(first).neighborBefore() && inChain(first - 1) && inChain(first))
        --first;
    int last = n;
    while (last < count && list().at(last).neighborAfter() && inChain(last + 1) && inChain(last))
        ++last;
    for (int i = first; i <= last; ++i) {
        songPtr s = list().ptr(i);
        switch (listMode) {
        case 1:
            mp3man::addSong(*s, QString(), false);
            break;
        case 2:
            mixDiscMan::addSong(*s, QString(), false);
            break;
        case 3:
            playlistMan::addSong(*s, QString(), false);
            break;
        default:
            break;
        }
        addToCurrentMix(s->IDnum());
        doEvents();
    }
}

}
