#include "core/heldID.h"
#include "platform/heap.h"
#include <algorithm>
#include <type_traits>
#include <vector>

namespace {
// The held numbers' keys, each with the count of its holders: one array, open addressing with
// linear probing. The array is one block, made anew only when it doubles: the songs of a large
// load lie together in the heap, not between pieces of this table, and their room is whole again
// once they are gone (a hash table of many small blocks, made as it fills, would leave it in
// pieces, and the next large file read would have to map fresh memory).
class Table {
public:
    bool contains(quint64 key) const { return count(key) > 0; }
    quint32 count(quint64 key) const
    {
        if (m_slots.empty())
            return 0;
        const Slot& s = m_slots[find(key)];
        return s.key() == key ? quint32(s.count()) : 0;
    }

    void add(quint64 key)
    {
        if ((m_used + 1) * 2 > m_slots.size())
            grow();
        Slot& s = m_slots[find(key)];
        if (s.key() != key) {
            s.word = key;
            ++m_used;
        }
        s.word += kOneHolder;
    }

    void remove(quint64 key)
    {
        if (m_slots.empty())
            return;
        size_t i = find(key);
        if (m_slots[i].key() != key)
            return;
        m_slots[i].word -= kOneHolder;
        if (m_slots[i].count() > 0)
            return;
        // The keys after it that were pushed on past its slot move back, so that no search stops
        // short of them at the slot now empty.
        const size_t mask = m_slots.size() - 1;
        for (size_t j = (i + 1) & mask; m_slots[j].word != 0; j = (j + 1) & mask) {
            const size_t home = slotOf(m_slots[j].key());
            const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (!between) {
                m_slots[i] = m_slots[j];
                i = j;
            }
        }
        m_slots[i] = Slot{};
        --m_used;
        ++m_releases;
        // A table left mostly empty (a large library closed) is made anew at a size of its
        // numbers: its room goes back.
        if (m_slots.size() > kLeast && m_used * 8 < m_slots.size())
            resize(std::max(kLeast, m_slots.size() / 4));
    }

    quint64 releases() const { return m_releases; }

    void prefetch(quint64 key) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[slotOf(key)], 1);
    }

    void reserve(size_t more)
    {
        size_t size = std::max(kLeast, m_slots.size());
        while ((m_used + more) * 2 > size)
            size *= 2;
        if (size > m_slots.size())
            resize(size);
    }

private:
    // A key (below 2^38: ten digits and their count) and the count of its holders, in one word:
    // the table of a library of 100,000 songs takes 2 MB.
    struct Slot {
        quint64 word = 0; // 0: empty (no key is 0)
        quint64 key() const { return word & kKeyMask; }
        quint64 count() const { return word >> kKeyBits; }
    };
    static constexpr int kKeyBits = 38;
    static constexpr quint64 kKeyMask = (quint64(1) << kKeyBits) - 1;
    static constexpr quint64 kOneHolder = quint64(1) << kKeyBits;

    size_t slotOf(quint64 key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift); }

    // The slot that holds the key, or the empty one where it would go.
    size_t find(quint64 key) const
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = slotOf(key);
        while (m_slots[i].word != 0 && m_slots[i].key() != key)
            i = (i + 1) & mask;
        return i;
    }

    static constexpr size_t kLeast = 1024;

    void grow() { resize(m_slots.empty() ? kLeast : m_slots.size() * 2); }

    void resize(size_t size)
    {
        heap::ZeroedArray<Slot> old = std::exchange(m_slots, heap::ZeroedArray<Slot>(size));
        m_shift = 64;
        for (size_t s = size; s > 1; s /= 2)
            --m_shift;
        for (const Slot& s : old)
            if (s.word != 0)
                m_slots[find(s.key())] = s;
    }

    // A power of two of them, at most half used; zeroed room whose pages are made as it fills.
    heap::ZeroedArray<Slot> m_slots;
    size_t m_used = 0;
    int m_shift = 64;
    quint64 m_releases = 0;
};

// Never freed: songs that static lists hold still let go of their numbers after every other
// static is gone.
Table& held()
{
    static auto* numbers = new Table();
    return *numbers;
}

int digitCount(int n)
{
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

constexpr quint64 key(quint64 value, int digits) { return value * 16 + quint64(digits); }
}

heldID::heldID(const heldID& other) : m_key(other.m_key)
{
    add(m_key);
}

heldID& heldID::operator=(const heldID& other)
{
    if (other.m_key != m_key) {
        remove(m_key);
        m_key = other.m_key;
        add(m_key);
    }
    return *this;
}

heldID::~heldID()
{
    remove(m_key);
}

void heldID::hold(QAnyStringView id)
{
    const quint64 k = keyOf(id);
    if (k == m_key)
        return;
    remove(m_key);
    m_key = k;
    add(m_key);
}

int heldID::holders(const QString& id)
{
    const quint64 k = keyOf(id);
    return k == 0 ? 0 : int(held().count(k));
}

bool heldID::counts(const QString& id)
{
    return keyOf(id) != 0;
}

bool heldID::isHeld(int second, int n)
{
    return held().contains(key(quint64(second) * 100000 + quint64(n), digitCount(second) + 5));
}

quint64 heldID::releases()
{
    return held().releases();
}

void heldID::prefetch(QAnyStringView id)
{
    if (const quint64 k = keyOf(id))
        held().prefetch(k);
}

void heldID::reserve(qsizetype more)
{
    if (more > 0)
        held().reserve(size_t(more));
}

quint64 heldID::keyOf(QAnyStringView id)
{
    const qsizetype size = id.size();
    if (size < 6 || size > 10)
        return 0;
    // Digits are one unit in every form a text may have.
    return id.visit([size](auto text) -> quint64 {
        quint64 value = 0;
        for (qsizetype i = 0; i < size; ++i) {
            char32_t u;
            if constexpr (std::is_same_v<decltype(text), QStringView>)
                u = text.utf16()[i];
            else
                u = static_cast<unsigned char>(text.data()[i]);
            if (u < U'0' || u > U'9')
                return 0;
            value = value * 10 + (u - U'0');
        }
        return key(value, int(size));
    });
}

void heldID::add(quint64 key)
{
    if (key != 0)
        held().add(key);
}

void heldID::remove(quint64 key)
{
    if (key != 0)
        held().remove(key);
}
