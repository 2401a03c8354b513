#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// The hidden sorted list box the list managers sort their keys with: a plain sorted vector.
// Items compare without regard to case, "|" before every other character (so "ab|5" comes
// before "abc|3"), and items equal apart from case in ordinal order. Numbers sort as text
// ("1", "10", "11", "2").
class SortedList {
public:
    // The one comparator of every sorted list: true when a sorts before b.
    static bool less(const QString& a, const QString& b);

    void clear();
    // Empties the list a part at a time, calling `turn` after every kPart items let go of; false
    // when turn() said to stop (the items not yet let go of stay, in their order). A million
    // items let go of at once would hold the window a long while.
    bool clearInParts(const std::function<bool()>& turn);
    void reserve(int n) { m_items.reserve(static_cast<size_t>(std::max(0, n))); }
    void addItem(const QString& text);
    int listCount() const { return static_cast<int>(m_items.size()); }
    // The item at a 0-based position in sorted order.
    const QString& list(int index) const;
    // Every item in sorted order.
    QStringList items() const;
    // Sorts the items added (as the first read would) a part at a time, calling `turn` after
    // every kPart items sorted or merged; false when turn() said to stop (the order is then not
    // known, and the items are sorted again at the next read). Items equal for the comparator
    // are the same text, so the order is the one the sort of a read gives.
    bool sortInParts(const std::function<bool()>& turn);
    static constexpr int kPart = 2048;

private:
    friend class NumberedSort;
    struct Item {
        QString key;   // folded: lower case, "|" turned into the lowest character
        QString text;
    };
    static QString foldKey(const QString& text);
    static bool itemLess(const Item& a, const Item& b);
    void sortPending() const;

    // Items are appended unsorted and sorted once before the next read, which gives the
    // same order as inserting each one in place at a fraction of the cost.
    mutable std::vector<Item> m_items;
    mutable bool m_sorted = true;
};

// A list's items sorted by key text as the sorted list sorts "key|number" for each (the numbers
// all different), in parts: a large list (a million keys) is sorted a part at a time, and
// `turn` is called between the parts, each a few milliseconds of work, so that the caller can
// let the window answer. The keys are folded once as they are added, into blocks of memory that
// stay where they are: a key added is never copied again, however long the keys (a single block
// grown as it fills would be copied whole at each growth, a long stretch at a million keys).
class NumberedSort {
public:
    void reserve(int n);
    void add(const QString& key, int number);
    int count() const { return static_cast<int>(m_entries.size()); }
    // Sorts the keys; false when turn() said to stop (the order is then not known).
    bool sort(const std::function<bool()>& turn = {});
    // The numbers in sorted order, after a sort.
    std::vector<int> numbers() const;
    // Lets go of the keys and the order a block at a time, calling `turn` after each; false
    // when turn() said to stop (what is left goes with the object). Hundreds of megabytes of
    // keys handed back at once would hold the window.
    bool releaseInParts(const std::function<bool()>& turn);
    // How many keys a part handles: the keys added between two calls of `turn`, the keys of one
    // run sorted at a time, and the keys merged between two calls.
    static constexpr int kPart = 2048;
    // The code units of a block of keys (a longer key takes a block of its own length).
    static constexpr qsizetype kBlockUnits = qsizetype(1) << 20;
    // Code units of folded keys copied into the blocks so far: each key's once, as it is added;
    // a key in a block stays there.
    qint64 unitsCopied() const { return m_unitsCopied; }

private:
    struct Entry {
        quint64 head;  // the first four code units of the folded text, the first the highest
        const char16_t* text;
        qint32 length;
        qint32 number;
    };
    static bool entryLess(const Entry& a, const Entry& b);
    // Room for a folded text of `length` units, where it stays.
    char16_t* roomFor(qsizetype length);
    std::vector<std::unique_ptr<char16_t[]>> m_blocks; // the folded texts, block after block
    char16_t* m_free = nullptr; // the first unit of the last block not yet written
    qsizetype m_blockLeft = 0;  // units still free in the last block
    qint64 m_unitsCopied = 0;
    std::vector<Entry> m_entries;
    std::unique_ptr<Entry[]> m_other; // the merges write here and back
    const Entry* m_sorted = nullptr;  // the sorted order: m_entries or m_other, after a sort
};
