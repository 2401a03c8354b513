#include "song/id3.h"
#include "core/mainModule.h"
#include "platform/textfile.h"
#include <algorithm>
#include <array>
#include <iterator>
#include <QStringDecoder>
#include <zlib.h>

namespace id3 {
namespace {

// The text up to its first NUL, with CR and LF removed and blanks trimmed at both ends. (Each of
// these is one byte and one character, and no other byte reads as one of them.)
QString v1Text(QByteArrayView bytes)
{
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        bytes = bytes.first(nul);
    char kept[128];
    qsizetype n = 0;
    for (const char c : bytes.first(std::min<qsizetype>(bytes.size(), sizeof kept)))
        if (c != '\r' && c != '\n')
            kept[n++] = c;
    qsizetype a = 0;
    while (a < n && kept[a] == ' ')
        ++a;
    while (n > a && kept[n - 1] == ' ')
        --n;
    return textfile::fromAnsi(QByteArrayView(kept + a, n - a));
}

struct KnownFrame {
    const char* id;
    Field field;
};

const KnownFrame kFrames34[] = {
    {"TRCK", Field::TrackNum}, {"TENC", Field::EncodedBy}, {"WXXX", Field::URL},      {"TCOP", Field::Copywrite},
    {"TOPE", Field::OriginalArtist}, {"TCOM", Field::Composer}, {"COMM", Field::Comment}, {"TCON", Field::Genre},
    {"TYER", Field::Year},     {"TDRC", Field::Year},      {"TALB", Field::Album},    {"TPE1", Field::Artist},
    {"TIT2", Field::Title}};
const KnownFrame kFrames2[] = {
    {"TRK", Field::TrackNum}, {"TEN", Field::EncodedBy}, {"WXX", Field::URL},     {"TCR", Field::Copywrite},
    {"TOA", Field::OriginalArtist}, {"TCM", Field::Composer}, {"COM", Field::Comment}, {"TCO", Field::Genre},
    {"TYE", Field::Year},     {"TAL", Field::Album},     {"TP1", Field::Artist},  {"TT2", Field::Title}};

// An id's letters, upper-cased, in one number (a three-letter id leaves the lowest byte 0).
quint32 idKey(const char* id, int length)
{
    quint32 key = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = i < length ? id[i] : 0;
        key = (key << 8) | static_cast<unsigned char>(c >= 'a' && c <= 'z' ? char(c - 32) : c);
    }
    return key;
}

// The known frame of an id (letters in any case): its place in its version's table, -1 for none.
int lookup(const char* id, int major, Field& field)
{
    // The tables' ids as numbers, made once.
    static const auto keys = [] {
        std::array<quint32, std::size(kFrames34)> k34{};
        std::array<quint32, std::size(kFrames2)> k2{};
        for (size_t i = 0; i < k34.size(); ++i)
            k34[i] = idKey(kFrames34[i].id, 4);
        for (size_t i = 0; i < k2.size(); ++i)
            k2[i] = idKey(kFrames2[i].id, 3);
        return std::pair(k34, k2);
    }();
    auto find = [&](const auto& table, const auto& tableKeys, int length) {
        const quint32 key = idKey(id, length);
        for (int i = 0; i < int(std::size(table)); ++i)
            if (tableKeys[size_t(i)] == key) {
                field = table[i].field;
                return i;
            }
        return -1;
    };
    return major == 2 ? find(kFrames2, keys.second, 3) : find(kFrames34, keys.first, 4);
}

qint64 synchsafe(QByteArrayView b, qint64 at)
{
    return (qint64(b[at] & 0x7F) << 21) | (qint64(b[at + 1] & 0x7F) << 14) | (qint64(b[at + 2] & 0x7F) << 7) |
           qint64(b[at + 3] & 0x7F);
}

// Where a text in the given encoding ends: the index after its terminator, or the whole length.
qsizetype afterTerminator(int encoding, QByteArrayView b, qsizetype from)
{
    if (encoding == 1 || encoding == 2) {
        for (qsizetype i = from; i + 1 < b.size(); i += 2)
            if (b[i] == 0 && b[i + 1] == 0)
                return i + 2;
        return b.size();
    }
    const qsizetype at = b.indexOf('\0', from);
    return at < 0 ? b.size() : at + 1;
}

// Whether a comment frame's short description is empty: the comment taggers show as the song's.
// (Players put their own technical comments beside it, each under a description.)
bool plainComment(QByteArrayView data)
{
    if (data.size() <= 4)
        return true;
    const int encoding = static_cast<unsigned char>(data[0]);
    return decodeValues(encoding, data.sliced(4, afterTerminator(encoding, data, 4) - 4)).isEmpty();
}

QStringList frameValues(Field field, QByteArrayView data)
{
    if (data.isEmpty())
        return {};
    const int encoding = static_cast<unsigned char>(data[0]);
    if (field == Field::Comment) // encoding, language, short description, text
        return decodeValues(encoding, data.sliced(afterTerminator(encoding, data, 4)));
    if (field == Field::URL)     // encoding, description, then the address in one-byte characters
        return decodeValues(0, data.sliced(afterTerminator(encoding, data, 1)));
    return decodeValues(encoding, data.sliced(1));
}

// Most bytes of one frame that are read: far more than kMaxText characters need.
constexpr qint64 kMaxFrameRead = 64 * 1024;
// The first bytes of a tag, read at once: as much as a file's first read gives.
constexpr qint64 kNearBytes = 4096;

quint32 bigEndian32(QByteArrayView b, qint64 at)
{
    return (quint32(static_cast<unsigned char>(b[at])) << 24) | (quint32(static_cast<unsigned char>(b[at + 1])) << 16) |
           (quint32(static_cast<unsigned char>(b[at + 2])) << 8) | quint32(static_cast<unsigned char>(b[at + 3]));
}

bool isFrameIdChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The zlib stream of a packed frame unpacked, as far as the most bytes of a frame that are read
// (a few packed bytes cannot make a frame take more memory); empty when they are damaged. The
// size a frame says it unpacks to is not needed.
QByteArray inflated(QByteArrayView packed)
{
    if (packed.isEmpty())
        return {};
    QByteArray out(kMaxFrameRead, Qt::Uninitialized);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = uInt(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = inflate(&z, Z_FINISH);
    const qint64 made = qint64(z.total_out);
    inflateEnd(&z);
    if (result != Z_STREAM_END && made < out.size()) // damaged or cut short (a full buffer is cut there)
        return {};
    out.truncate(made);
    return out;
}

// Whether a version 2.4 frame that ends at `at` is followed by what may follow a frame: the end
// of the tag, padding, or another frame header that fits in the tag.
bool landsOnFrame(binfile::Source& body, qint64 at, qint64 end)
{
    if (at == end)
        return true;
    if (at > end)
        return false;
    const QByteArray next = body.read(at, std::min<qint64>(end - at, 256));
    if (next.isEmpty())
        return false;
    if (next[0] == 0)
        return next.count('\0') == next.size(); // padding: zeros to the end (or for a good while)
    if (next.size() < 10)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!isFrameIdChar(next[i]))
            return false;
    return std::min(synchsafe(next, 4), qint64(binfile::be32(next, 4))) <= end - at - 10;
}

// The body of a tag unsynchronised as a whole, with each FF 00 read as FF, made from the file
// on demand in blocks. The reader walks it forward, so only what lies at or after the last read
// is kept: a damaged size costs reads of what the file holds, never memory.
class ResyncedBody : public binfile::Source {
public:
    ResyncedBody(binfile::Source& raw, qint64 from, qint64 end) : m_raw(raw), m_from(from), m_end(end), m_rawPos(from) {}
    // At most this: the resynchronised body is never longer than the bytes it comes from.
    qint64 size() const override { return m_end - m_from; }
    QByteArray read(qint64 offset, qint64 count) override
    {
        if (offset < 0 || count <= 0)
            return {};
        keepFrom(offset);
        fill(offset + count);
        const qint64 at = offset - m_base;
        return at >= m_buf.size() ? QByteArray() : m_buf.mid(at, count);
    }
    // Whether the body holds at least `length` bytes; what lies before them is let go.
    bool reaches(qint64 length)
    {
        keepFrom(length);
        fill(length);
        return m_base + m_buf.size() >= length;
    }
    // The length of the whole body, all of it let go.
    qint64 length()
    {
        reaches(size());
        return m_base + m_buf.size();
    }

private:
    static constexpr qint64 kBlock = 64 * 1024;

