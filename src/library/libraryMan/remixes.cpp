// Remixes (versions of one song) and neighbour links (songs of one album played in order).
#include "library/libraryMan/libraryManState.h"
#include "core/abortHold.h"
#include "core/appLinks.h"
#include "core/frmLog.h"
#include "core/fuzzyForms.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mainwindow/frmMain.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/Application.h"
#include "platform/heap.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include <QScopedValueRollback>
#include <QSet>
#include <algorithm>
#include <functional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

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

namespace {
// Whether song o is a version of the song whose base title is b and artist (in lower case) a:
// equal base titles whatever the artist; by an artist whose name holds a, a title holding b, or
// one held in b that holds something to compare itself.
bool isVersionOf(const QString& b, const QString& a, const song& o)
{
    const QString bi = baseTitle(o);
    const bool artistHolds = toolBox::fuzzyContains(o.artist().toLower(), a);
    return toolBox::fuzzyEquals(bi, b) || (artistHolds && toolBox::fuzzyContains(bi, b)) ||
           (artistHolds && !foldsToNothing(bi) && toolBox::fuzzyContains(b, bi));
}

// What a song's versions are looked for by: nothing when its base title is a numbered part
// ("2 ..." and above) or holds no letter or digit to compare (it would be "contained" in every
// title by its artist).
struct Searched {
    int num = 0;
    QString base;   // baseTitle
    QString artist; // in lower case
    bool searched() const { return rt::val(base) <= 1 && !foldsToNothing(base); }
};

// The versions of many songs at once, found through tables of the library's songs made in one
// pass (isVersionOf on every song for each of them would walk the library once a song). The
// tables give each searched song a few candidates, every song isVersionOf could accept among
// them, and isVersionOf has the last word on each, in library order.
// Lets go of a long vector's items from its end, step called after each (it turns the loop when
// due), the blocks of each few thousand filed as they go (not all at the next large request of
// whichever command comes next); its room goes at the end.
template <class T>
void dropInParts(std::vector<T>& items, const std::function<bool()>& step)
{
    constexpr size_t kFiledEvery = 4096;
    while (!items.empty()) {
        items.pop_back();
        if (items.size() % kFiledEvery == 0)
            heap::sortFreed();
        step();
    }
    std::vector<T>().swap(items);
}

class VersionTables {
public:
    // `step` is called after each song or candidate looked at; false from it stops the work.
    // `titleChars`: the length of the library's titles added up.
    VersionTables(std::vector<Searched> searched, qsizetype titleChars, std::function<bool()> step)
        : m_searched(std::move(searched)), m_titleChars(titleChars), m_step(std::move(step))
    {
    }

