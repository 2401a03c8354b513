// ID numbers: songs told apart by them, entries of other lists matched to the library's songs, lookups by number.
#include "library/libraryMan/libraryManState.h"
#include "core/heldID.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "lists/keyChains.h"
#include "library/trashMan.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/drives.h"
#include "platform/runtime.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include "players/clsMP3DeviceType.h"
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace libraryMan {

namespace {
QString bareFolder(const QString& folder)
{
    return folder.endsWith('\\') ? folder.chopped(1) : folder;
}
}

namespace detail {
bool sameFile(const song& a, const song& b)
{
    return libraryMan::sameFile(a, b.folder(), b.longFilename());
}
}

namespace {
// Whether a list's entry is one of the song s: an entry of its file, or a copy of it on a player.
bool entryOfSong(const song& entry, const song& s)
{
    return sameFile(entry, s) || (entry.listNum() == 1 && namesCopyOf(s, entry.longFilename()));
}

// Whether what holds the ID number id besides the library (an entry of the MP3 Player, Mix Disc or
// Playlist list, or of the trash) is the song s itself: entries of its file, its copies on a
// player, its own trashed self, kept from when the library was open before. A number that
// anything else holds (another song's entry, a feed item) is not s's.
bool heldOnlyBy(const QString& id, const song& s)
{
    bool own = false;
    const auto look = [&own, &s](const songPtr& entry) {
        if (!entry)
            return true;
        if (!entryOfSong(*entry, s))
            return false;
        own = true;
        return true;
    };
    if (const int n = playlistMan::getSongNumByID(id); n > 0 && !look(playlistMan::getSongReference(n)))
        return false;
    if (const double n = mp3man::getSongNumByID(id); n > 0 && !look(mp3man::getSongReference(n)))
        return false;
    if (const double n = mixDiscMan::getSongNumByID(id); n > 0 && !look(mixDiscMan::getSongReference(n)))
        return false;
    for (int n = 1; n <= trashMan::getCount(); ++n) {
        const songPtr entry = trashMan::entry(n);
        if (entry->IDnum() == id && !look(entry))
            return false;
    }
    return own;
}
}

namespace detail {
// Of the songs `candidates`, those whose ID number a song before them holds, as a library written
// by an earlier version can have them: each takes a number of its own, and the log says so. The
// number is made from the file's record (its old number, its file, and how many records of that
// file had that number before it), so the same file gives the same numbers at every open and the
// lists saved meanwhile find their songs again; no other song of the library holds it, nor
// anything else but the song's own entries and copies. A record the file did not hold whole
// (`damaged`) never keeps a number that a whole record has: the whole ones are dealt with first,
// and a damaged record that came first with the number is told apart in its place, so a whole
// record has the same number whatever damage its neighbours took. A CD track keeps its number:
// it is its track's identity on the disc. The ID index is kept as the numbers change, not made
// anew. Returns how many took a new number.
int tellApartSharedIDs(const std::vector<int>& candidates, const std::vector<int>& damaged)
{
    if (candidates.empty())
        return 0;
    const mainModule::debugLogBatch logBatch;
    // A library whose songs all share a few numbers has as many songs to tell apart: the window
    // answers as they are (an end of the program leaves the rest sharing, to be told apart at the
    // next open), and the log names the first few of each kind and counts the others.
    songPass pass(Busy::Loading);
    constexpr int kNamed = 5;
    int cdTracks = 0;
    const auto isDamaged = [&damaged](int n) { return std::binary_search(damaged.begin(), damaged.end(), n); };
    std::vector<int> order;
    order.reserve(candidates.size());
    for (const int n : candidates)
        if (!isDamaged(n))
            order.push_back(n);
    const size_t wholeCount = order.size();
    for (const int n : candidates)
        if (isDamaged(n))
            order.push_back(n);
    // The candidates that kept their numbers (another case of an earlier song's number), by number.
    QHash<QString, int> kept;
    // Damaged records that held a number first and gave it up to a whole record.
    QSet<int> displaced;
    // How many records of a number and a file were told apart so far, by a hash of the two: a
    // table of a million texts was made anew at each doubling and let go of in one piece, each
    // stretch holding the window for a tenth of a second or more.
    QHash<quint64, int> seen;
    seen.reserve(static_cast<qsizetype>(order.size()));
    int told = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const int n = order[i];
        song& s = list().at(n);
        const QString old = s.IDnum();
        const int first = list().numByID(old);
        const int holder = first > 0 && first != n && !displaced.contains(first) && list().at(first).IDnum() == old
                               ? first
                               : kept.value(old);
        if (holder == 0) {
            kept.insert(old, n);
            continue;
        }
        if (i < wholeCount && isDamaged(holder)) {
            displaced.insert(holder);
            kept.insert(old, n);
            order.push_back(holder);
            continue;
        }
        // The title names the song; a damaged record's title of megabytes is not written out whole.
        const QString named =
            "libraryMan.openLibrary() : song " + QString::number(n) + " [" + s.title().left(260) + "]";
        const QString holding = "the ID number " + old + " of song " + QString::number(holder);
        if (s.getFileType().toLower() == u"cda") {
            if (++cdTracks <= kNamed)
                mainModule::debugLog(named + " is the CD track of song " + QString::number(holder) + ", both keep " +
                                         old,
                                     true);
            if (!pass.next())
                break;
            continue;
        }
        const QString file = fileLookupKey(s.folder(), s.longFilename());
        const QString pair = old + '\n' + file;
        const QString seed = pair + '\n' + QString::number(seen[keyChains::feed(pair)]++);
        s.IDnum(toolBox::makeDerivedID(seed, [&s](const QString& id) {
            if (list().numByID(id) > 0)
                return true;
            return heldID::holders(id) > 0 && !heldOnlyBy(id, s);
        }));
        g_toldApart[old] << s.IDnum();
        if (++told <= kNamed)
            mainModule::debugLog(named + " had " + holding + ", it now has the ID number " + s.IDnum(), true);
        if (!pass.next())
            break;
    }
    if (told > kNamed)
        mainModule::debugLog("libraryMan.openLibrary() : " + QString::number(told - kNamed) +
                                 " more songs had the ID number of a song before them, each now has an ID number "
                                 "of its own",
                             true);
    if (cdTracks > kNamed)
        mainModule::debugLog("libraryMan.openLibrary() : " + QString::number(cdTracks - kNamed) +
                                 " more CD tracks have the ID number of the CD track of a song before them, both keep it",
                             true);
    return told;
}
}

