#pragma once
#include <QtGlobal>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

// The program's heap, as a large load asks for it and as a list let go of gives it back.
namespace heap {

// Room in the heap for a large load of small objects (the songs of a library of 100,000 songs
// take some 35 MB), made before the load: what the heap holds free already is used first, and
// it grows by the rest at once; where the system offers large pages that new room is backed by
// them, so that filling it costs the system one page fault every 2 MB rather than one every
// 4 KB. What the load leaves untouched is never taken from the system (pages are given when
// first written), and once the room is gone the heap gives back its unused top. Less new room
// than a few large pages is not made. Making one fixes the heap's sizes that the C library
// otherwise moves by itself (blocks of up to 4 MB are kept in the heap, not mapped each time).
class Room {
public:
    explicit Room(qint64 bytes);
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    // From now on the room's pages are made by a thread of their own up to 16 MB ahead of the
    // load (of where reached() last said it got), rather than as the load first writes them:
    // where the system must first put other memory in order to find a large page, that wait
    // falls on the thread, not on the load. The first of them count as pages being made
    // (pagesBeingMade) until they are. Making them changes none of their bytes; without large
    // pages or room made it does nothing.
    void makePagesAhead();
    // The load has made its objects up to `at` (the last it made).
    void reached(const void* at);
    // Where the pages made ahead end so far; nullptr when none are made ahead.
    const void* madeAheadTo() const;

private:
    struct Ahead;
    bool m_made = false;
    quintptr m_from = 0, m_to = 0; // the room's large pages
    std::shared_ptr<Ahead> m_ahead;
};

// Hands back to the system the pages of the heap that hold nothing, wherever they lie (not only
// at its top): what a large list held, once it is let go of, leaves the process.
void giveBack();

// Has the C library put in order now the blocks let go of since it last did (merged with their
// free neighbours and filed by size, some thousands of them at most), as it otherwise does at
// the next large request, whichever command makes it. A large table let go of a piece at a time,
// each piece followed by this while the window answers, leaves none of that work for later.
void sortFreed();

// Hands the system back the whole pages of memory the program holds from `at` on for `bytes`
// bytes, which then read as zero bytes: a large buffer about to be let go of is handed back a
// part at a time (let go of whole, a buffer of some hundred megabytes holds the caller while the
// system takes back all of its pages).
void releasePages(void* at, size_t bytes);

// Room for a large table of zero bytes (a hash table's slots), taken from the system as it is
// first written, where the system offers them in large pages: a table made for a large load
// costs nothing until it fills (its pages are made while the load runs, not all at once before
// it), and its room goes back to the system as soon as it is let go of.
void* zeroedRoom(size_t bytes);
// While one lives, the pages of each large table made (zeroedRoom) are made at once by a thread
// of their own, rather than as the table is first written: for a table about to be filled at
// random, whose every page the first few thousand items write, where the system may take a
// while to find a large page (putting other memory in order first).
class PagesAside {
public:
    PagesAside();
    ~PagesAside();
    PagesAside(const PagesAside&) = delete;
    PagesAside& operator=(const PagesAside&) = delete;
};
// Whether the pages of such a table are still being made (a caller about to fill it while its
// window answers waits for them first).
bool pagesBeingMade();
void freeZeroedRoom(void* room, size_t bytes);

// An array of n zeroed items of a plain type (all bits zero is its empty value), in zeroedRoom.
template <class T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ZeroedArray() = default;
    explicit ZeroedArray(size_t n) : m_items(n ? static_cast<T*>(zeroedRoom(n * sizeof(T))) : nullptr), m_size(n) {}
    ZeroedArray(ZeroedArray&& other) noexcept
        : m_items(std::exchange(other.m_items, nullptr)), m_size(std::exchange(other.m_size, 0))
    {
    }
    ZeroedArray& operator=(ZeroedArray&& other) noexcept
    {
        ZeroedArray gone(std::move(*this));
        m_items = std::exchange(other.m_items, nullptr);
        m_size = std::exchange(other.m_size, 0);
        return *this;
    }
    ~ZeroedArray()
    {
        if (m_items)
            freeZeroedRoom(m_items, m_size * sizeof(T));
    }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T& operator[](size_t i) { return m_items[i]; }
    const T& operator[](size_t i) const { return m_items[i]; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + m_size; }

private:
    T* m_items = nullptr;
    size_t m_size = 0;
};

}
