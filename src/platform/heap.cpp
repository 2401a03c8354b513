#include "platform/heap.h"
#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>
#include <system_error>
#include <utility>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define VQ_HEAP_ROOM 1
#endif

namespace heap {

// The pages a room makes ahead of its load: the load says how far it got, a thread makes the
// large pages up to kAheadPages beyond that, one at a time.
struct Room::Ahead {
    std::atomic<quintptr> reached{0};
    std::atomic<bool> stop{false};
    std::atomic<quintptr> madeTo{0};
};

#ifdef VQ_HEAP_ROOM
namespace {
constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
constexpr qint64 kMostRoom = qint64(1) << 30;
// What the C library keeps at the top of its heap when it grows or gives memory back.
constexpr int kUsualTopPad = 128 * 1024;
// Setting any of its sizes stops the C library from moving two of them by itself as large blocks
// come and go: they are set where it would move them for the program's largest buffers (blocks
// of a file read or written, pictures). A block of up to this size is kept in the heap rather
// than mapped (and its pages faulted in) each time one is made...
constexpr int kMapAbove = 4 << 20;
// ... and the heap gives back its top once this much of it is free.
constexpr int kTrimAbove = 2 * kMapAbove;
// How many blocks the C library maps on their own at most, as it has it.
constexpr int kUsualMapsMost = 65536;
}

Room::Room(qint64 bytes)
{
    // What the heap holds free already (its top, and the holes objects left) is used first.
    const struct mallinfo2 held = mallinfo2();
    const qint64 wanted = std::min(bytes, kMostRoom) - static_cast<qint64>(held.fordblks);
    if (wanted < 4 * qint64(kLargePage))
        return;
    m_made = true;
    mallopt(M_MMAP_THRESHOLD, kMapAbove);
    mallopt(M_TRIM_THRESHOLD, kTrimAbove);
    // The heap grows by its top padding beyond a request that does not fit it, and keeps that
    // much when it gives memory back. One request larger than all it holds free fits no hole:
    // its top serves it and grows at once, and keeps the padding when the request is given
    // back. Nothing of the holes is written meanwhile (what a large list let go of may have been
    // handed back to the system, and would be made again page by page). The heap serves a
    // request of that size itself only while it maps none.
    mallopt(M_TOP_PAD, static_cast<int>(wanted));
    char* const before = static_cast<char*>(sbrk(0));
    mallopt(M_MMAP_MAX, 0);
    void* const probe = std::malloc(held.fordblks + held.fsmblks + 64 * 1024);
    mallopt(M_MMAP_MAX, kUsualMapsMost);
    // The request is what makes the heap grow: it is not left out for being unused.
    asm volatile("" : : "r"(probe) : "memory");
    std::free(probe);
    char* const end = static_cast<char*>(sbrk(0));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(before) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(end) & ~(kLargePage - 1);
    // Advice only: without large pages the room is as fast as the heap always was.
    if (end > before && to > from) {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
        m_from = from, m_to = to;
    }
}

Room::~Room()
{
    if (m_ahead) {
        // The thread ends after the page it makes now; what it made beyond the load is the
        // heap's free top, given back with it.
        m_ahead->stop = true;
        m_ahead->reached.fetch_add(1);
        m_ahead->reached.notify_one();
    }
    if (m_made)
        mallopt(M_TOP_PAD, kUsualTopPad);
}
#else
Room::Room(qint64) {}
Room::~Room() {}
#endif

#ifdef VQ_HEAP_ROOM
void giveBack()
{
    // The heap gives back only its free top by itself; what a large list held lies below the
    // objects made after it, and stays resident until it is handed back page by page.
    malloc_trim(0);
}

void sortFreed()
{
    // A request larger than the small blocks: before it is served, the small blocks let go of
    // are merged with their free neighbours, and the blocks waiting to be filed by size are
    // filed (up to 10,000 in one request). A request of an odd size, which no free block fits
    // exactly (that would end the filing early).
    constexpr size_t kOddRequest = 48 * 1024 - 24;
    void* const probe = std::malloc(kOddRequest);
    asm volatile("" : : "r"(probe) : "memory");
    std::free(probe);
}
#else
void giveBack() {}
void sortFreed() {}
#endif

void releasePages(void* at, size_t bytes)
{
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(at) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(at) + bytes) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

namespace {
// Below this a table is a block of the heap like any other.
constexpr size_t kOwnMapping = size_t(256) << 10;
constexpr size_t kLargePageBytes = size_t(2) << 20;
}

namespace {
std::atomic<int> g_beingMade{0};
int g_pagesAside = 0; // PagesAside objects alive

// Runs f on a thread of its own; false when no thread could be had (the pages are then made as
// they are first written, as they always were).
template <class F>
bool runAside(F&& f)
{
    try {
        std::thread(std::forward<F>(f)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// The pages of a large table made while a PagesAside lives are made by a thread of their own.
// Making them changes none of their bytes.
void makePagesAside(void* room, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    if (g_pagesAside == 0)
        return;
    ++g_beingMade;
    const bool aside = runAside([room, bytes] {
        // A large page at a time: while pages are made the process's map of its memory cannot
        // change, and a thread that would change it (one made, a block mapped) waits for them.
        constexpr size_t kStep = size_t(2) << 20;
        char* const at = static_cast<char*>(room);
        for (size_t done = 0; done < bytes; done += kStep) // a room let go of meanwhile is no error
            madvise(at + done, std::min(kStep, bytes - done), MADV_POPULATE_WRITE);
        --g_beingMade;
    });
    if (!aside)
        --g_beingMade;
#else
    (void)room, (void)bytes;
#endif
}
}

namespace {
constexpr quintptr kAheadPages = 8;
constexpr quintptr kLargePageSize = quintptr(2) << 20;
}

void Room::makePagesAhead()
{
#if defined(VQ_HEAP_ROOM) && defined(MADV_POPULATE_WRITE)
    if (m_ahead || m_to <= m_from)
        return;
    m_ahead = std::make_shared<Ahead>();
    m_ahead->reached = m_from;
    // The first pages ahead are made before the load's first objects land in them.
    ++g_beingMade;
    const bool aside = runAside([ahead = m_ahead, from = m_from, to = m_to] {
        quintptr made = from;
        bool first = true;
        while (!ahead->stop.load()) {
            const quintptr at = ahead->reached.load();
            const quintptr page = std::max(at, from) & ~(kLargePageSize - 1);
            const quintptr goal = std::min(to, page + kAheadPages * kLargePageSize);
            // Pages the load reached first are its own already.
            made = std::max(made, std::min(goal, page));
            while (made < goal && !ahead->stop.load()) {
                madvise(reinterpret_cast<void*>(made), kLargePageSize, MADV_POPULATE_WRITE);
                made += kLargePageSize;
                ahead->madeTo = made;
            }
            if (first) {
                first = false;
                --g_beingMade;
            }
            if (made >= to)
                break;
            ahead->reached.wait(at);
        }
        if (first)
            --g_beingMade;
    });
    if (!aside) {
        --g_beingMade;
        m_ahead.reset();
    }
#endif
}

void Room::reached(const void* at)
{
    if (!m_ahead)
        return;
    // The thread is woken once for each large page the load enters.
    const quintptr page = reinterpret_cast<quintptr>(at) & ~(kLargePageSize - 1);
    if (page > m_ahead->reached.load(std::memory_order_relaxed)) {
        m_ahead->reached.store(page);
        m_ahead->reached.notify_one();
    }
}

const void* Room::madeAheadTo() const
{
    return m_ahead ? reinterpret_cast<const void*>(m_ahead->madeTo.load()) : nullptr;
}

PagesAside::PagesAside() { ++g_pagesAside; }
PagesAside::~PagesAside() { --g_pagesAside; }

bool pagesBeingMade()
{
    return g_beingMade.load() > 0;
}

void* zeroedRoom(size_t bytes)
{
    if (bytes < kOwnMapping) {
        void* room = std::calloc(1, bytes);
        if (!room)
            throw std::bad_alloc();
        return room;
    }
    // A mapping of its own reads as zeros and takes memory only where it is written. One of
    // large pages begins at a large page's boundary (the system backs only whole, aligned large
    // pages with them): it is mapped a large page longer, and what lies before the boundary and
    // after the room is given back at once.
    const bool large = bytes >= kLargePageBytes;
    const size_t mapped = large ? bytes + kLargePageBytes : bytes;
    void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        throw std::bad_alloc();
    if (!large)
        return map;
    const uintptr_t at = reinterpret_cast<uintptr_t>(map);
    const uintptr_t room = (at + kLargePageBytes - 1) & ~uintptr_t(kLargePageBytes - 1);
    if (room > at)
        munmap(map, room - at);
    const uintptr_t end = at + mapped, roomEnd = room + bytes;
    if (end > roomEnd)
        munmap(reinterpret_cast<void*>(roomEnd), end - roomEnd);
    madvise(reinterpret_cast<void*>(room), bytes, MADV_HUGEPAGE); // advice only
    makePagesAside(reinterpret_cast<void*>(room), bytes);
    return reinterpret_cast<void*>(room);
}

void freeZeroedRoom(void* room, size_t bytes)
{
    if (bytes < kOwnMapping)
        std::free(room);
    else
        munmap(room, bytes);
}

}
