#include "platform/heap.h"
#include <QFile>
#include <gtest/gtest.h>
#include <chrono>
#include <memory>
#include <sys/mman.h>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include "support/heapAccount.h"
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Whether the memory at an address is in a mapping the system is asked to back with large pages.
bool advisedForLargePages(const void* at)
{
    QFile maps("/proc/self/smaps");
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const auto a = reinterpret_cast<quintptr>(at);
    bool inside = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-'), space = line.indexOf(' ');
        if (dash > 0 && space > dash) {
            bool from = false, to = false;
            const quintptr start = line.left(dash).toULongLong(&from, 16);
            const quintptr end = line.mid(dash + 1, space - dash - 1).toULongLong(&to, 16);
            if (from && to) {
                inside = a >= start && a < end;
                continue;
            }
        }
        if (inside && line.startsWith("VmFlags:"))
            return line.split(' ').contains("hg");
    }
    return false;
}

}

// The small objects of a large load made while a room lives, once they outgrow what the heap
// held free, lie in the room: memory the system is asked to back with large pages (a page
// fault every 2 MB rather than every 4 KB).
TEST(Heap, ObjectsMadeInARoomLieInMemoryForLargePages)
{
    if (!QFile::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "this system has no large pages";
    std::vector<std::unique_ptr<char[]>> objects;
    {
        const heap::Room room(qint64(64) << 20);
        for (int i = 0; i < 40000; ++i) // 40 MB
            objects.emplace_back(new char[1000]());
        EXPECT_TRUE(advisedForLargePages(objects.back().get()));
    }
}

namespace {
// The page faults of this process so far (each a page the system gave it or mapped for it).
long pageFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Resident memory of this process in KB.
qint64 residentKB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}
}

// A room made after a large list was let go of (its pages handed back to the system) leaves that
// free room as it is: the room is made without a page of it made again.
TEST(Heap, ARoomMadeAfterALargeListWasLetGoWritesNoneOfItsFreeRoom)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the room is made in the C library's heap";
#else
    std::unique_ptr<char[]> after; // made after the list: its room lies below it
    {
        std::vector<std::unique_ptr<char[]>> objects;
        const heap::Room room(qint64(128) << 20);
        for (int i = 0; i < 100000; ++i) // 100 MB
            objects.emplace_back(new char[1000]());
        after.reset(new char[1000]());
    }
    heap::giveBack();
    const long faults = pageFaults();
    const qint64 resident = residentKB();
    {
        const heap::Room room(qint64(256) << 20);
    }
    EXPECT_LT(pageFaults() - faults, 100);
    EXPECT_LT(residentKB() - resident, 8 << 10);
#endif
}