bool sameFile(const song& s, const QString& folder, const QString& longName)
{
    return s.longFilename().compare(longName, Qt::CaseInsensitive) == 0 &&
           bareFolder(s.folder()).compare(bareFolder(folder), Qt::CaseInsensitive) == 0;
}

QString fileLookupKey(const QString& folder, const QString& longName)
{
    return (bareFolder(folder) + '\\' + longName).toLower();
}

std::vector<songPtr> songsListedAs(const QString& id)
{
    std::vector<songPtr> out;
    const auto add = [&out](const QString& number) {
        const songPtr s = list().ptr(list().numByID(number));
        if (s && s->IDnum() == number)
            out.push_back(s);
    };
    add(id);
    for (const QString& number : g_toldApart.value(id))
        add(number);
    return out;
}

bool namesCopyOf(const song& s, const QString& name)
{
    const QString copyName = s.copyFilename(); // the device-safe long name when none was given
    const auto digit = [&name](int i) { return name.at(i) >= u'0' && name.at(i) <= u'9'; };
    const bool numbered = name.size() > 5 && digit(0) && digit(1) && digit(2) && digit(3) && name.at(4) == u'-';
    // The name as it is, or behind the "0001-" of the copy naming.
    const auto namedAs = [&name, numbered](const QString& wanted) {
        return !wanted.isEmpty() && (name.compare(wanted, Qt::CaseInsensitive) == 0 ||
                                     (numbered && QStringView(name).mid(5).compare(wanted, Qt::CaseInsensitive) == 0));
    };
    if (namedAs(s.longFilename()) || namedAs(copyName))
        return true;
    // The name a player's naming structure gives the song (from its title, artist and album).
    for (int d = 1; d <= mp3man::deviceCount(); ++d) {
        const clsMP3DeviceType& type = mp3man::getDeviceTypeObject(d);
        if (type.name().isEmpty())
            continue;
        const int method = type.fileNamingMethod();
        if (method == 4 && type.customNaming().contains(u"%nm", Qt::CaseInsensitive)) {
            // The structure's number is the copy's place on the list then: any number stands for it.
            const QChar mark(char16_t(0xE000));
            QStringList parts = s.structuredCopyName(method, type.customNaming(), QString(mark)).split(mark);
            for (QString& part : parts)
                part = QRegularExpression::escape(part);
            const QRegularExpression pattern("\\A(?:" + parts.join("[0-9]+") + ")\\z",
                                             QRegularExpression::CaseInsensitiveOption);
            if (pattern.match(name).hasMatch())
                return true;
        } else if (namedAs(s.structuredCopyName(method, type.customNaming(), QString()))) {
            return true;
        }
    }
    return false;
}

void songsByFile::make()
{
    m_made = true;
    m_first.reserve(getSongCount());
    for (int n = 1; n <= getSongCount(); ++n) {
        const songPtr s = list().ptr(n);
        const QString key = fileLookupKey(s->folder(), s->longFilename());
        const auto it = m_first.constFind(key);
        if (it == m_first.cend())
            m_first.insert(key, s);
        else
            m_several.insert(key);
    }
}

