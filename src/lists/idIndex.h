#pragma once
// The ID index of a long list: each ID number, as the list keys it, with the number of the first
// item that holds it. The index keeps no copy of the IDs: beside each item number it keeps its
// key's hash, in one array (open addressing, linear probing), and reads an item's own ID only
// where the hashes agree. A lookup or an insert of a new ID then costs one read of the array
// however large the list, where a map of its own copies would follow a chain of small blocks
// strewn over the heap. `keyAt(n)` gives the key of item n as it is now: the list tells the
// index of every change of an ID, so an entry always names an item holding its key.
#include "lists/hashSlots.h"
#include <QAnyStringView>
#include <QString>
#include <type_traits>
#include <algorithm>
#include <cstdint>
#include <vector>

class idIndex {
public:
    // No keys, and no room kept for them.
    void clear() { m_slots.clear(); }
    void release() { clear(); }

    // Room for this many keys without the array being made anew.
    void reserve(size_t keys) { m_slots.reserve(keys); }

    size_t size() const { return m_slots.used(); }

    // The number under key; 0 when none.
    template <class KeyAt>
    int find(QAnyStringView key, KeyAt keyAt) const
    {
        if (m_slots.empty())
            return 0;
        const quint32 h = hashOf(key);
        for (size_t i = home(h);; i = next(i)) {
            const Slot& s = m_slots[i];
            if (s.num == 0)
                return 0;
            if (s.hash == h && QAnyStringView::equal(keyAt(s.num), key))
                return s.num;
        }
    }

    // Has the slot where key's search starts fetched into the cache (see heldID::prefetch).
    void prefetch(QAnyStringView key) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[home(hashOf(key))], 1);
    }

    // Puts n under key unless the key has an entry already. Returns the entry's number: n when
    // it was put, else the number it holds. With `lower` the entry takes n when n is lower.
    template <class KeyAt>
    int insert(QAnyStringView key, int n, KeyAt keyAt, bool lower = false)
    {
        m_slots.roomForOne();
        const quint32 h = hashOf(key);
        for (size_t i = home(h);; i = next(i)) {
            Slot& s = m_slots[i];
            if (s.num == 0) {
                s = {h, n};
                m_slots.filled();
                return n;
            }
            if (s.hash == h && QAnyStringView::equal(keyAt(s.num), key)) {
                if (lower && n < s.num)
                    s.num = n;
                return s.num;
            }
        }
    }

    // Whether the entry of key names n (the key as item n held it, before a change).
    bool names(QAnyStringView key, int n) const { return slotOf(key, n) != kNone; }

    // Takes out the entry of key that names n; nothing when there is none.
    void erase(QAnyStringView key, int n)
    {
        size_t i = slotOf(key, n);
        if (i == kNone)
            return;
        // The entries after it that were pushed on past its slot move back, so that no search
        // stops short of them at the slot now empty.
        for (size_t j = next(i); m_slots[j].num != 0; j = next(j)) {
            const size_t h = home(m_slots[j].hash);
            const bool between = i <= j ? (i < h && h <= j) : (i < h || h <= j);
            if (!between) {
                m_slots[i] = m_slots[j];
                i = j;
            }
        }
        m_slots[i] = Slot{};
        m_slots.emptied();
    }

private:
    struct Slot {
        quint32 hash = 0;
        int num = 0; // 0: empty (items are numbered from 1)
        bool taken() const { return num != 0; }
    };
    static constexpr size_t kNone = SIZE_MAX;

    // The same for a key's Latin-1 and UTF-16 forms: a key read as bytes is looked up as it is.
    static quint32 hashOf(QAnyStringView key)
    {
        return key.visit([](auto text) {
            if constexpr (std::is_same_v<decltype(text), QUtf8StringView>)
                return hashOf(text.toString());
            quint64 h = 0xcbf29ce484222325ull;
            const qsizetype n = text.size();
            for (qsizetype i = 0; i < n; ++i) {
                quint32 unit = 0;
                if constexpr (std::is_same_v<decltype(text), QStringView>)
                    unit = text.utf16()[i];
                else
                    unit = static_cast<unsigned char>(text.data()[i]);
                h = (h ^ unit) * 0x100000001b3ull;
            }
            return static_cast<quint32>(h ^ (h >> 32));
        });
    }
    size_t home(quint32 h) const { return m_slots.home(h); }
    size_t next(size_t i) const { return m_slots.next(i); }

    // The slot of the entry of key that names n; kNone when there is none. The item may hold
    // another ID by now, so only the hash and the number are compared.
    size_t slotOf(QAnyStringView key, int n) const
    {
        if (m_slots.empty() || n == 0)
            return kNone;
        const quint32 h = hashOf(key);
        for (size_t i = home(h); m_slots[i].num != 0; i = next(i))
            if (m_slots[i].hash == h && m_slots[i].num == n)
                return i;
        return kNone;
    }

    hashSlots<Slot> m_slots;
};
