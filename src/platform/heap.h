#pragma once
#include <QtGlobal>

// The program's heap, as a large load asks for it and as a list let go of gives it back.
namespace heap {

// Room in the heap for a large load of small objects (the songs of a library of 100,000 songs
// take some 150 MB), made before the load: what the heap holds free already is used first, and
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

private:
    bool m_made = false;
};

// Hands back to the system the pages of the heap that hold nothing, wherever they lie (not only
// at its top): what a large list held, once it is let go of, leaves the process.
void giveBack();

}
