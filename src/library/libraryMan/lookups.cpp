// Finding a library song by size and name or by content, and songs that share an ID number.
#include "library/libraryMan/libraryManState.h"
#include "library/sizeLookupStep.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mainwindow/frmMain.h"
#include "platform/binfile.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/heap.h"
#include "platform/textfile.h"
#include <QHash>
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace libraryMan {

// ---- Lookups

namespace {
int g_lastContentHit = 0; // song number of the last content search hit, for the whole run
sizeLookupStep* g_lookupStep = nullptr; // the step whose look-ups go through one table

// The library walked from its first song for the song of that size and name.
QString walkBySizeAndName(double fileSize, const QString& longName, double tolerance)
{
    QString result;
    int matches = 0;
    bool nameMatched = false; // a song of that name was found: later songs of that size never replace it
    for (int i = 1; i <= getSongCount(); ++i) {
        song& s = list().at(i);
        if (std::fabs(s.fileSize() - fileSize) > tolerance)
            continue;
        if (longName.isEmpty() || matches <= 0) {
            result = s.IDnum();
            ++matches;
            if (!longName.isEmpty())
                nameMatched = toolBox::fuzzyEquals(longName, s.longFilename());
        } else if (!nameMatched && toolBox::fuzzyEquals(longName, s.longFilename())) {
            result = s.IDnum();
            nameMatched = true;
        }
    }
    if (longName.isEmpty() && matches > 1)
        result.clear(); // several songs fit the size: none is chosen
    return result;
}
}

// Within a sizeLookupStep, from its table.
QString findSongIDBySizeAndName(double fileSize, const QString& longName, double tolerance)
{
    songsBySize* table = sizeLookupStep::table();
    return table ? table->find(fileSize, longName, tolerance) : walkBySizeAndName(fileSize, longName, tolerance);
}

sizeLookupStep::sizeLookupStep() : m_before(g_lookupStep) { g_lookupStep = this; }

songsBySize* sizeLookupStep::table()
{
    if (!g_lookupStep)
        return nullptr;
    if (!g_lookupStep->m_table)
        g_lookupStep->m_table = std::make_unique<songsBySize>();
    return g_lookupStep->m_table.get();
}

sizeLookupStep::~sizeLookupStep()
{
    m_table.reset();
    g_lookupStep = m_before;
}

void sizeLookupStep::letGo()
{
    if (g_lookupStep)
        g_lookupStep->m_table.reset();
}

// The library's finite sizes, in blocks of song numbers that follow one another (block order is
// library order), each block sorted by size and then by song number: a look-up takes the sizes
// within the tolerance out of every block by halving, so a million songs cost 16 blocks of some
// 32 looks. Sizes that are no finite number fit as the walk's arithmetic has it: those songs are
// looked at one by one.
struct songsBySize::table {
    struct entry {
        double size;
        int n;
    };
    static constexpr size_t kBlock = size_t(1) << 16;
    std::unique_ptr<libraryHold> hold;
    std::vector<entry> entries;
    std::vector<int> odd; // songs whose size is no finite number, in library order
    int count = -1;       // the library's count when made; -1 when not whole
    quint64 fitsMet = 0;

    void make()
    {
        if (!hold)
            hold = std::make_unique<libraryHold>(Busy::Searching);
        count = -1;
        entries.clear();
        odd.clear();
        songPass pass(Busy::Searching);
        entries.reserve(static_cast<size_t>(getSongCount()));
        int n = 1;
        for (; n <= getSongCount(); ++n) {
            const double size = list().at(n).fileSize();
            if (std::isfinite(size))
                entries.push_back({size, n});
            else
                odd.push_back(n);
            if (!pass.next())
                return;
        }
        for (size_t b = 0; b < entries.size(); b += kBlock) {
            std::sort(entries.begin() + static_cast<std::ptrdiff_t>(b),
                      entries.begin() + static_cast<std::ptrdiff_t>(std::min(b + kBlock, entries.size())),
                      [](const entry& x, const entry& y) { return x.size < y.size || (x.size == y.size && x.n < y.n); });
            if (!pass.turnIfDue())
                return;
        }
        count = n - 1;
    }
};

songsBySize::songsBySize() : m_table(std::make_unique<table>()) {}
songsBySize::~songsBySize() = default;

QString songsBySize::find(double fileSize, const QString& longName, double tolerance)
{
    table& t = *m_table;
    if (!std::isfinite(fileSize) || !std::isfinite(tolerance))
        return walkBySizeAndName(fileSize, longName, tolerance);
    if (t.count != getSongCount())
        t.make();
    // Not whole (the program ended), or the library changed while the window answered.
    if (t.count != getSongCount())
        return walkBySizeAndName(fileSize, longName, tolerance);
    // The songs that fit, in library order, as the walk meets them. Without a name only a song
    // that alone fits is taken: the look ends at the second (of a million songs of one size).
    const auto fits = [&](double size) { return !(std::fabs(size - fileSize) > tolerance); };
    const size_t enough = longName.isEmpty() ? 2 : std::numeric_limits<size_t>::max();
    std::vector<int> found;
    const auto take = [&](int n) {
        found.push_back(n);
        ++t.fitsMet;
        return found.size() < enough;
    };
    using entry = table::entry;
    bool more = true;
    for (size_t b = 0; b < t.entries.size() && more; b += table::kBlock) {
        const auto first = t.entries.cbegin() + static_cast<std::ptrdiff_t>(b);
        const auto last = t.entries.cbegin() + static_cast<std::ptrdiff_t>(std::min(b + table::kBlock, t.entries.size()));
        const auto from = std::partition_point(first, last, [&](const entry& e) { return e.size - fileSize < -tolerance; });
        const auto to = std::partition_point(from, last, [&](const entry& e) { return e.size - fileSize <= tolerance; });
        for (auto it = from; it != to && more; ++it)
            if (fits(it->size))
                more = take(it->n);
    }
    for (size_t i = 0; i < t.odd.size() && more; ++i)
        if (fits(list().at(t.odd[i]).fileSize()))
            more = take(t.odd[i]);
    if (!std::is_sorted(found.begin(), found.end()))
        std::sort(found.begin(), found.end());
    // Without a name, only a song that alone fits; with one, the first that fits, unless a later
    // one's name fuzzily equals it.
    if (longName.isEmpty())
        return found.size() == 1 ? list().at(found.front()).IDnum() : QString();
    for (int n : found)
        if (toolBox::fuzzyEquals(longName, list().at(n).longFilename()))
            return list().at(n).IDnum();
    return found.empty() ? QString() : list().at(found.front()).IDnum();
}

quint64 songsBySize::fitsMet() const { return m_table->fitsMet; }

QString findSongIDByContent(const QString& block)
{
    const int count = getSongCount();
    int& last = g_lastContentHit;
    if (last < 1)
        last = 1;
    if (last >= count)
        last = 1;
    if (last - 20 >= 1)
        last -= 20;
    const QByteArray wanted = textfile::toAnsi(block);
    constexpr int kBlock = 2048;
    constexpr int kLastStart = 8000;
    // A block of nothing but zero bytes (the sample of a file that cannot be read, or of one too
    // short to reach it) tells no file from another: the padding of any tag holds it.
    if (std::all_of(wanted.begin(), wanted.end(), [](char c) { return c == '\0'; }))
        return QString();
    frmMain* f = frmMain::get();
    // The songs' folders are listed once for the walk, not once a missing file.
    fs::FolderListings listings;
    // From the start to the last song, then from the first song up to the start: every song is
    // looked at once, so a song before the last hit is found too.
    const int first = last;
    const commandHold held; // the Abort button answers
    for (int k = 0; k < count; ++k) {
        if (f->abortRandomSelection) {
            mainModule::setStatus("Aborting operation", false);
            return QString();
        }
        // The songs passed over (offline, or without a file: each look at a missing file takes
        // a while) let the window answer too, every kTurnMs.
        if (k % 64 == 63 && msSinceEvents() >= songPass::kTurnMs)
            listings.outside(doEvents);
        const int i = (first - 1 + k) % count + 1;
        if (i > getSongCount())
            continue; // the library became shorter while the message loop ran
        song& s = list().at(i);
        if (s.offline())
            continue;
        const QString path = s.fullFilenameWithPath(false);
        if (!toolBox::fileReadable(path))
            continue;
        mainModule::setStatus("Examining " + drives::toShown(path), false);
        listings.outside(doEvents);
        if (wanted.size() != kBlock)
            continue; // a block of another length equals no 2048 bytes of a file
        binfile::FileSource src(path);
        const qint64 length = src.size();
        const QByteArray head = src.read(0, kLastStart - 1 + kBlock);
        for (qint64 p = 1; p <= kLastStart && p + kBlock <= length && p - 1 + kBlock <= head.size(); ++p) {
            if (std::memcmp(head.constData() + p - 1, wanted.constData(), kBlock) == 0) {
                last = i;
                return s.IDnum();
            }
        }
    }
    return QString();
}

void resetContentSearch()
{
    g_lastContentHit = 0;
}

bool songsByID::make(songPass& pass)
{
    const int count = getSongCount();
    m_first.clear();
    {
        // The table's pages are made aside, the window answering meanwhile: the songs' numbers
        // land in it at random from the first on.
        const heap::PagesAside aside;
        m_first.reserve(static_cast<size_t>(count));
    }
    while (heap::pagesBeingMade()) {
        if (!pass.turnIfDue())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_next.assign(static_cast<size_t>(count) + 1, 0);
    m_last.assign(static_cast<size_t>(count) + 1, 0);
    for (int n = 1; n <= count; ++n) {
        const int first = m_first.insert(keyAt(n), n, keyAt);
        if (first != n)
            m_next[static_cast<size_t>(m_last[static_cast<size_t>(first)])] = n;
        m_last[static_cast<size_t>(first)] = n;
        if (!pass.next())
            return false;
    }
    return true;
}

void findDuplicateIDs()
{
    if (refusedWhileBusy())
        return;
    clearFilter(true);
    mainModule::setStatus("Searching for duplicate ID numbers...", true);
    // The window answers as the songs are looked at; meanwhile the user's clicks wait and
    // library commands are refused, so the songs stay as they were counted.
    songPass pass(Busy::Checking);
    const int count = getSongCount();
    // Songs by exact ID number, in song-number order: every pair the full comparison of every
    // song with every other would find, in the same order.
    songsByID byID;
    if (!byID.make(pass))
        return;
    auto describe = [](int n) {
        const song& s = list().at(n);
        return "Song " + QString::number(n) + " artist:" + s.artist() + " album:" + s.album() + " title:" + s.title() +
               " ID:" + s.IDnum();
    };
    qint64 pairs = 0;
    for (int a = 1; a <= count; ++a) {
        byID.forEach(list().at(a).IDnum(), [&](int i) {
            if (i == a)
                return;
            ++pairs;
            mainModule::debugLog(describe(a) + "\r\n" + describe(i), false);
        });
        if (!pass.next())
            return;
        // Nothing the user does meanwhile changes the library; should it change all the same,
        // the numbers counted no longer name its songs.
        if (getSongCount() != count) {
            mainModule::setStatus("The library changed while it was searched for duplicate ID numbers.", true);
            return;
        }
    }
    mainModule::setStatus("Found " + QString::number(pairs) +
                              (pairs != 0 ? " songs with duplicate id numbers, view debug.log file."
                                          : " songs with duplicate id numbers, what a relief!"),
                          true);
}

}
