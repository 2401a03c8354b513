#include "platform/sortedList.h"
#include <algorithm>

QString SortedList::foldKey(const QString& text)
{
    QString key = text.toCaseFolded();
    QChar* p = key.data();
    for (qsizetype i = 0, n = key.size(); i < n; ++i)
        if (p[i] == QLatin1Char('|'))
            p[i] = QChar(0);
    return key;
}

bool SortedList::itemLess(const Item& a, const Item& b)
{
    const int c = QString::compare(a.key, b.key, Qt::CaseSensitive);
    if (c != 0)
        return c < 0;
    return a.text < b.text;
}

bool SortedList::less(const QString& a, const QString& b)
{
    return itemLess({foldKey(a), a}, {foldKey(b), b});
}

void SortedList::clear()
{
    m_items.clear();
    m_sorted = true;
}

void SortedList::addItem(const QString& text)
{
    m_items.push_back({foldKey(text), text});
    m_sorted = false;
}

void SortedList::sortPending() const
{
    if (m_sorted)
        return;
    std::sort(m_items.begin(), m_items.end(), itemLess);
    m_sorted = true;
}

QString SortedList::list(int index) const
{
    sortPending();
    if (index < 0 || index >= listCount())
        return QString();
    return m_items[static_cast<size_t>(index)].text;
}

QStringList SortedList::items() const
{
    sortPending();
    QStringList out;
    out.reserve(listCount());
    for (const Item& it : m_items)
        out << it.text;
    return out;
}
