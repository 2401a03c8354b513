#include "song/songTexts.h"
#include <bit>
#include <cstring>
#include <string_view>
#include <type_traits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The block is a text block as QString makes them (a QArrayData header, then its data), so that
// a field of a UTF-16 block given out is a QString pointing into it, counted among the block's
// holders. Its data begins with its form (a byte: Latin-1 or UTF-16, and how wide its table's
// entries are: a byte while the block is shorter than 256 of its characters, else 16 bits, or
// 32 once it is longer than 16 bits count) and four bytes of marks: one bit for each field with
// a text of its own, one for each field that has its partner's text (see partnerOf), and one for
// each field whose text lies inside another's (see containerOf). Then, in units of the block's
// characters (a byte for Latin-1, two for UTF-16): where each text of its own starts, in the
// order of the fields, and where the last one ends; then where each text inside another starts
// and how long it is; then the texts one after another. A UTF-16 block ends each text with a
// NUL (a QString's text may be read up to its NUL), so only a Latin-1 block has texts inside
// others; and a QString given out that comes to be the block's only holder may change its text
// in place, as any QString may: nothing else reads the block then.
namespace {
using Data = QTypedArrayData<char16_t>;
constexpr unsigned char kWide = 1, kLatin1 = 2, kTiny = 4;
constexpr qsizetype kHeadBytes = 5; // the form and the marks
constexpr qsizetype kMostTiny = 0xFF;
constexpr qsizetype kMostNarrow = 0xFFFF;
constexpr quint32 kOwnMarks = (quint32(1) << songTexts::kFields) - 1;

// A field whose text is most often that of a field before it (the tag's title is the song's
// title) takes that one's place in the block when it is the same; -1 for none.
constexpr int partnerOf(int f)
{
    switch (f) {
    case songTexts::Id3Title: return songTexts::Title;
    case songTexts::Id3Artist:
    case songTexts::Composer:
    case songTexts::OriginalArtist: return songTexts::Artist;
    case songTexts::Id3Album: return songTexts::Album;
    case songTexts::Id3Genre: return songTexts::Genre;
    default: return -1;
    }
}

// The mark of a field that has its partner's text: the bits after those of the fields.
constexpr quint32 sameMark(int f)
{
    switch (f) {
    case songTexts::Id3Title: return quint32(1) << (songTexts::kFields + 0);
    case songTexts::Id3Artist: return quint32(1) << (songTexts::kFields + 1);
    case songTexts::Composer: return quint32(1) << (songTexts::kFields + 2);
    case songTexts::OriginalArtist: return quint32(1) << (songTexts::kFields + 3);
    case songTexts::Id3Album: return quint32(1) << (songTexts::kFields + 4);
    case songTexts::Id3Genre: return quint32(1) << (songTexts::kFields + 5);
    default: return 0;
    }
}

// A field whose text most often lies inside another's (a title in the file's name, an artist
// and an album in the folder's path: "D:\Music\Artist\Album\01 Title.mp3") takes its place
// there when it does; -1 for none.
constexpr int containerOf(int f)
{
    switch (f) {
    case songTexts::Title: return songTexts::LongName;
    case songTexts::Artist:
    case songTexts::Album: return songTexts::Folder;
    default: return -1;
    }
}

// The mark of a field whose text lies inside another's: the bits after the partners' (in the
// order of the fields, as their entries are).
constexpr quint32 insideMark(int f)
{
    switch (f) {
    case songTexts::Title: return quint32(1) << (songTexts::kFields + 6);
    case songTexts::Artist: return quint32(1) << (songTexts::kFields + 7);
    case songTexts::Album: return quint32(1) << (songTexts::kFields + 8);
    default: return 0;
    }
}
constexpr quint32 kInsideMarks = insideMark(songTexts::Title) | insideMark(songTexts::Artist) | insideMark(songTexts::Album);
static_assert(songTexts::Title < songTexts::Artist && songTexts::Artist < songTexts::Album,
              "the inside marks follow the order of the fields");
static_assert(songTexts::kFields + 9 <= 32, "the marks fit in 32 bits");

// The bytes of one entry of the table.
constexpr qsizetype entryBytes(unsigned char form)
{
    return (form & kTiny) ? 1 : (form & kWide) ? 4 : 2;
}

// Where the table starts, in the block's characters: after the form and the marks.
constexpr qsizetype tableAt(bool latin1)
{
    return latin1 ? kHeadBytes : (kHeadBytes + 1) / 2;
}

// The texts here are Latin-1 (a block's, ASCII bytes set) or UTF-16 (a block's, a text set).
template <class V>
constexpr bool isLatin1View = std::is_same_v<V, QLatin1StringView>;
template <class V>
constexpr bool isUtf16View = std::is_same_v<V, QStringView>;

// Whether every character of a text is one of the first 256.
bool fitsLatin1(QAnyStringView text)
{
    return text.visit([](auto v) {
        using V = decltype(v);
        if constexpr (isLatin1View<V>) {
            return true;
        } else if constexpr (isUtf16View<V>) {
            char16_t seen = 0;
            for (const QChar c : v)
                seen |= c.unicode();
            return seen < 0x100;
        } else {
            return false;
        }
    });
}

// Copies a text into a Latin-1 block's bytes (every character fits) or a UTF-16 block's units.
template <class Out>
void copyText(QAnyStringView text, Out* out)
{
    text.visit([out](auto v) {
        using V = decltype(v);
        if constexpr (isLatin1View<V> || isUtf16View<V>) {
            const auto* in = reinterpret_cast<const std::conditional_t<isLatin1View<V>, unsigned char, char16_t>*>(v.data());
            if constexpr (sizeof(*in) == sizeof(Out))
                std::memcpy(out, in, size_t(v.size()) * sizeof(Out));
            else
                for (qsizetype i = 0; i < v.size(); ++i)
                    out[i] = static_cast<Out>(in[i]);
        }
    });
}
}

