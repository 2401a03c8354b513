#pragma once
// The items of a list filed by a key (an ID number, a file's name and size, a path): for each key
// the first and the last item that hold it and, after each item, the next item of the same key.
// It keeps no copy of the keys: beside each chain it keeps its key's hash, in one array (open
// addressing, linear probing), and asks whether two items hold the same key only where the
// hashes agree. Items are filed in rising numbers, so each chain is in list order. Nothing in it
// is a block of its own: a table of a million items is made and let go of in a few blocks.
#include "lists/hashSlots.h"
#include <QAnyStringView>
#include <QChar>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <bit>
#include <type_traits>
#include <cstdint>
#include <vector>

class keyChains {
public:
    void clear()
    {
        m_slots.clear();
        m_next = {};
    }

    // Room for this many items without the tables being made anew.
    void reserve(size_t items)
    {
        m_slots.reserve(items);
        m_next.reserve(items + 1);
    }

    // Files item n (higher than every item filed so far) under its key, whose hash is h;
    // sameKey(a) tells whether item a holds n's key.
    template <class SameKey>
    void add(quint32 h, int n, SameKey sameKey)
    {
        m_slots.roomForOne();
        if (m_next.size() <= size_t(n))
            m_next.resize(size_t(n) + 1, 0);
        for (size_t i = home(h);; i = next(i)) {
            Slot& s = m_slots[i];
            if (s.first == 0) {
                s = {h, n, n};
                m_slots.filled();
                return;
            }
            if (s.hash == h && sameKey(s.first)) {
                m_next[size_t(s.last)] = n;
                s.last = n;
                return;
            }
        }
    }

    // Calls f(n) for the items filed under the key whose hash is h, in list order, until f
    // gives true; true then. isKey(a) tells whether item a holds the key looked for.
    template <class IsKey, class F>
    bool any(quint32 h, IsKey isKey, F f) const
    {
        if (m_slots.empty())
            return false;
        for (size_t i = home(h);; i = next(i)) {
            const Slot& s = m_slots[i];
            if (s.first == 0)
                return false;
            if (s.hash == h && isKey(s.first)) {
                for (int n = s.first; n != 0; n = m_next[size_t(n)])
                    if (f(n))
                        return true;
                return false;
            }
        }
    }

    // Hashes of keys, fed a part at a time and ended by hashOf: texts as they are (the same for a
    // text's Latin-1 and UTF-16 forms), texts as a compare without regard to case sees them
    // (QString::compare with Qt::CaseInsensitive folds each character: texts it finds equal fold
    // alike), and numbers.
    static quint64 feed(QAnyStringView text, quint64 h = kStart)
    {
        text.visit([&h](auto t) {
            if constexpr (std::is_same_v<decltype(t), QUtf8StringView>) {
                h = feed(QAnyStringView(t.toString()), h);
            } else {
                for (qsizetype i = 0; i < t.size(); ++i)
                    h = (h ^ unitAt(t, i)) * kPrime;
            }
        });
        return (h ^ 0xFFFF) * kPrime; // the end of a part: "ab", "c" is not "a", "bc"
    }
    static quint64 feedFolded(QAnyStringView text, quint64 h = kStart)
    {
        text.visit([&h](auto t) {
            if constexpr (std::is_same_v<decltype(t), QUtf8StringView>) {
                h = feedFolded(QAnyStringView(t.toString()), h);
            } else {
                const qsizetype n = t.size();
                for (qsizetype i = 0; i < n; ++i) {
                    char32_t c = unitAt(t, i);
                    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(unitAt(t, i + 1)))
                        c = QChar::surrogateToUcs4(char16_t(c), char16_t(unitAt(t, ++i)));
                    h = (h ^ QChar::toCaseFolded(c)) * kPrime;
                }
            }
        });
        return (h ^ 0xFFFF) * kPrime;
    }
    static quint64 feed(double number, quint64 h)
    {
        const quint64 bits = number == 0 ? 0 : std::bit_cast<quint64>(number); // -0 is 0
        return (h ^ bits) * kPrime;
    }
    static quint32 hashOf(quint64 h) { return static_cast<quint32>(h ^ (h >> 32)); }
    static constexpr quint64 kStart = 0xcbf29ce484222325ull;

private:
    struct Slot {
        quint32 hash = 0;
        int first = 0; // 0: empty (items are numbered from 1)
        int last = 0;
        bool taken() const { return first != 0; }
    };
    static constexpr quint64 kPrime = 0x100000001b3ull;

    template <class View>
    static char32_t unitAt(View t, qsizetype i)
    {
        if constexpr (std::is_same_v<View, QStringView>)
            return t.utf16()[i];
        else
            return static_cast<unsigned char>(t.data()[i]);
    }
    size_t home(quint32 h) const { return m_slots.home(h); }
    size_t next(size_t i) const { return m_slots.next(i); }

    hashSlots<Slot> m_slots;
    std::vector<int> m_next; // by item: the next item of its key, 0 after the last
};