    void keepFrom(qint64 offset)
    {
        if (offset < m_base) { // a step back: made again from the start
            m_base = 0;
            m_buf.clear();
            m_rawPos = m_from;
            m_afterFF = false;
        }
        m_keep = offset;
        drop();
    }
    void drop()
    {
        const qint64 n = std::min<qint64>(m_keep - m_base, m_buf.size());
        if (n > 0) {
            m_buf.remove(0, n);
            m_base += n;
        }
    }
    void fill(qint64 upTo)
    {
        while (m_base + m_buf.size() < upTo && m_rawPos < m_end) {
            const QByteArray block = m_raw.read(m_rawPos, std::min(kBlock, m_end - m_rawPos));
            if (block.isEmpty()) {
                m_end = m_rawPos; // the file ends before its tag says
                break;
            }
            m_rawPos += block.size();
            const qsizetype had = m_buf.size();
            m_buf.resize(had + block.size());
            char* out = m_buf.data() + had;
            for (const char c : block) {
                if (m_afterFF && c == 0) {
                    m_afterFF = false;
                    continue;
                }
                *out++ = c;
                m_afterFF = static_cast<unsigned char>(c) == 0xFF;
            }
            m_buf.truncate(out - m_buf.data());
            drop();
        }
    }

    binfile::Source& m_raw;
    const qint64 m_from;
    qint64 m_end;
    qint64 m_rawPos;
    qint64 m_base = 0; // the body offset of m_buf[0]
    qint64 m_keep = 0;
    QByteArray m_buf;
    bool m_afterFF = false;
};

QString joined(const QStringList& values)
{
    if (values.size() == 1)
        return values[0];
    QString text = values.join(QStringLiteral(" / "));
    if (text.size() > kMaxText)
        text.truncate(kMaxText);
    return text;
}

// The genre name of a number written in a tag; "Unknown" for a number past the table.
QString numberedGenre(const QString& digits)
{
    const QString name = mainModule::genreName(digits.size() <= 3 ? digits.toInt() : -1);
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

bool allDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

QString clean(QString text)
{
    text.removeIf([](QChar c) { return c == u'\0' || c == u'\r' || c == u'\n'; });
    return text;
}

QByteArray resync(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0)
            ++i;
    }
    return out;
}

