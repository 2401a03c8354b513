#pragma once
// The room of a table placed by 32-bit hashes (open addressing, linear probing): a power of two
// of slots, at most three quarters of them used, made anew twice as large as it fills. A slot
// holds its key's `hash`; `taken()` tells a used slot from an empty one (a zeroed slot is empty).
// The ID index and the key chains keep their entries in one.
#include "platform/heap.h"
#include <QtGlobal>
#include <algorithm>
#include <cstddef>
#include <utility>

template <class Slot>
class hashSlots {
public:
    // No entries, and no room kept for them.
    void clear()
    {
        m_slots = {};
        m_used = 0;
    }
    // Room for this many entries without the slots being made anew.
    void reserve(size_t entries)
    {
        if (slotsFor(entries) > m_slots.size())
            rehash(slotsFor(entries));
    }
    // Room for one entry more (call before a search that may fill a slot).
    void roomForOne()
    {
        if ((m_used + 1) * 4 > m_slots.size() * 3)
            rehash(std::max<size_t>(kLeastSlots, m_slots.size() * 2));
    }
    // A slot was filled, or emptied.
    void filled() { ++m_used; }
    void emptied() { --m_used; }

    bool empty() const { return m_slots.empty(); }
    size_t used() const { return m_used; }
    Slot& operator[](size_t i) { return m_slots[i]; }
    const Slot& operator[](size_t i) const { return m_slots[i]; }
    // Where the search for hash h starts, and the slot after i.
    size_t home(quint32 h) const { return size_t((quint64(h) * 0x9E3779B97F4A7C15ull) >> m_shift); }
    size_t next(size_t i) const { return (i + 1) & (m_slots.size() - 1); }

private:
    static constexpr size_t kLeastSlots = 64;
    static size_t slotsFor(size_t entries)
    {
        size_t n = kLeastSlots;
        while (n * 3 < entries * 4)
            n *= 2;
        return n;
    }
    void rehash(size_t size)
    {
        heap::ZeroedArray<Slot> old = std::exchange(m_slots, heap::ZeroedArray<Slot>(size));
        m_shift = 64;
        for (size_t half = size; half > 1; half /= 2)
            --m_shift;
        for (const Slot& s : old) {
            if (!s.taken())
                continue;
            size_t i = home(s.hash);
            while (m_slots[i].taken())
                i = next(i);
            m_slots[i] = s;
        }
    }

    // A power of two of them; zeroed room whose pages are made as it fills.
    heap::ZeroedArray<Slot> m_slots;
    size_t m_used = 0;
    int m_shift = 64;
};
