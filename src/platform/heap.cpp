#include "platform/heap.h"
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define VQ_HEAP_ROOM 1
#endif

namespace heap {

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
// A request the heap serves itself (one below the size given a mapping of its own).
constexpr size_t kProbe = 64 * 1024;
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
    // much when it gives memory back: requests until one fits neither a hole nor the top make
    // it grow.
    mallopt(M_TOP_PAD, static_cast<int>(wanted));
    char* const before = static_cast<char*>(sbrk(0));
    const size_t most = held.fordblks / kProbe + 64;
    std::vector<void*> probes;
    while (probes.size() < most && static_cast<char*>(sbrk(0)) == before) {
        void* const p = std::malloc(kProbe);
        if (!p)
            break;
        probes.push_back(p);
    }
    for (void* p : probes)
        std::free(p);
    char* const end = static_cast<char*>(sbrk(0));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(before) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(end) & ~(kLargePage - 1);
    // Advice only: without large pages the room is as fast as the heap always was.
    if (end > before && to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

Room::~Room()
{
    if (m_made)
        mallopt(M_TOP_PAD, kUsualTopPad);
}

void giveBack()
{
    // The heap gives back only its free top by itself; what a large list held lies below the
    // objects made after it, and stays resident until it is handed back page by page.
    malloc_trim(0);
}
#else
Room::Room(qint64) {}
Room::~Room() {}
void giveBack() {}
#endif

}
