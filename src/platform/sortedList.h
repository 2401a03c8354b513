#pragma once
#include <QString>
#include <QStringList>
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
    void reserve(int n) { m_items.reserve(static_cast<size_t>(std::max(0, n))); }
    void addItem(const QString& text);
    int listCount() const { return static_cast<int>(m_items.size()); }
    // The item at a 0-based position in sorted order.
    const QString& list(int index) const;
    // Every item in sorted order.
    QStringList items() const;

private:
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