songPtr songsByFile::found(const songPtr& s, const QString& folder, const QString& longName) const
{
    // The library may have changed meanwhile: the song must still be in it, with that file.
    if (!s || !sameFile(*s, folder, longName) || !songIDExists(s->IDnum()))
        return nullptr;
    return s;
}

songPtr songsByFile::first(const QString& folder, const QString& longName)
{
    if (!m_made)
        make();
    return found(m_first.value(fileLookupKey(folder, longName)), folder, longName);
}

songPtr songsByFile::only(const QString& folder, const QString& longName)
{
    if (!m_made)
        make();
    const QString key = fileLookupKey(folder, longName);
    return m_several.contains(key) ? nullptr : found(m_first.value(key), folder, longName);
}

songPtr songOfEntry(const QString& id, const QString& folder, const QString& longName, songsByFile& files, bool copy)
{
    const std::vector<songPtr> songs = id.isEmpty() ? std::vector<songPtr>{} : songsListedAs(id);
    if (songs.empty())
        return folder.isEmpty() || id.isEmpty() ? nullptr : files.only(folder, longName);
    for (const songPtr& s : songs)
        if (sameFile(*s, folder, longName))
            return s;
    if (copy)
        for (const songPtr& s : songs)
            if (namesCopyOf(*s, longName))
                return s;
    if (folder.isEmpty()) // an address, or a line naming no file here
        return songs.front();
    if (const songPtr own = files.first(folder, longName))
        return own;
    return songs.front();
}

int relinkListEntries()
{
    if (getSongCount() == 0)
        return 0;
    songsByFile files;
    int changed = 0;
    // The entries of long lists are relinked as the window answers (the user's commands wait).
    songPass pass(Busy::Loading);
    bool going = true;
    const auto relink = [&files, &changed, &pass, &going](const std::function<int()>& count,
                                                          const std::function<songPtr(int)>& entry, bool copies) {
        for (int n = 1; going && n <= count(); ++n) {
            going = pass.next();
            const songPtr e = entry(n);
            if (!e || !e->playlistLine().isEmpty() || e->getFileType().toLower() == u"cda")
                continue;
            const songPtr lib = songOfEntry(e->IDnum(), e->folder(), e->longFilename(), files, copies);
            if (!lib || lib->IDnum() == e->IDnum() || rt::val(lib->IDnum()) <= 0)
                continue;
            mainModule::debugLog("libraryMan.openLibrary() : the entry [" +
                                     drives::toShown(e->fullFilenameWithPath(false).left(260)) + "] of the " +
                                     (e->listNum() == 1   ? QString("mp3 player")
                                      : e->listNum() == 2 ? QString("mix disc")
                                                          : QString("playlist")) +
                                     " had the ID number " + e->IDnum() + ", it is the library song [" +
                                     lib->title().left(260) + "] of the ID number " + lib->IDnum(),
                                 false);
            e->cloneSelf(*lib, 1);
            ++changed;
        }
    };
    relink([] { return playlistMan::getSongCount(); }, [](int n) { return playlistMan::getSongReference(n); }, false);
    relink([] { return static_cast<int>(mp3man::getSongCount()); }, [](int n) { return mp3man::getSongReference(n); },
           true);
    relink([] { return static_cast<int>(mixDiscMan::getSongCount()); },
           [](int n) { return mixDiscMan::getSongReference(n); }, false);
    return changed;
}

bool restoreSongObject(song& s) { return list().restoreOne(s, "library"); }

std::unique_ptr<restoreRun> beginRestore() { return list().beginRestore("library"); }

int getSongNumByID(const QString& id)
{
    return list().numByID(id);
}

songPtr getSongReference(const QString& id)
{
    if (songPtr s = list().ptr(getSongNumByID(id)))
        return s;
    mainModule::debugLog("Error in libraryman.getSongReference() : I couldn't find a song matching the ID number specified", true);
    auto blank = std::make_shared<song>();
    blank->IDnum("-1");
    return blank;
}

bool pointAtLibraryFile(song& s)
{
    const songPtr own = s.IDnum().isEmpty() ? nullptr : list().ptr(getSongNumByID(s.IDnum()));
    if (!own)
        return false;
    s.folder(own->folder());
    s.longFilename(own->longFilename());
    s.shortFilename(own->storedShortFilename());
    return true;
}

bool songIDExists(const QString& id)
{
    return list().holdsID(id);
}

int idIndexBuilds()
{
    return list().indexBuilds();
}

bool idIndexUpToDate() { return list().indexUpToDate(); }

void songIDChanged(const song* s, const QString& oldID)
{
    list().idChanged(s, oldID);
}

}
