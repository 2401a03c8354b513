#include "platform/sortedList.h"
#include "platform/heap.h"
#include <algorithm>
#include <cstring>
#include <memory>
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

bool SortedList::clearInParts(const std::function<bool()>& turn)
{
    while (!m_items.empty()) {
        m_items.erase(m_items.end() - static_cast<std::ptrdiff_t>(std::min<size_t>(kPart, m_items.size())),
                      m_items.end());
        heap::sortFreed(); // each part's blocks filed now, not all at the next large request
        if (!turn())
            return false;
    }
    clear();
    return true;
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

bool SortedList::sortInParts(const std::function<bool()>& turn)
{
    if (m_sorted)
        return true;
    const size_t n = m_items.size();
    size_t done = 0;
    const auto partDone = [&] { return ++done % kPart != 0 || turn(); };
    for (size_t lo = 0; lo < n; lo += kPart) {
        std::sort(m_items.begin() + lo, m_items.begin() + std::min(n, lo + kPart), itemLess);
        if (!turn())
            return false;
    }
    // Runs merged two by two into `other` and back, a part at a time. Its room is only reserved
    // at first, and filled as the first merges write it: a million items made at once would
    // hold the window a long while.
    std::vector<Item> other;
    other.reserve(n);
    const auto put = [&other](size_t at, Item&& item) {
        if (at < other.size())
            other[at] = std::move(item);
        else
            other.push_back(std::move(item));
    };
    for (size_t width = kPart; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
            size_t a = lo, b = mid, out = lo;
            while (a < mid || b < hi) {
                // The left run's item first when the two are equal.
                if (b == hi || (a < mid && !itemLess(m_items[b], m_items[a])))
                    put(out++, std::move(m_items[a++]));
                else
                    put(out++, std::move(m_items[b++]));
                if (!partDone()) {
                    // Every item back in the list, unsorted: what is left of both runs after
                    // what was merged, and the pairs merged before.
                    for (size_t k = a; k < mid; ++k)
                        put(out++, std::move(m_items[k]));
                    for (size_t k = b; k < hi; ++k)
                        put(out++, std::move(m_items[k]));
                    std::move(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(hi), m_items.begin());
                    return false;
                }
            }
        }
        m_items.swap(other);
    }
    m_sorted = true;
    return true;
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

void NumberedSort::reserve(int n)
{
    // Room that is only reserved costs nothing until it is written: its pages come a few at a
    // time as the keys go in, not all at once (a large block new to the process takes the
    // system a while to hand over).
    m_entries.reserve(static_cast<size_t>(std::max(0, n)));
}

char16_t* NumberedSort::roomFor(qsizetype length)
{
    if (length > m_blockLeft) {
        const qsizetype size = std::max(kBlockUnits, length);
        // for_overwrite: the block is not written before the keys are, so its pages come as
        // they fill.
        m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(static_cast<size_t>(size)));
        m_free = m_blocks.back().get();
        m_blockLeft = size;
    }
    char16_t* const at = m_free;
    m_free += length;
    m_blockLeft -= length;
    return at;
}

void NumberedSort::add(const QString& key, int number)
{
    // The folded text of "key|number", folded whole as the sorted list folds it (a lone
    // surrogate at the key's end folds otherwise than before the bar).
    QString text;
    text.reserve(key.size() + 12);
    text.append(key).append(QLatin1Char('|')).append(QString::number(number));
    const QString folded = SortedList::foldKey(text);
    m_sorted = nullptr; // a sort must come before the numbers are read again
    const qsizetype length = folded.size();
    char16_t* out = roomFor(length);
    std::memcpy(out, folded.utf16(), static_cast<size_t>(length) * sizeof(char16_t));
    m_unitsCopied += length;
    quint64 head = 0;
    for (qsizetype i = 0; i < 4; ++i)
        head = (head << 16) | (i < length ? out[i] : 0);
    m_entries.push_back({head, out, static_cast<qint32>(length), number});
}

bool NumberedSort::entryLess(const Entry& a, const Entry& b)
{
    // The heads decide wherever they differ: a text that ends inside its head has zeros past its
    // end, and is then the lower of the two or equal so far.
    if (a.head != b.head)
        return a.head < b.head;
    const std::u16string_view ka(a.text, size_t(a.length));
    const std::u16string_view kb(b.text, size_t(b.length));
    // Two folded texts are the same only for the same number, that is the same item: no ties.
    // (A folded text ends in the number's digits after its last bar's lowest character.)
    return ka.compare(kb) < 0;
}

bool NumberedSort::sort(const std::function<bool()>& turn)
{
    m_sorted = nullptr;
    const auto less = [](const Entry& a, const Entry& b) { return entryLess(a, b); };
    const size_t n = m_entries.size();
    // Runs of kPart keys sorted at once, then merged two by two, kPart keys between two turns.
    for (size_t from = 0; from < n; from += kPart) {
        std::sort(m_entries.begin() + static_cast<std::ptrdiff_t>(from),
                  m_entries.begin() + static_cast<std::ptrdiff_t>(std::min(n, from + kPart)), less);
        if (turn && !turn())
            return false;
    }
    // The merges' second copy is left unwritten until a merge writes it, likewise.
    m_other.reset(new Entry[n]);
    Entry* src = m_entries.data();
    Entry* dst = m_other.get();
    int sinceTurn = 0;
    for (size_t width = kPart; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
            size_t i = lo, j = mid, k = lo;
            while (i < mid || j < hi) {
                if (j >= hi || (i < mid && !less(src[j], src[i])))
                    dst[k++] = src[i++];
                else
                    dst[k++] = src[j++];
                if (++sinceTurn == kPart) {
                    sinceTurn = 0;
                    if (turn && !turn())
                        return false;
                }
            }
        }
        std::swap(src, dst);
    }
    // The order is in whichever copy the last merge wrote.
    m_sorted = src;
    return true;
}

std::vector<int> NumberedSort::numbers() const
{
    std::vector<int> out;
    out.reserve(m_entries.size());
    const Entry* sorted = m_sorted ? m_sorted : m_entries.data();
    for (size_t i = 0; i < m_entries.size(); ++i)
        out.push_back(sorted[i].number);
    return out;
}

bool NumberedSort::releaseInParts(const std::function<bool()>& turn)
{
    m_sorted = nullptr;
    std::vector<Entry>().swap(m_entries);
    m_other.reset();
    if (!turn())
        return false;
    while (!m_blocks.empty()) {
        m_blocks.pop_back();
        if (!turn())
            return false;
    }
    m_free = nullptr;
    m_blockLeft = 0;
    return true;
}