songTexts::songTexts(const songTexts& other) noexcept : m_d(other.m_d)
{
    if (m_d)
        m_d->ref();
}

songTexts& songTexts::operator=(const songTexts& other) noexcept
{
    if (other.m_d != m_d) {
        if (other.m_d)
            other.m_d->ref();
        release();
        m_d = other.m_d;
    }
    return *this;
}

songTexts& songTexts::operator=(songTexts&& other) noexcept
{
    if (this != &other) {
        release();
        m_d = std::exchange(other.m_d, nullptr);
    }
    return *this;
}

songTexts::~songTexts()
{
    release();
}

void songTexts::release() noexcept
{
    if (m_d && !m_d->deref())
        Data::deallocate(m_d);
    m_d = nullptr;
}

const unsigned char* songTexts::bytes() const
{
    return reinterpret_cast<const unsigned char*>(Data::dataStart(m_d, alignof(Data::AlignmentDummy)));
}

bool songTexts::latin1() const
{
    return m_d && (bytes()[0] & kLatin1);
}

songTexts::Range songTexts::range(Field f) const
{
    if (!m_d)
        return {};
    const unsigned char* b = bytes();
    quint32 marks;
    std::memcpy(&marks, b + 1, sizeof marks);
    int own = f;
    if (marks & sameMark(f))
        own = partnerOf(f);
    const quint32 inside = insideMark(own);
    const quint32 bit = quint32(1) << own;
    if (!(marks & (bit | inside)))
        return {};
    const unsigned char form = b[0];
    const bool isLatin1 = form & kLatin1;
    const qsizetype unit = isLatin1 ? 1 : 2;
    const unsigned char* t = b + tableAt(isLatin1) * unit;
    const qsizetype width = entryBytes(form);
    const auto entry = [t, width](int k) -> qsizetype {
        if (width == 1)
            return t[k];
        if (width == 2) {
            quint16 v;
            std::memcpy(&v, t + 2 * k, sizeof v);
            return v;
        }
        quint32 v;
        std::memcpy(&v, t + 4 * k, sizeof v);
        return qsizetype(v);
    };
    if (marks & inside) {
        // After the starts of the texts of their own and the end of the last.
        const int k = std::popcount(marks & kOwnMarks) + 1 + 2 * std::popcount(marks & kInsideMarks & (inside - 1));
        return {entry(k), entry(k + 1)};
    }
    // The texts of their own before it come first in the table; a UTF-16 text is followed by
    // its NUL.
    const int k = std::popcount(marks & (bit - 1) & kOwnMarks);
    const qsizetype start = entry(k);
    return {start, entry(k + 1) - start - (isLatin1 ? 0 : 1)};
}