// A table of zeros takes memory only where it is written, reads as zeros, and is in memory for
// large pages, aligned to them, once it is large enough.
TEST(Heap, AZeroedTableTakesMemoryWhereItIsWritten)
{
    const qint64 before = residentKB();
    heap::ZeroedArray<quint64> table(size_t(16) << 20); // 128 MB
    ASSERT_EQ(table.size(), size_t(16) << 20);
    EXPECT_LT(residentKB() - before, 16 << 10);
    for (size_t i = 0; i < table.size(); i += 4096)
        EXPECT_EQ(table[i], 0u);
    table[123456] = 7;
    EXPECT_EQ(table[123456], 7u);
    // At a large page's boundary: the system backs only whole, aligned large pages with them.
    EXPECT_EQ(reinterpret_cast<quintptr>(&table[0]) % (quintptr(2) << 20), 0u);
    if (QFile::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        EXPECT_TRUE(advisedForLargePages(&table[0]));
    heap::ZeroedArray<quint64> small(10), moved = std::move(table);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(moved[123456], 7u);
    EXPECT_EQ(small[9], 0u);
}

// A large table made while pages are made aside has every page made by the time
// pagesBeingMade() says so, and still reads as zeros; one made otherwise takes none.
TEST(Heap, ATableMadeWhilePagesAreMadeAsideHasItsPagesOnceTheyAreMade)
{
#ifndef MADV_POPULATE_WRITE
    GTEST_SKIP() << "this system cannot make pages aside";
#else
    const size_t kItems = size_t(4) << 20; // 32 MB
    const qint64 before = residentKB();
    std::unique_ptr<heap::ZeroedArray<quint64>> table;
    {
        const heap::PagesAside aside;
        table = std::make_unique<heap::ZeroedArray<quint64>>(kItems);
    }
    for (int waited = 0; heap::pagesBeingMade() && waited < 60000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(heap::pagesBeingMade());
    EXPECT_GT(residentKB() - before, 30 << 10);
    for (size_t i = 0; i < kItems; i += 4096)
        ASSERT_EQ((*table)[i], 0u);
    const qint64 made = residentKB();
    heap::ZeroedArray<quint64> other(kItems);
    EXPECT_FALSE(heap::pagesBeingMade());
    EXPECT_LT(residentKB() - made, 4 << 10);
#endif
}

// A room whose pages are made ahead has them made a few large pages beyond where the load said it
// got, and no further, by a thread of its own: the load's objects land in pages that are there,
// and keep what was written into them. A room without it makes none.
TEST(Heap, ARoomMakesItsPagesAheadOfTheLoad)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__) || !defined(MADV_POPULATE_WRITE)
    GTEST_SKIP() << "the room is made in the C library's heap by a system that can make pages aside";
#else
    if (!QFile::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "this system has no large pages";
    constexpr quintptr kMB = quintptr(1) << 20;
    const auto at = [](const void* p) { return reinterpret_cast<quintptr>(p); };
    std::vector<std::unique_ptr<char[]>> objects;
    // What the heap holds free is used first: the objects go 60 MB beyond it, into the room.
    const size_t count = (mallinfo2().fordblks + 60 * kMB) / 1000;
    objects.reserve(count);
    {
        heap::Room room(qint64(512) << 20);
        const qint64 before = residentKB();
        room.makePagesAhead();
        for (int waited = 0; heap::pagesBeingMade() && waited < 60000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(heap::pagesBeingMade()) << "the first pages ahead were never made";
        ASSERT_NE(room.madeAheadTo(), nullptr);
        // The first pages ahead: made before anything landed in them, and no more than a few.
        const qint64 first = residentKB() - before;
        EXPECT_GT(first, 8 << 10);
        EXPECT_LT(first, 32 << 10);
        // The objects, each filled, the room told where the load got after each.
        for (size_t i = 0; i < count; ++i) {
            objects.emplace_back(new char[1000]);
            std::fill_n(objects.back().get(), 1000, char(i % 127));
            room.reached(objects.back().get());
        }
        // The furthest object (a later one may fill a hole below an earlier one).
        quintptr last = 0;
        for (const auto& o : objects)
            last = std::max(last, at(o.get()));
        for (int waited = 0; at(room.madeAheadTo()) < last + 12 * kMB && waited < 60000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(at(room.madeAheadTo()), last + 12 * kMB) << "the pages ahead of the load were never made";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_LE(at(room.madeAheadTo()), last + 20 * kMB) << "pages were made far beyond the load";
    }
    for (size_t i = 0; i < count; i += 97)
        ASSERT_EQ(objects[i][999], char(i % 127));
    heap::Room without(qint64(64) << 20);
    without.reached(objects.back().get());
    EXPECT_EQ(without.madeAheadTo(), nullptr);
#endif
}


// Small blocks let go of among others still held (the keys of a table made while a load's objects
// were made) wait to be merged and filed by size at the heap's next large request, whatever
// makes it; sortFreed has that done at once.
TEST(Heap, BlocksLetGoOfAreFiledBySizeOnceSortFreedRuns)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the blocks are counted in the C library's heap";
#else
    constexpr int kHoles = 8000;
    HeapAccount account;
    std::vector<void*> kept, gone;
    kept.reserve(kHoles), gone.reserve(kHoles);
    for (int i = 0; i < kHoles; ++i) {
        gone.push_back(std::malloc(40));
        kept.push_back(std::malloc(200));
    }
    heap::sortFreed(); // what came before is filed
    for (void* p : gone)
        std::free(p);
    EXPECT_GT(account.blocksToFile(), kHoles / 2);
    heap::sortFreed();
    EXPECT_LT(account.blocksToFile(), kHoles / 20);
    for (void* p : kept)
        std::free(p);
#endif
}