QStringList decodeValues(int encoding, QByteArrayView bytes)
{
    QStringList values;
    auto add = [&values](QString v) {
        if (v.startsWith(QChar(0xFEFF)))
            v.remove(0, 1);
        v = clean(std::move(v));
        if (v.size() > kMaxText)
            v.truncate(kMaxText);
        if (!v.isEmpty())
            values.append(std::move(v));
    };
    if (encoding == 1 || encoding == 2) {
        // Two-byte units: each value may begin with its own byte-order mark; one without keeps
        // the byte order of the value before it.
        bool bigEndian = encoding == 2;
        const qsizetype units = bytes.size() / 2;
        QString v;
        v.reserve(units);
        for (qsizetype i = 0; i < units; ++i) {
            const unsigned char x = bytes[2 * i], y = bytes[2 * i + 1];
            if (x == 0 && y == 0) {
                add(v);
                v.clear();
                continue;
            }
            if (v.isEmpty() && ((x == 0xFF && y == 0xFE) || (x == 0xFE && y == 0xFF))) {
                bigEndian = x == 0xFE;
                continue;
            }
            v += QChar(bigEndian ? char16_t((x << 8) | y) : char16_t((y << 8) | x));
        }
        add(v);
        return values;
    }
    if (encoding == 0) {
        // The common case: one value with nothing to take out or cut (no byte reads as a
        // byte-order mark), the text as it is.
        const bool plain = bytes.size() <= kMaxText && std::none_of(bytes.begin(), bytes.end(), [](char c) {
                               return c == '\0' || c == '\r' || c == '\n';
                           });
        if (plain) {
            if (!bytes.isEmpty()) {
                values.reserve(1);
                values.append(textfile::fromAnsi(bytes));
            }
            return values;
        }
        if (!bytes.contains('\0')) {
            values.reserve(1);
            add(textfile::fromAnsi(bytes));
            return values;
        }
    }
    qsizetype from = 0;
    while (from <= bytes.size()) {
        qsizetype at = bytes.indexOf('\0', from);
        if (at < 0)
            at = bytes.size();
        const QByteArrayView part = bytes.sliced(from, at - from);
        if (encoding == 0) {
            add(textfile::fromAnsi(part));
        } else if (encoding == 3) {
            add(QStringDecoder(QStringDecoder::Utf8).decode(part));
        } else { // an unknown encoding: its one-byte characters, without byte-order marks
            QByteArray b = part.toByteArray();
            b.removeIf([](char c) { return static_cast<unsigned char>(c) >= 254; });
            add(textfile::fromAnsi(b));
        }
        from = at + 1;
    }
    return values;
}