qsizetype songTexts::length(Field f) const
{
    return range(f).length;
}

QAnyStringView songTexts::view(Field f) const
{
    const Range r = range(f);
    if (r.length == 0)
        return QAnyStringView();
    if (latin1())
        return QLatin1StringView(reinterpret_cast<const char*>(bytes()) + r.start, r.length);
    return QStringView(reinterpret_cast<const char16_t*>(bytes()) + r.start, r.length);
}

QString songTexts::get(Field f) const
{
    const Range r = range(f);
    if (r.length == 0)
        return QString();
    if (latin1())
        return QString::fromLatin1(reinterpret_cast<const char*>(bytes()) + r.start, r.length);
    m_d->ref();
    char16_t* units = reinterpret_cast<char16_t*>(const_cast<unsigned char*>(bytes()));
    return QString(QString::DataPointer(m_d, units + r.start, r.length));
}

void songTexts::set(Field f, QStringView text)
{
    if (view(f) == text)
        return;
    editor e(*this);
    e.set(f, text.toString());
    e.commit();
}

qsizetype songTexts::blockBytes() const
{
    return m_d ? qsizetype(sizeof(QArrayData)) + m_d->constAllocatedCapacity() * qsizetype(sizeof(char16_t)) : 0;
}

void songTexts::editor::set(Field f, const QString& text)
{
    m_changes[f] = {Source::Text, 0, 0};
    m_given[f] = text;
    m_changed = true;
}

bool songTexts::editor::setAscii(Field f, const char* bytes, qsizetype n)
{
    qsizetype i = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time.
    __m128i seen = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16)
        seen = _mm_or_si128(seen, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
    if (_mm_movemask_epi8(seen) != 0)
        return false;
#endif
    unsigned char rest = 0;
    for (; i < n; ++i)
        rest |= static_cast<unsigned char>(bytes[i]);
    if (rest >= 0x80)
        return false;
    const qsizetype at = m_buffer.size();
    m_buffer.append(bytes, n);
    m_changes[f] = {Source::Buffer, at, n};
    m_changed = true;
    return true;
}

QAnyStringView songTexts::editor::view(Field f) const
{
    const Change& c = m_changes[f];
    switch (c.source) {
    case Source::Text: return m_given[f];
    case Source::Buffer: return QLatin1StringView(m_buffer.constData() + c.start, c.length);
    case Source::Kept: break;
    }
    return m_texts.view(f);
}

namespace {
// Where a text lies inside another; -1 when it does not (or either is empty).
qsizetype indexIn(QAnyStringView text, QAnyStringView within)
{
    if (text.isEmpty() || within.size() < text.size())
        return -1;
    return within.visit([text](auto hay) -> qsizetype {
        return text.visit([hay](auto needle) -> qsizetype {
            using H = decltype(hay);
            using N = decltype(needle);
            if constexpr (isLatin1View<H> && isLatin1View<N>) {
                // Bytes in bytes (a record's texts), without the setup of a general search.
                const size_t at = std::string_view(hay.data(), size_t(hay.size()))
                                      .find(std::string_view(needle.data(), size_t(needle.size())));
                return at == std::string_view::npos ? -1 : qsizetype(at);
            } else if constexpr ((isLatin1View<H> || isUtf16View<H>) && (isLatin1View<N> || isUtf16View<N>)) {
                return hay.indexOf(needle);
            } else {
                return -1;
            }
        });
    });
}
}