    // False when step() stopped it.
    bool make()
    {
        // The forms the searched songs are looked for by.
        std::unordered_map<QString, int> artistOf; // artist in lower case -> its needle
        artistOf.reserve(m_searched.size());
        m_equalKeys.reserve(m_searched.size());
        for (const Searched& q : m_searched) {
            m_equalKeys.emplace(toolBox::fuzzyEqualsKey(q.base, false), std::vector<int>());
            if (artistOf.emplace(q.artist, int(m_artists.size())).second) {
                m_artists.push_back(Artist{toolBox::fuzzyNeedle(q.artist), toolBox::fuzzyNeedleOf(q.artist), {}});
            }
            m_artistOf.push_back(artistOf[q.artist]);
            m_titleNeedles.push_back(toolBox::fuzzyNeedleOf(q.base));
            m_titleHays.push_back(toolBox::fuzzyHaystack(q.base));
            if (!m_step())
                return false;
        }
        // Every song: its base title's equal form looked up, its artist's group, and the forms of
        // its base title the contains compares read, kept side by side in one text.
        // The tables' room is taken at once and its pages made as they are written, a few at a
        // time between the turns of the loop (made at once, those of a million songs' forms
        // would hold the window a while).
        std::unordered_map<QString, int> groupOf; // artist as written -> group
        const int count = getSongCount();
        groupOf.reserve(size_t(count));
        m_groups.reserve(size_t(count));
        m_hay.reserve(size_t(count) + 1);
        m_needle.reserve(size_t(count) + 1);
        m_text.reserve(2 * m_titleChars + 64);
        m_hay.push_back({});
        m_needle.push_back({});
        m_signsAlone.assign(size_t(count) + 1, false);
        for (int n = 1; n <= count; ++n) {
            const song& o = list().at(n);
            const QString bi = baseTitle(o);
            if (const auto e = m_equalKeys.find(toolBox::fuzzyEqualsKey(bi, true)); e != m_equalKeys.end())
                e->second.push_back(n);
            const auto [g, added] = groupOf.emplace(o.artist(), int(m_groups.size()));
            if (added)
                m_groups.push_back(Group{o.artist().toLower(), {}});
            m_groups[size_t(g->second)].songs.push_back(n);
            const toolBox::fuzzyNeedleForm needle = toolBox::fuzzyNeedleOf(bi);
            m_signsAlone[size_t(n)] = needle.signsAlone;
            m_hay.push_back(keep(toolBox::fuzzyHaystack(bi)));
            m_needle.push_back(keep(needle.reduced));
            if (!m_step())
                return false;
        }
        // Each searched artist's groups: those whose name holds it, found by the pieces of each
        // name of the length of some searched artist.
        std::unordered_map<std::u16string_view, std::vector<int>> byReduced; // reduced -> artists
        std::set<qsizetype> lengths;
        for (size_t k = 0; k < m_artists.size(); ++k) {
            Artist& a = m_artists[k];
            if (a.form.signsAlone)
                continue;
            const QString& r = a.form.reduced;
            byReduced[std::u16string_view(reinterpret_cast<const char16_t*>(r.utf16()), size_t(r.size()))]
                .push_back(int(k));
            lengths.insert(r.size());
        }
        for (size_t g = 0; g < m_groups.size(); ++g) {
            const QString& name = m_groups[g].name;
            for (Artist& a : m_artists)
                if (a.form.signsAlone && a.needle.foundIn(name))
                    a.groups.push_back(int(g));
            const QString hay = toolBox::fuzzyHaystack(name);
            if (hay.isEmpty())
                continue;
            const std::u16string_view h(reinterpret_cast<const char16_t*>(hay.utf16()), size_t(hay.size()));
            for (const qsizetype len : lengths) {
                if (len > qsizetype(h.size()))
                    break;
                for (size_t at = 0; at + size_t(len) <= h.size(); ++at) {
                    const auto found = byReduced.find(h.substr(at, size_t(len)));
                    if (found == byReduced.end())
                        continue;
                    for (const int k : found->second) {
                        std::vector<int>& groups = m_artists[size_t(k)].groups;
                        if (groups.empty() || groups.back() != int(g))
                            groups.push_back(int(g));
                    }
                }
            }
            if (!m_step())
                return false;
        }
        return true;
    }

    // The versions of the k-th searched song, in library order; false when step() stopped it
    // (`found` is then not whole).
    bool versions(size_t k, std::vector<int>& found)
    {
        found.clear();
        const Searched& q = m_searched[k];
        const toolBox::fuzzyNeedleForm& title = m_titleNeedles[k];
        const QString& hay = m_titleHays[k];
        std::vector<int> candidates = m_equalKeys[toolBox::fuzzyEqualsKey(q.base, false)];
        for (const int g : m_artists[size_t(m_artistOf[k])].groups) {
            for (const int o : m_groups[size_t(g)].songs) {
                // A title holding this one, or one held in it.
                if (title.signsAlone || view(m_hay[size_t(o)]).contains(title.reduced) ||
                    m_signsAlone[size_t(o)] || QStringView(hay).contains(view(m_needle[size_t(o)])))
                    candidates.push_back(o);
                if (!m_step())
                    return false;
            }
        }
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (const int o : candidates) {
            if (o != q.num && isVersionOf(q.base, q.artist, list().at(o)))
                found.push_back(o);
            if (!m_step())
                return false;
        }
        return true;
    }

    // Lets go of the tables a part at a time, the window answering between: a search of a
    // hundred thousand songs holds as many strings, too many to free in one piece.
    void releaseInParts()
    {
        dropInParts(m_searched, m_step);
        dropInParts(m_titleNeedles, m_step);
        dropInParts(m_titleHays, m_step);
        while (!m_equalKeys.empty()) {
            m_equalKeys.erase(m_equalKeys.begin());
            if (m_equalKeys.size() % 4096 == 0)
                heap::sortFreed();
            m_step();
        }
        dropInParts(m_artists, m_step);
        dropInParts(m_groups, m_step);
    }

private:
    struct Artist {
        toolBox::fuzzyNeedle needle;
        toolBox::fuzzyNeedleForm form;
        std::vector<int> groups; // in the order of m_groups
    };
    struct Group {
        QString name;           // in lower case
        std::vector<int> songs; // in library order
    };
    using Piece = std::pair<qsizetype, qsizetype>; // where in m_text, and how long