QString genreText(const QStringList& values)
{
    QStringList names;
    auto add = [&names](const QString& name) {
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    };
    for (const QString& raw : values) {
        const QString v = raw.trimmed();
        // A bare number is a genre's only in the range of a version 1 genre byte: a larger one
        // is a name ("2000").
        if (allDigits(v) && v.size() <= 3 && v.toInt() < 256) {
            add(numberedGenre(v));
            continue;
        }
        if (v == u"RX" || v == u"CR") {
            add(v == u"RX" ? QStringLiteral("Remix") : QStringLiteral("Cover"));
            continue;
        }
        QStringList numbered;
        qsizetype at = 0;
        while (at + 1 < v.size() && v[at] == u'(' && v[at + 1] != u'(') {
            const qsizetype close = v.indexOf(u')', at + 1);
            const QString inner = close < 0 ? QString() : v.mid(at + 1, close - at - 1);
            if (allDigits(inner))
                numbered.append(numberedGenre(inner));
            else if (inner == u"RX" || inner == u"CR")
                numbered.append(inner == u"RX" ? QStringLiteral("Remix") : QStringLiteral("Cover"));
            else
                break;
            at = close + 1;
        }
        QString rest = v.mid(at).trimmed();
        if (rest.startsWith(u"(("))
            rest.remove(0, 1);
        if (!rest.isEmpty())
            add(rest);
        else
            for (const QString& n : numbered)
                add(n);
    }
    return joined(names);
}

bool readV1(binfile::Source& src, V1Tag& tag)
{
    if (src.size() < 128)
        return false;
    const QByteArray bytes = src.read(src.size() - 128, 128);
    const QByteArrayView t(bytes);
    if (t.size() != 128 || t.first(3).compare("TAG", Qt::CaseInsensitive) != 0)
        return false;
    tag.title = v1Text(t.sliced(3, 30));
    tag.artist = v1Text(t.sliced(33, 30));
    tag.album = v1Text(t.sliced(63, 30));
    tag.year = v1Text(t.sliced(93, 4));
    tag.comment = v1Text(t.sliced(97, 29));
    tag.track = static_cast<unsigned char>(t[126]);
    tag.genre = static_cast<unsigned char>(t[127]);
    return true;
}