void songTexts::editor::commit()
{
    if (!m_changed)
        return;
    m_changed = false;
    std::array<QAnyStringView, kFields> texts;
    quint32 marks = 0;
    for (int f = 0; f < kFields; ++f) {
        texts[f] = view(Field(f));
        if (texts[f].isEmpty())
            continue;
        const int p = partnerOf(f);
        marks |= p >= 0 && texts[p] == texts[f] ? sameMark(f) : quint32(1) << f;
    }
    int owned = 0;
    qsizetype chars = 0;
    bool isLatin1 = true;
    for (int f = 0; f < kFields; ++f) {
        if (!(marks & (quint32(1) << f)))
            continue;
        ++owned;
        chars += texts[f].size();
        isLatin1 = isLatin1 && fitsLatin1(texts[f]);
    }
    // A text of many thousand characters (a damaged record, a pasted page) goes into a UTF-16
    // block all the same: it is given out shared, not copied each time it is asked for.
    isLatin1 = isLatin1 && chars <= kMostNarrow;
    // In a Latin-1 block, a text that lies inside its container's takes no room of its own.
    std::array<qsizetype, kFields> insideAt{};
    if (isLatin1) {
        for (const int f : {Title, Artist, Album}) {
            const int c = containerOf(f);
            if (!(marks & (quint32(1) << f)) || !(marks & (quint32(1) << c)))
                continue;
            const qsizetype at = indexIn(texts[f], texts[c]);
            if (at < 0)
                continue;
            insideAt[f] = at;
            marks = (marks & ~(quint32(1) << f)) | insideMark(f);
            --owned;
            chars -= texts[f].size();
        }
    }
    const int inside = std::popcount(marks & kInsideMarks);
    songTexts made;
    if (owned > 0) {
        // In the block's characters: the head, the table, the texts (each with its NUL in UTF-16).
        const qsizetype textUnits = chars + (isLatin1 ? 0 : owned);
        const qsizetype entries = owned + 1 + 2 * inside;
        const auto unitsWith = [&](unsigned char form) {
            const qsizetype unit = isLatin1 ? 1 : 2;
            return tableAt(isLatin1) + (entries * entryBytes(form) + unit - 1) / unit + textUnits;
        };
        // The narrowest table whose entries reach the block's end (a byte's only in Latin-1).
        unsigned char form = isLatin1 ? kLatin1 : 0;
        if (isLatin1 && unitsWith(form | kTiny) <= kMostTiny)
            form |= kTiny;
        else if (unitsWith(form) > kMostNarrow)
            form |= kWide;
        const qsizetype units = unitsWith(form);
        const qsizetype first = units - textUnits;
        auto [d, c] = Data::allocate(isLatin1 ? (units + 1) / 2 : units);
        Q_CHECK_PTR(d);
        auto* b = reinterpret_cast<unsigned char*>(c);
        b[0] = form;
        std::memcpy(b + 1, &marks, sizeof marks);
        unsigned char* entry = b + tableAt(isLatin1) * (isLatin1 ? 1 : 2);
        const qsizetype width = entryBytes(form);
        const auto put = [&entry, width](qsizetype at) {
            if (width == 1) {
                *entry = static_cast<unsigned char>(at);
            } else if (width == 2) {
                const quint16 v = quint16(at);
                std::memcpy(entry, &v, sizeof v);
            } else {
                const quint32 v = quint32(at);
                std::memcpy(entry, &v, sizeof v);
            }
            entry += width;
        };
        std::array<qsizetype, kFields> startOf{};
        qsizetype at = first;
        for (int f = 0; f < kFields; ++f) {
            if (!(marks & (quint32(1) << f)))
                continue;
            put(at);
            startOf[f] = at;
            const qsizetype n = texts[f].size();
            if (isLatin1) {
                copyText(texts[f], b + at);
                at += n;
            } else {
                copyText(texts[f], c + at);
                c[at + n] = 0;
                at += n + 1;
            }
        }
        put(at);
        for (const int f : {Title, Artist, Album}) {
            if (!(marks & insideMark(f)))
                continue;
            put(startOf[containerOf(f)] + insideAt[f]);
            put(texts[f].size());
        }
        made.m_d = d;
    }
    // The new block replaces the old one only now: the texts above may have been read from it.
    m_texts = std::move(made);
    for (int f = 0; f < kFields; ++f)
        if (m_changes[f].source == Source::Text)
            m_given[f] = QString();
    m_changes.fill({});
    m_buffer.clear();
}