    Piece keep(const QString& text)
    {
        const Piece p{m_text.size(), text.size()};
        m_text += text;
        return p;
    }
    QStringView view(Piece p) const { return QStringView(m_text).mid(p.first, p.second); }

    std::vector<Searched> m_searched;
    qsizetype m_titleChars;
    std::function<bool()> m_step;
    std::vector<int> m_artistOf;
    std::vector<toolBox::fuzzyNeedleForm> m_titleNeedles;
    std::vector<QString> m_titleHays;
    std::unordered_map<QString, std::vector<int>> m_equalKeys; // equal form -> songs holding it
    std::vector<Artist> m_artists;
    std::vector<Group> m_groups;
    QString m_text;                   // the songs' forms, side by side
    std::vector<Piece> m_hay;         // by song: its base title as a contained-in text
    std::vector<Piece> m_needle;      // by song: its base title as a looked-for text
    std::vector<bool> m_signsAlone;   // by song: its base title is looked for as signs
};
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
    // The details window's remix grid is drawn once, not after each link (see bulkChange).
    const bulkChange bulk;
    frmMain* f = frmMain::get();
    const int count = getSongCount();
    // The window answers every so often, the count of songs remaining on the status line; the
    // Abort stops the search there.
    songPass pass(Busy::Linking);
    int remaining = count;
    int steps = 0;
    bool aborted = false;
    const auto step = [&] {
        if (++steps % songPass::kLookEvery != 0 || msSinceEvents() < songPass::kTurnMs)
            return true;
        f->lbStatus->setText(QString::number(remaining) + " remaining.  Searching for remixes...");
        if (!pass.turnIfDue())
            return false; // the program ended
        aborted = f->abortRandomSelection;
        return !aborted;
    };
    std::vector<Searched> searched;
    qsizetype titleChars = 0;
    for (int i = 1; i <= count; ++i) {
        const song& s = list().at(i);
        titleChars += s.title().size();
        if (s.checked()) {
            Searched one{i, baseTitle(s), s.artist().toLower()};
            if (one.searched())
                searched.push_back(std::move(one));
        }
        if (!step())
            break;
    }
    VersionTables tables(searched, titleChars, step);
    // A song's versions are linked once all are found: an Abort meanwhile leaves it unlinked,
    // as it leaves the songs after it.
    bool going = !aborted && !Application::programEnded() && tables.make();
    std::vector<int> found;
    for (size_t k = 0; k < searched.size() && going; ++k) {
        remaining = count - searched[k].num;
        going = tables.versions(k, found);
        if (!going)
            break;
        song& s = list().at(searched[k].num);
        for (const int o : found) {
            song& other = list().at(o);
            s.addRemix(other.IDnum());
            other.addRemix(s.IDnum());
        }
    }
    // What a search that ran to its end held goes as the window answers (an Abort meanwhile
    // changes nothing now); a search stopped goes at once, turning the loop no more.
    const bool abortedAtEnd = aborted;
    if (going && !aborted) {
        tables.releaseInParts();
        dropInParts(searched, step);
    }
    if (abortedAtEnd)
        mainModule::setStatus("Stopping the search for remixes.", true);
    else if (going)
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
    const Searched q{songNum, baseTitle(s), s.artist().toLower()};
    if (!q.searched())
        return;
    // The details window's remix grid is drawn once at the end, not after each version found nor
    // as the window answers meanwhile: each draw looks up every remix of the song, and a title a
    // million songs share drew a million rows again at every turn.
    const bulkChange bulk(false);
    songPass pass(Busy::Checking);
    // The song's remixes are looked up in a table kept with its list, not in the list itself once
    // a version (as song.addRemix does): a title thousands of songs share found them in a time
    // that grew with the square of their count.
    QSet<QString> listed;
    for (int r = 1; r <= s.remixes(); ++r)
        listed.insert(s.remix(r));
    const QString ownID = s.IDnum();
    for (int i = 1; i <= count; ++i) {
        if (i > 1 && !pass.next())
            return;
        if (i == songNum)
            continue;
        song& o = list().at(i);
        if (isVersionOf(q.base, q.artist, o)) {
            const QString id = o.IDnum();
            // What song.addRemix does for an ID it does not list yet.
            if (!listed.contains(id)) {
                listed.insert(id);
                s.appendRemixQuietly(id);
                frmLog::get()->tLog("Found a remix for " + s.artist() + " " + s.title());
                appLinks::get().setLibraryDirty(true);
                s.drawRemixGrid();
            }
            o.addRemix(ownID);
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
