// Finding a library song by size and name or by content, and songs that share an ID number.
#include "library/libraryMan/libraryManState.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mainwindow/frmMain.h"
#include "platform/binfile.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/heap.h"
#include "platform/textfile.h"
#include <QHash>
#include <cmath>
#include <chrono>
#include <cstring>
#include <thread>

namespace libraryMan {

// ---- Lookups

namespace {
int g_lastContentHit = 0; // song number of the last content search hit, for the whole run
}

QString findSongIDBySizeAndName(double fileSize, const QString& longName, double tolerance)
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
    frmMain* f = frmMain::get();
    // From the start to the last song, then from the first song up to the start: every song is
    // looked at once, so a song before the last hit is found too.
    const int first = last;
    const commandHold held; // the Abort button answers
    for (int k = 0; k < count; ++k) {
        if (f->abortRandomSelection) {
            mainModule::setStatus("Aborting operation", false);
            return QString();
        }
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
        doEvents();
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
