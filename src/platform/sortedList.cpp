#include "platform/sortedList.h"
#include <algorithm>
#include <string_view>

QString SortedList::foldKey(const QString& text)
{
    const qsizetype n = text.size();
    QString key(n, Qt::Uninitialized);
    const QChar* in = text.constData();
    QChar* out = key.data();
    bool plain = true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i].unicode();
        if (c == u'|')
            out[i] = QChar(0);
        else if (c >= u'A' && c <= u'Z')
            out[i] = QChar(c + 32);
        else if (c < 0x80)
            out[i] = in[i];
        else {
            plain = false;
            break;
        }
    }
    if (plain)
        return key;
    // Beyond ASCII: the full case folding, then the bars.
    key = text.toCaseFolded();
    QChar* p = key.data();
    for (qsizetype i = 0, m = key.size(); i < m; ++i)
        if (p[i] == QLatin1Char('|'))
            p[i] = QChar(0);
    return key;
}

bool SortedList::itemLess(const Item& a, const Item& b)
{
    // Code unit by code unit: the folded keys need no locale.
    const std::u16string_view ka(reinterpret_cast<const char16_t*>(a.key.constData()), size_t(a.key.size()));
    const std::u16string_view kb(reinterpret_cast<const char16_t*>(b.key.constData()), size_t(b.key.size()));
    const int c = ka.compare(kb);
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

const QString& SortedList::list(int index) const
{
    static const QString none;
    sortPending();
    if (index < 0 || index >= listCount())
        return none;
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