bool readV2(binfile::Source& src, QList<Frame>& frames)
{
    const QByteArray header = src.read(0, 10);
    if (header.size() < 3 || QByteArrayView(header).first(3).compare("ID3", Qt::CaseInsensitive) != 0)
        return false;
    if (header.size() < 10)
        return true;
    const int major = static_cast<unsigned char>(header[3]);
    const int flags = static_cast<unsigned char>(header[5]);
    if (major < 2 || major > 4)
        return true; // a tag of a version we cannot read: nothing taken from it
    // A size with a high bit set is not sync-safe: some writers of version 2.3 put a plain
    // number there, which is taken when the file holds that much and it is no larger than a
    // sync-safe size can be.
    qint64 tagSize = synchsafe(header, 6);
    if ((header[6] | header[7] | header[8] | header[9]) & 0x80) {
        const qint64 plain = bigEndian32(header, 6);
        if (10 + plain <= src.size() && plain <= 0x0FFFFFFF)
            tagSize = plain;
    }
    const qint64 tagEnd = std::min(10 + tagSize, src.size());
    const bool wholeTag = 10 + tagSize <= src.size();
    const bool tagUnsync = flags & 0x80;

    // Versions 2.2 and 2.3 unsynchronise the whole tag; 2.4 each frame's data.
    const bool wholeUnsync = major < 4 && tagUnsync;
    ResyncedBody resynced(src, 10, tagEnd);
    binfile::Source& body = wholeUnsync ? static_cast<binfile::Source&>(resynced) : src;
    qint64 pos = wholeUnsync ? 0 : 10;
    const qint64 end = wholeUnsync ? resynced.size() : tagEnd;
    // Whether the body holds `length` bytes: a resynchronised body is shorter than its bytes.
    auto holds = [&](qint64 length) { return length <= end && (!wholeUnsync || resynced.reaches(length)); };

    if (major >= 3 && (flags & 0x40)) { // an extended header
        const QByteArray ext = body.read(pos, 4);
        if (ext.size() < 4)
            return true;
        // Some taggers set the flag without writing one: a size below the least an extended
        // header takes, past the tag, or (2.4) not sync-safe is the first frame's id, and the
        // frames begin where the extended header would have.
        // Its length with its size bytes: at least 10 in 2.3 (size 6 and flags), 6 in 2.4.
        const bool syncSafe = !((ext[0] | ext[1] | ext[2] | ext[3]) & 0x80);
        const qint64 length = major == 3 ? 4 + qint64(binfile::be32(ext, 0)) : synchsafe(ext, 0);
        const qint64 least = major == 3 ? 10 : 6;
        if ((major == 3 || syncSafe) && length >= least && length <= end - pos)
            pos += length;
    }

    frames.reserve(frames.size() + 16); // a tag's usual few frames without a move
    // Where the first text frame of each known id stands in `frames` (-1: none yet), by its place
    // in the table of known ids.
    qsizetype textFrameAt[std::size(kFrames34)];
    std::fill(std::begin(textFrameAt), std::end(textFrameAt), qsizetype(-1));
    qsizetype commentAt = -1;  // where the comment kept stands in `frames`
    bool plainCommentKept = false;
    const int idLen = major == 2 ? 3 : 4;
    const int headerLen = major == 2 ? 6 : 10;
    // The tag's first bytes, read once: a tag's frames nearly always lie within them, and are
    // looked at there without a read of their own. What lies beyond is read as it comes.
    const QByteArray near = wholeUnsync ? QByteArray() : src.read(0, std::min<qint64>(end, kNearBytes));
    QByteArray headerRead, dataRead;
    const auto bytesAt = [&](qint64 at, qint64 count, QByteArray& read) -> QByteArrayView {
        if (at >= 0 && at + count <= near.size())
            return QByteArrayView(near).sliced(at, count);
        read = body.read(at, count);
        return read;
    };
    while (pos >= 0 && pos + headerLen <= end) {
        const QByteArrayView fh = bytesAt(pos, headerLen, headerRead);
        if (fh.size() < headerLen || fh[0] == 0)
            break; // padding
        const char* id = fh.constData();
        // An id of version 2.2 in a later tag (three letters and a NUL, as some writers left
        // them) is that version's frame.
        int idVersion = major;
        bool validId = true;
        for (int i = 0; i < idLen; ++i)
            if (!isFrameIdChar(id[i]) && !(id[i] >= 'a' && id[i] <= 'z')) {
                if (i == 3 && id[i] == 0)
                    idVersion = 2;
                else
                    validId = false;
            }
        const qint64 dataAt = pos + headerLen;
        qint64 size;
        if (major == 2) {
            size = (qint64(static_cast<unsigned char>(fh[3])) << 16) | (static_cast<unsigned char>(fh[4]) << 8) |
                   static_cast<unsigned char>(fh[5]);
        } else if ((fh[4] | fh[5] | fh[6] | fh[7]) & 0x80) {
            size = bigEndian32(fh, 4);
        } else {
            // Some writers put plain sizes in 2.4: taken when only that reading lands on a frame.
            // And some put sync-safe ones in 2.3: taken when the plain one runs past the tag
            // and only that reading lands on a frame.
            const qint64 safe = synchsafe(fh, 4);
            const qint64 plain = bigEndian32(fh, 4);
            if (major == 3) {
                size = plain;
                if (plain > end - dataAt && landsOnFrame(body, dataAt + safe, end))
                    size = safe;
            } else {
                size = safe;
                if (plain != size && !landsOnFrame(body, dataAt + size, end) && landsOnFrame(body, dataAt + plain, end))
                    size = plain;
            }
        }
        // A frame whose id is no frame id is passed over by its size, when that lies within the
        // tag; otherwise the rest of the tag is damaged.
        if (!validId) {
            if (size > end - dataAt || !holds(dataAt + size))
                return true;
            pos = dataAt + size;
            continue;
        }
        // A size past the end of a tag the file holds whole is wrong: the frame holds the rest
        // of the tag, and is its last. Past the file's end (a cut file), it is dropped.
        if (size > end - dataAt) {
            if (!wholeTag)
                break;
            // (The body of a tag unsynchronised as a whole is measured on a copy of the reader,
            // which this one's reads go on from.)
            size = (wholeUnsync ? ResyncedBody(src, 10, tagEnd).length() : end) - dataAt;
            if (size < 0)
                break;
        }

        // What a known frame holds is read before the frame's end is looked for: the body is
        // read forward.
        Field field = Field::TrackNum;
        int known = lookup(id, idVersion, field);
        if (known >= 0 && idVersion != major) // its place among the later version's ids
            for (int i = 0; i < int(std::size(kFrames34)); ++i)
                if (kFrames34[i].field == field) {
                    known = i;
                    break;
                }
        bool take = known >= 0;
        const int formatFlags = major == 2 ? 0 : static_cast<unsigned char>(fh[9]);
        qint64 skip = 0;
        bool unsync = false;
        bool compressed = false;
        if (major == 3) {
            if (formatFlags & 0x40) // encrypted
                take = false;
            compressed = formatFlags & 0x80;
            if (compressed)
                skip += 4;          // the size it unpacks to, before the packed bytes
            if (formatFlags & 0x20)
                skip += 1;          // group id
        } else if (major == 4) {
            if (formatFlags & 0x04)
                take = false;
            compressed = formatFlags & 0x08; // only with a data length indicator
            if (compressed && !(formatFlags & 0x01))
                take = false;
            if (formatFlags & 0x40)
                skip += 1;
            if (formatFlags & 0x01)
                skip += 4;          // data length indicator
            unsync = tagUnsync || (formatFlags & 0x02);
        }
        QByteArrayView data;
        if (take && skip <= size)
            data = bytesAt(dataAt + skip, std::min(size - skip, kMaxFrameRead), dataRead);
        if (!holds(dataAt + size))
            break;
        pos = dataAt + size;
        if (!take || skip > size)
            continue;
        if (unsync) {
            dataRead = resync(data.toByteArray());
            data = dataRead;
        }
        if (compressed) {
            dataRead = inflated(data);
            if (dataRead.isEmpty())
                continue;
            data = dataRead;
        }
        QStringList values = frameValues(field, data);
        if (field == Field::Comment) {
            // One comment is the song's: the first without a description, else the first.
            const bool plain = plainComment(data);
            if (commentAt >= 0) {
                if (plainCommentKept || !plain)
                    continue;
                frames[commentAt].text = joined(values);
                frames[commentAt].values = std::move(values);
                plainCommentKept = true;
                continue;
            }
            commentAt = frames.size();
            plainCommentKept = plain;
        }
        // A text frame whose id came before (taggers repeat TPE1 for each artist of a 2.3 tag)
        // adds its values to that frame's, as one frame of several values would hold them.
        if (id[0] == 'T' || id[0] == 't') {
            if (const qsizetype earlier = textFrameAt[known]; earlier >= 0) {
                Frame& first = frames[earlier];
                for (const QString& v : values)
                    if (first.text.size() < kMaxText && !first.values.contains(v)) {
                        first.values.append(v);
                        first.text = joined(first.values);
                    }
                continue;
            }
            textFrameAt[known] = frames.size();
        }
        Frame& frame = frames.emplaceBack();
        frame.field = field;
        frame.text = joined(values);
        frame.values = std::move(values);
    }
    return true;
}

}
