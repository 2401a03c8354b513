#include "platform/durations.h"
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

using binfile::be16;
using binfile::be32;
using binfile::be64;
using binfile::le16;
using binfile::le32;
using binfile::le64;

namespace durations {
namespace {

// Most boxes, chunks or objects a reader walks before giving up on a damaged file.
constexpr int kMaxSteps = 4096;

// Whether the bytes at `at` are those of the text (none past the end).
bool bytesAre(const QByteArray& b, qint64 at, const char* text)
{
    const qint64 n = qint64(std::strlen(text));
    return at >= 0 && at + n <= b.size() && std::memcmp(b.constData() + at, text, size_t(n)) == 0;
}

qint64 msOf(double units, double perSecond)
{
    if (!(perSecond > 0) || !(units > 0) || !std::isfinite(units / perSecond))
        return 0;
    const double ms = units * 1000.0 / perSecond;
    return ms < 9.0e15 ? static_cast<qint64>(std::llround(ms)) : 0;
}

// An 80-bit IEEE extended number (the AIFF sample rate).
double extended80(const QByteArray& b, qint64 at)
{
    if (at + 10 > b.size())
        return 0;
    const int exponent = be16(b, at) & 0x7FFF;
    const quint64 mantissa = be64(b, at + 2);
    if ((be16(b, at) & 0x8000) || exponent == 0x7FFF || exponent == 0)
        return 0;
    return std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
}

// MPEG audio frame header fields.
struct MpegHeader {
    int version = 0;      // 1, 2 or 25 (2.5)
    int layer = 0;        // 1 to 3
    int bitrate = 0;      // bits per second
    int sampleRate = 0;
    int channels = 2;
    int frameBytes = 0;
    int samples = 0;      // samples per frame
};

// A frame of the free format (rate index 0) has no rate in its header: its length, without
// padding, is `freeBytes`, that of the stream's first frame (0: not known, so no frame).
bool parseMpegHeader(quint32 h, MpegHeader& m, int freeBytes = 0)
{
    if ((h & 0xFFE00000u) != 0xFFE00000u)
        return false;
    const int versionBits = (h >> 19) & 3;
    const int layerBits = (h >> 17) & 3;
    const int rateIndex = (h >> 12) & 15;
    const int srIndex = (h >> 10) & 3;
    if (versionBits == 1 || layerBits == 0 || (rateIndex == 0 && freeBytes <= 0) || rateIndex == 15 || srIndex == 3)
        return false;
    static const int kRates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2/2.5 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};        // MPEG-2/2.5 layer II, III
    static const int kSampleRates[3] = {44100, 48000, 32000};
    m.version = versionBits == 3 ? 1 : (versionBits == 2 ? 2 : 25);
    m.layer = 4 - layerBits;
    const int table = m.version == 1 ? m.layer - 1 : (m.layer == 1 ? 3 : 4);
    m.sampleRate = kSampleRates[srIndex] / (m.version == 1 ? 1 : (m.version == 2 ? 2 : 4));
    m.channels = ((h >> 6) & 3) == 3 ? 1 : 2;
    const int padding = (h >> 9) & 1;
    m.samples = m.layer == 1 ? 384 : ((m.layer == 3 && m.version != 1) ? 576 : 1152);
    if (rateIndex == 0) {
        m.frameBytes = freeBytes + padding * (m.layer == 1 ? 4 : 1);
        m.bitrate = int(qint64(freeBytes) * m.sampleRate * 8 / m.samples);
    } else {
        m.bitrate = kRates[table][rateIndex] * 1000;
        if (m.layer == 1)
            m.frameBytes = (12 * m.bitrate / m.sampleRate + padding) * 4;
        else
            m.frameBytes = m.samples / 8 * m.bitrate / m.sampleRate + padding;
    }
    return m.frameBytes > 4;
}

// The bytes of a source from `from` on, `length` of them: a stream held in a chunk of another
// format, measured as a file of its own.
class Slice : public binfile::Source {
public:
    Slice(binfile::Source& src, qint64 from, qint64 length) : m_src(src), m_from(from), m_length(length) {}
    qint64 size() const override { return m_length; }
    QByteArray read(qint64 offset, qint64 count) override
    {
        if (offset < 0 || offset >= m_length || count <= 0)
            return {};
        return m_src.read(m_from + offset, std::min(count, m_length - offset));
    }
    void readInto(qint64 offset, qint64 count, QByteArray& out) override
    {
        if (offset < 0 || offset >= m_length || count <= 0)
            out.clear();
        else
            m_src.readInto(m_from + offset, std::min(count, m_length - offset), out);
    }

private:
    binfile::Source& m_src;
    const qint64 m_from;
    const qint64 m_length;
};

} // namespace

qint64 wavMs(binfile::Source& src)
{
    const QByteArray head = src.read(0, 12);
    const bool rf64 = head.startsWith("RF64"); // sizes past 4 GB, in its ds64 chunk
    // RIFX: the same chunks with their numbers written big-endian (made on Motorola machines).
    const bool bigEndian = head.startsWith("RIFX");
    if (head.size() < 12 || !(head.startsWith("RIFF") || rf64 || bigEndian) || head.mid(8, 4) != "WAVE")
        return 0;
    const auto u16 = [bigEndian](const QByteArray& b, qint64 at) { return bigEndian ? be16(b, at) : le16(b, at); };
    const auto u32 = [bigEndian](const QByteArray& b, qint64 at) { return bigEndian ? be32(b, at) : le32(b, at); };
    double bytesPerSecond = 0;
    bool mpeg = false; // MPEG audio frames, whose average rate (none for a variable one) is not to be trusted
    qint64 ds64Data = -1;
    qint64 pos = 12;
    for (int step = 0; step < kMaxSteps && pos + 8 <= src.size(); ++step) {
        const QByteArray chunk = src.read(pos, 8);
        const QByteArray id = chunk.left(4);
        const qint64 size = u32(chunk, 4);
        if (id == "fmt ") {
            const QByteArray fmt = src.read(pos + 8, 16);
            bytesPerSecond = u32(fmt, 8);
            mpeg = fmt.size() >= 2 && (u16(fmt, 0) == 0x50 || u16(fmt, 0) == 0x55);
        } else if (id == "ds64" && rf64) {
            const QByteArray ds64 = src.read(pos + 8, 16);
            if (ds64.size() == 16 && le64(ds64, 8) < quint64(src.size()))
                ds64Data = qint64(le64(ds64, 8));
        } else if (id == "data") {
            const qint64 there = src.size() - pos - 8;
            qint64 data = size;
            if (rf64 && size == 0xFFFFFFFF && ds64Data >= 0)
                data = ds64Data;
            else if (size == 0 || size == 0xFFFFFFFF) // streamed: the size was not known when written
                data = there;
            if (mpeg) {
                Slice frames(src, pos + 8, std::min(data, there));
                return mpegMs(frames);
            }
            return msOf(static_cast<double>(std::min(data, there)), bytesPerSecond);
        }
        pos += 8 + size + (size & 1);
    }
    return 0;
}

qint64 aiffMs(binfile::Source& src)
{
    const QByteArray head = src.read(0, 12);
    if (head.size() < 12 || !head.startsWith("FORM") || (head.mid(8, 4) != "AIFF" && head.mid(8, 4) != "AIFC"))
        return 0;
    qint64 pos = 12;
    for (int step = 0; step < kMaxSteps && pos + 8 <= src.size(); ++step) {
        const QByteArray chunk = src.read(pos, 8);
        const qint64 size = be32(chunk, 4);
        if (chunk.left(4) == "COMM") {
            const QByteArray comm = src.read(pos + 8, 18);
            return msOf(static_cast<double>(be32(comm, 2)), extended80(comm, 8));
        }
        pos += 8 + size + (size & 1);
    }
    return 0;
}

namespace {

// What the first packet of an Ogg stream says of its sound: the samples a second that its
// granule positions count, and the samples at the start that are not played (Opus). False for
// a stream that is no sound (video, subtitles, an index of the others).
bool oggAudioStream(const QByteArray& packet, double& rate, double& preSkip)
{
    rate = 0;
    preSkip = 0;
    if (packet.startsWith("\x01vorbis")) {
        rate = le32(packet, 12);
    } else if (packet.startsWith("OpusHead")) {
        rate = 48000;
        preSkip = le16(packet, 10);
    } else if (packet.startsWith("Speex   ")) {
        rate = le32(packet, 36);
    } else if (packet.startsWith("\x7F" "FLAC") && bytesAre(packet, 9, "fLaC") && packet.size() >= 30) {
        // The STREAMINFO block behind its 4-byte header: 20 bits of sample rate at its byte 10.
        const auto byte = [&packet](int at) { return quint32(static_cast<unsigned char>(packet[at])); };
        rate = byte(27) << 12 | byte(28) << 4 | byte(29) >> 4;
    } else {
        return false;
    }
    return rate > 0;
}

// The longest stretch at the end of an Ogg file searched for the sound's last page: other
// streams (a video) may have pages after it.
constexpr qint64 kMaxOggTail = qint64(4) << 20;

// The checksum of an Ogg page, its own field counted as zeros.
quint32 oggChecksum(const QByteArray& page)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    quint32 crc = 0;
    for (qsizetype i = 0; i < page.size(); ++i) {
        const quint8 byte = (i >= 22 && i < 26) ? 0 : quint8(page[i]);
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

// Whether the page at `at` is there whole and as written: a file cut short, or damaged, has a
// last page a decoder passes over.
bool wholeOggPage(binfile::Source& src, qint64 at)
{
    const QByteArray header = src.read(at, 27 + 255);
    if (header.size() < 27 || header.size() < 27 + static_cast<unsigned char>(header[26]))
        return false;
    const int segments = static_cast<unsigned char>(header[26]);
    qint64 body = 0;
    for (int i = 0; i < segments; ++i)
        body += static_cast<unsigned char>(header[27 + i]);
    const QByteArray page = src.read(at, 27 + segments + body);
    return page.size() == 27 + segments + body && oggChecksum(page) == le32(page, 22);
}

} // namespace

qint64 oggMs(binfile::Source& src)
{
    // The first page of every stream comes before any other page: the first of them whose
    // first packet is sound is the stream measured.
    qint64 serial = -1;
    double rate = 0;
    double preSkip = 0;
    qint64 pos = 0;
    for (int step = 0; step < kMaxSteps && serial < 0; ++step) {
        const QByteArray header = src.read(pos, 27);
        const bool page = header.size() == 27 && header.startsWith("OggS") && header[4] == 0;
        if (!page || (step > 0 && !(header[5] & 0x02))) // past the streams' first pages
            break;
        const int segments = static_cast<unsigned char>(header[26]);
        const QByteArray lacing = src.read(pos + 27, segments);
        if (lacing.size() < segments)
            break;
        qint64 body = 0;
        for (const char l : lacing)
            body += static_cast<unsigned char>(l);
        if (oggAudioStream(src.read(pos + 27 + segments, 64), rate, preSkip))
            serial = le32(header, 14);
        pos += 27 + segments + body;
    }
    if (serial < 0)
        return 0;
    // Its last whole page that ends a packet holds the number of samples up to there, all a
    // decoder plays. (A page holds at most 65,307 bytes; a page header read across two blocks is
    // read whole.)
    constexpr qint64 kBlock = 65536;
    const qint64 lowest = std::max<qint64>(0, src.size() - kMaxOggTail);
    for (qint64 end = src.size(); end > lowest;) {
        const qint64 start = std::max(lowest, end - kBlock);
        const QByteArray tail = src.read(start, end - start + 27);
        for (qint64 at = tail.lastIndexOf("OggS", end - start - 1); at >= 0;
             at = at > 0 ? tail.lastIndexOf("OggS", at - 1) : -1) {
            if (at + 27 > tail.size() || tail[at + 4] != 0 || le32(tail, at + 14) != serial)
                continue;
            const qint64 granule = static_cast<qint64>(le64(tail, at + 6)); // -1: no packet ends here
            if (granule > 0 && wholeOggPage(src, start + at))
                return msOf(static_cast<double>(granule) - preSkip, rate);
        }
        end = start;
    }
    return 0;
}

qint64 mp4Ms(binfile::Source& src)
{
    const QByteArray head = src.read(0, 8);
    if (head.size() < 8 || head.mid(4, 4) != "ftyp")
        return 0;
    // Walks the boxes from `start` to `end` looking for `type`; gives its data offset and size.
    auto find = [&src](qint64 start, qint64 end, const char* type, qint64& dataAt, qint64& dataSize) {
        qint64 pos = start;
        for (int step = 0; step < kMaxSteps && pos + 8 <= end; ++step) {
            const QByteArray box = src.read(pos, 16);
            quint64 size = be32(box, 0);
            qint64 headerSize = 8;
            if (size == 1) {
                size = be64(box, 8);
                headerSize = 16;
            } else if (size == 0) {
                size = static_cast<quint64>(end - pos);
            }
            if (size < static_cast<quint64>(headerSize) || size > static_cast<quint64>(end - pos))
                return false;
            if (box.mid(4, 4) == type) {
                dataAt = pos + headerSize;
                dataSize = static_cast<qint64>(size) - headerSize;
                return true;
            }
            pos += static_cast<qint64>(size);
        }
        return false;
    };
    qint64 moovAt = 0, moovSize = 0, mvhdAt = 0, mvhdSize = 0;
    if (!find(0, src.size(), "moov", moovAt, moovSize) || !find(moovAt, moovAt + moovSize, "mvhd", mvhdAt, mvhdSize))
        return 0;
    const QByteArray mvhd = src.read(mvhdAt, std::min<qint64>(mvhdSize, 32));
    if (mvhd.isEmpty())
        return 0;
    if (mvhd[0] == 1)
        return mvhd.size() >= 32 ? msOf(static_cast<double>(be64(mvhd, 24)), be32(mvhd, 20)) : 0;
    return mvhd.size() >= 20 ? msOf(be32(mvhd, 16), be32(mvhd, 12)) : 0;
}

qint64 asfMs(binfile::Source& src)
{
    static const QByteArray kHeader("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    static const QByteArray kFileProperties("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
    const QByteArray head = src.read(0, 30);
    if (head.size() < 30 || head.left(16) != kHeader)
        return 0;
    const qint64 headerEnd = static_cast<qint64>(std::min<quint64>(le64(head, 16), static_cast<quint64>(src.size())));
    const quint32 objects = le32(head, 24);
    qint64 pos = 30;
    for (quint32 i = 0; i < objects && i < static_cast<quint32>(kMaxSteps) && pos + 24 <= headerEnd; ++i) {
        const QByteArray obj = src.read(pos, 24);
        const quint64 size = le64(obj, 16);
        if (obj.left(16) == kFileProperties) {
            const QByteArray props = src.read(pos, 88);
            if (props.size() < 88)
                return 0;
            const double playMs = static_cast<double>(le64(props, 64)) / 10000.0;
            const double prerollMs = static_cast<double>(le64(props, 80));
            const double ms = playMs > prerollMs ? playMs - prerollMs : playMs;
            return msOf(ms, 1000);
        }
        if (size < 24 || size > static_cast<quint64>(headerEnd - pos))
            return 0;
        pos += static_cast<qint64>(size);
    }
    return 0;
}

namespace {

qint64 synchsafe32(const QByteArray& b, qint64 at)
{
    return (qint64(b[at] & 0x7F) << 21) | (qint64(b[at + 1] & 0x7F) << 14) | (qint64(b[at + 2] & 0x7F) << 7) |
           qint64(b[at + 3] & 0x7F);
}

} // namespace

qint64 afterLeadingTags(binfile::Source& src)
{
    qint64 at = 0;
    for (int step = 0; step < kMaxSteps; ++step) {
        const QByteArray h = src.read(at, 10);
        // A tag switched off by an older sync of ours: its "ID3" made "000", the rest of it kept.
        // Its version, flags and size must read as a tag's, and it must end within the file.
        const bool switchedOff = at == 0 && h.startsWith("000");
        if (h.size() < 10 || !(h.startsWith("ID3") || switchedOff) || h[3] < 2 || h[3] > 4 ||
            ((h[6] | h[7] | h[8] | h[9]) & 0x80))
            break;
        const qint64 length = 10 + synchsafe32(h, 6) + ((h[3] == 4 && (h[5] & 0x10)) ? 10 : 0);
        if (switchedOff && (quint8(h[4]) == 0xFF || (h[5] & 0x0F) || length > src.size()))
            break;
        at += length;
    }
    return std::min(at, src.size());
}

namespace {

// The audio bytes of a file, read forward a block at a time into one buffer: a first block of
// 4 KB (where a Xing or VBRI frame count is found), then blocks twice as large each time up to
// 64 KB (a walk through every frame).
class AudioWindow {
public:
    AudioWindow(binfile::Source& src, qint64 end) : m_src(src), m_end(end) {}
    // The four bytes at `at` as a big-endian number; 0 where fewer than four lie before the end.
    quint32 word(qint64 at)
    {
        if (at < 0 || at + 4 > m_end)
            return 0;
        if (at < m_base || at + 4 > m_base + m_bytes.size()) {
            load(at, m_block);
            m_block = std::min(kBlock, m_block * 2);
            if (m_bytes.size() < 4)
                return 0;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.constData() + (at - m_base));
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    }
    // Reads `count` bytes from `at` (fewer at the end), which word() then finds without reading.
    void load(qint64 at, qint64 count)
    {
        m_base = at;
        m_src.readInto(at, std::min(count, m_end - at), m_bytes);
    }
    qint64 end() const { return m_end; }

private:
    static constexpr qint64 kBlock = 64 * 1024;
    qint64 m_block = 4096;
    binfile::Source& m_src;
    qint64 m_end;
    qint64 m_base = 0;
    QByteArray m_bytes;
};

bool sameKind(const MpegHeader& a, const MpegHeader& b)
{
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

// A header at `at` that its next frame confirms (or that ends the audio).
bool confirmedFrame(AudioWindow& audio, qint64 at, MpegHeader& m, int freeBytes = 0)
{
    if (!parseMpegHeader(audio.word(at), m, freeBytes))
        return false;
    const qint64 next = at + m.frameBytes;
    if (next + 4 > audio.end())
        return next <= audio.end(); // the last frame
    MpegHeader n;
    return parseMpegHeader(audio.word(next), n, freeBytes) && sameKind(n, m);
}

// The bits that stay the same from frame to frame of a free-format stream: the sync, version,
// layer, rate index (0) and sample rate.
constexpr quint32 kFreeStream = 0xFFFEFC00u;
// The shortest and longest free-format frame looked for, in bytes.
constexpr qint64 kMinFreeFrame = 16;
constexpr qint64 kMaxFreeFrame = 8192;

// A free-format frame at `at`: its header holds no rate, so its length is the distance to the
// next header of the same stream, as a decoder finds it, when the header after that stands where
// this length puts it (or the audio ends there). Gives the length without padding.
bool freeFormatFrame(AudioWindow& audio, qint64 at, MpegHeader& m, int& freeBytes)
{
    const quint32 h = audio.word(at);
    if ((h & 0xFFE0F000u) != 0xFFE00000u || !parseMpegHeader(h, m, int(kMaxFreeFrame)))
        return false;
    const int padding = ((h >> 9) & 1) * (m.layer == 1 ? 4 : 1);
    for (qint64 next = at + kMinFreeFrame; next - at <= kMaxFreeFrame && next + 4 <= audio.end(); ++next) {
        if ((audio.word(next) & kFreeStream) != (h & kFreeStream))
            continue;
        const int bytes = int(next - at) - padding;
        MpegHeader n;
        if (!parseMpegHeader(audio.word(next), n, bytes))
            continue;
        const qint64 after = next + n.frameBytes;
        if (after + 4 > audio.end() ? after <= audio.end() : (audio.word(after) & kFreeStream) == (h & kFreeStream)) {
            freeBytes = bytes;
            return parseMpegHeader(h, m, freeBytes);
        }
    }
    return false;
}

// The length of an ID3v2 tag whose header stands at `at`, its footer included; 0 for none.
qint64 id3v2Length(AudioWindow& audio, qint64 at)
{
    const quint32 head = audio.word(at);
    const quint32 flags = audio.word(at + 4);
    const quint32 size = audio.word(at + 6);
    const int version = int(head & 0xFF);
    if ((head >> 8) != 0x494433 || version < 2 || version > 4 || (flags >> 24) == 0xFF || (size & 0x80808080u) ||
        at + 10 > audio.end())
        return 0;
    const qint64 body = (qint64(size >> 24) << 21) | (qint64((size >> 16) & 0x7F) << 14) |
                        (qint64((size >> 8) & 0x7F) << 7) | qint64(size & 0x7F);
    return 10 + body + ((version == 4 && (flags & 0x00100000u)) ? 10 : 0);
}

// The lowest and highest rates of frames of this kind, in bits per second.
void rateBounds(const MpegHeader& m, double& low, double& high)
{
    low = m.version == 1 || m.layer == 1 ? 32000 : 8000;
    high = m.layer == 1 ? 448000 : (m.version == 1 ? (m.layer == 2 ? 384000 : 320000) : 160000);
}

} // namespace

void mpegAudioRange(binfile::Source& src, qint64& start, qint64& end)
{
    start = afterLeadingTags(src);
    end = src.size();
    QByteArray last; // bytes from lastAt on, read again only when the end moves before them
    qint64 lastAt = end;
    for (int step = 0; step < 8 && end > start; ++step) {
        if (end - std::min<qint64>(160, end - start) < lastAt) {
            lastAt = std::max(start, end - 320);
            last = src.read(lastAt, end - lastAt);
        }
        const qint64 n = std::min<qint64>(end - lastAt, last.size()); // bytes of `last` before the end
        auto at = [&](qint64 back, const char* text) { // `text` stands `back` bytes before the end
            return n >= back && std::memcmp(last.constData() + n - back, text, std::strlen(text)) == 0;
        };
        if (at(128, "TAG")) {
            end -= 128;
        } else if (at(32, "APETAGEX")) {
            const qint64 size = le32(last, n - 32 + 12) + ((le32(last, n - 32 + 20) & 0x80000000u) ? 32 : 0);
            if (size < 32 || size > end - start)
                break;
            end -= size;
        } else if (at(10, "3DI") && !(be32(last, n - 4) & 0x80808080u)) {
            const qint64 size = 20 + synchsafe32(last, n - 4);
            if (size > end - start)
                break;
            end -= size;
        } else if (at(15, "") && (at(9, "LYRICS200") || at(9, "LYRICSEND"))) {
            // Lyrics3: from "LYRICSBEGIN" on, its size (version 2) in six digits before the end
            // mark; version 1 is found by its beginning, at most 5,100 bytes before.
            qint64 from = -1;
            if (at(9, "LYRICS200")) {
                bool ok = false;
                const qint64 size = QByteArray(last.constData() + n - 15, 6).toLongLong(&ok);
                if (ok && size >= 11 && size + 15 <= end - start)
                    from = end - 15 - size;
            } else {
                const qint64 lowest = std::max(start, end - 5100 - 9);
                const QByteArray tail = src.read(lowest, end - lowest);
                const qsizetype b = tail.lastIndexOf("LYRICSBEGIN");
                if (b >= 0)
                    from = lowest + b;
            }
            if (from < 0 || src.read(from, 11) != "LYRICSBEGIN")
                break;
            end = from;
        } else {
            break;
        }
    }
}

namespace {

// The encoder's delay and padding, in samples, from the encoder's tag behind a Xing or Info
// header that begins at `at` in the frame (the tag's version text starts with a letter); both 0
// when there is none.
void encoderGap(const QByteArray& frame, qint64 at, quint32 flags, int& delay, int& padding)
{
    const qint64 tag = at + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) +
                       ((flags & 8) ? 4 : 0);
    if (tag + 24 > frame.size() || !std::isalpha(static_cast<unsigned char>(frame[tag])))
        return;
    const auto byte = [&frame](qint64 i) { return int(static_cast<unsigned char>(frame[i])); };
    delay = (byte(tag + 21) << 4) | (byte(tag + 22) >> 4);
    padding = ((byte(tag + 22) & 0x0F) << 8) | byte(tag + 23);
}

// The rate of the first confirmed frame of this kind within 4 KB from `at`; 0 for none.
int rateNear(binfile::Source& src, const MpegHeader& kind, qint64 at, qint64 end)
{
    AudioWindow probe(src, end);
    MpegHeader f;
    for (qint64 p = at; p + 4 <= std::min(end, at + 4096); ++p)
        if ((probe.word(p) >> 24) == 0xFF && confirmedFrame(probe, p, f) && sameKind(f, kind))
            return f.bitrate;
    return 0;
}

// Whether a header's count of `seconds` fits the stream from its first sound frame at `at`: a
// stream of one rate holds bytes for as many seconds as the count (within two frames). A header
// of a constant rate is held to its first frame's rate; another is doubted only when frames in
// the middle and near the end have that rate too.
bool countFitsTheStream(binfile::Source& src, const MpegHeader& m, qint64 at, qint64 end, double seconds,
                        bool constantRate)
{
    const QByteArray head = src.read(at, 4);
    MpegHeader first;
    if (head.size() < 4 || !parseMpegHeader(be32(head, 0), first) || !sameKind(first, m) || first.bitrate <= 0)
        return true;
    const double byRate = double(end - at) * 8 / first.bitrate;
    if (std::abs(byRate - seconds) <= 2.0 * m.samples / m.sampleRate)
        return true;
    if (constantRate)
        return false;
    for (const qint64 probe : {at + (end - at) / 2, end - std::min<qint64>(end - at, 8192)})
        if (rateNear(src, m, probe, end) != first.bitrate)
            return true;
    return false;
}

// Free-format candidates a search for the first frame measures before it looks for ordinary
// frames only: each costs a look as far as the longest free-format frame.
constexpr int kMaxFreeFormatTries = 64;

} // namespace

qint64 mpegMs(binfile::Source& src)
{
    qint64 start = 0, end = 0;
    mpegAudioRange(src, start, end);
    AudioWindow audio(src, end);
    if (start > 0 && audio.word(start) == 0x664C6143) // "fLaC" behind an ID3v2 tag
        return flacMs(src);
    if ((audio.word(start) & 0xFFF60000u) == 0xFFF00000u) // AAC in ADTS frames (layer bits 00)
        if (const qint64 ms = adtsMs(src); ms > 0)
            return ms;
    // The first frame header that its neighbour confirms, past any padding or junk before it,
    // within the longest gap a scan passes over.
    MpegHeader m;
    int freeBytes = 0;
    int freeTries = 0;
    qint64 frameAt = start;
    const qint64 searchEnd = std::min(end, start + kMaxFrameGap + 4);
    for (; frameAt + 4 <= searchEnd; ++frameAt) {
        const quint32 h = audio.word(frameAt);
        if ((h >> 24) != 0xFF)
            continue;
        if (confirmedFrame(audio, frameAt, m))
            break;
        if ((h & 0xFFE0F000u) == 0xFFE00000u && freeTries < kMaxFreeFormatTries) {
            ++freeTries;
            if (freeFormatFrame(audio, frameAt, m, freeBytes))
                break;
        }
    }
    if (frameAt + 4 > searchEnd)
        return 0;

    // A frame count from a Xing / Info or a VBRI header in the first frame, when the audio
    // there can hold that many frames.
    int sideInfo = m.version == 1 ? (m.channels == 1 ? 17 : 32) : (m.channels == 1 ? 9 : 17);
    if (m.layer != 3)
        sideInfo = 0;
    const QByteArray frame = src.read(frameAt, std::max(m.frameBytes, 64));
    const bool xing = bytesAre(frame, 4 + sideInfo, "Xing") || bytesAre(frame, 4 + sideInfo, "Info");
    const bool vbri = !xing && bytesAre(frame, 36, "VBRI");
    double frames = -1;
    qint64 bytes = -1; // of the stream, its header frame included, when the header gives them
    int delay = 0, padding = 0; // samples the encoder put before and after the sound
    if (xing) {
        const quint32 flags = be32(frame, 8 + sideInfo);
        if (flags & 1)
            frames = be32(frame, 12 + sideInfo);
        if (flags & 2)
            bytes = be32(frame, 12 + sideInfo + ((flags & 1) ? 4 : 0));
        encoderGap(frame, 4 + sideInfo, flags, delay, padding);
    } else if (vbri) {
        bytes = be32(frame, 36 + 10);
        frames = be32(frame, 36 + 14);
    }
    // The count is that of the stream the header was written for: files joined after it, or a
    // file cut short, hold other sound than it tells, and their frames are counted instead.
    // A count without the bytes it was made over cannot be told from one of a stream joined to
    // others: the frames are counted.
    if (bytes < 0 || std::abs(end - frameAt - bytes) > 2 * qint64(m.frameBytes))
        frames = -1;
    if (frames >= 0) {
        double low = 0, high = 0;
        rateBounds(m, low, high);
        const double seconds = frames * m.samples / m.sampleRate;
        const double rate = seconds > 0 ? double(end - frameAt) * 8 / seconds : 0;
        const bool constantRate = bytesAre(frame, 4 + sideInfo, "Info");
        if (rate >= low * 0.9 && rate <= high * 1.1 &&
            countFitsTheStream(src, m, frameAt + m.frameBytes, end, seconds, constantRate)) {
            // What a player that leaves out the encoder's delay and padding plays: the length
            // of the sound the encoder was given.
            const double sound = frames * m.samples - delay - padding;
            return msOf(sound > 0 ? sound : frames * m.samples, m.sampleRate);
        }
    }
    if (xing || vbri)
        frameAt += m.frameBytes; // the header frame holds no sound

    // Every frame's own length, so a variable rate counts as it plays: no look at some frames
    // can tell the rate of those between. Junk between frames is passed over to the next
    // confirmed header; a gap longer than a scan passes over ends the sound there (a download
    // that stopped half-way, the rest of its room zeros). Where the sample rate changes (files
    // joined), the frames of each rate count at their own.
    double seconds = 0; // in the frames before the last change of rate
    double samples = -(delay + padding); // since then; the encoder's delay and padding are no sound
    // The last two headers of the stream met, with their frames' bytes: a stream repeats a few
    // headers (padded or not) again and again, each parsed once.
    struct Seen {
        quint32 word = 0;
        int bytes = 0;
    } seen[2];
    qint64 pos = frameAt;
    while (pos + 4 <= end) {
        MpegHeader f;
        const quint32 h = audio.word(pos);
        int bytes = h == seen[0].word ? seen[0].bytes : (h == seen[1].word ? seen[1].bytes : 0);
        if (!bytes && parseMpegHeader(h, f, freeBytes) && sameKind(f, m)) {
            bytes = f.frameBytes;
            seen[1] = seen[0];
            seen[0] = {h, bytes};
        }
        if (bytes) {
            samples += pos + bytes <= end ? m.samples : double(m.samples) * (end - pos) / bytes;
            pos += bytes;
            continue;
        }
        // An ID3v2 tag where the next frame was due (a tag written between joined files, or
        // one appended at the end without a footer) is passed over whole, frames that its
        // bytes may hold (a sample, a picture) not counted.
        if (const qint64 tag = id3v2Length(audio, pos); tag > 0) {
            pos += tag;
            continue;
        }
        const qint64 gapEnd = std::min(end, pos + kMaxFrameGap + 4);
        while (pos + 4 <= gapEnd &&
               !((audio.word(pos) >> 24) == 0xFF && confirmedFrame(audio, pos, f, freeBytes) && f.layer == m.layer))
            ++pos;
        if (pos + 4 > gapEnd)
            break;
        if (!sameKind(f, m)) {
            seconds += samples / m.sampleRate;
            samples = 0;
            m = f;
            seen[0] = seen[1] = Seen();
        }
    }
    return seconds > 0 ? msOf(seconds + samples / m.sampleRate, 1) : msOf(samples, m.sampleRate);
}

qint64 adtsMs(binfile::Source& src)
{
    // Each frame's header gives its length and its blocks of 1,024 samples; the frames are
    // walked until one is not where the last one's length puts it.
    static const int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    qint64 start = 0, end = 0;
    mpegAudioRange(src, start, end);
    AudioWindow audio(src, end);
    const auto header = [&audio](qint64 at, int& rateIndex, qint64& length, int& blocks) {
        const quint32 a = audio.word(at);
        if ((a & 0xFFF60000u) != 0xFFF00000u)
            return false;
        const quint32 b = audio.word(at + 4);
        rateIndex = int((a >> 10) & 15);
        length = qint64(((a & 3) << 11) | (b >> 21));
        blocks = int((b >> 8) & 3) + 1;
        return rateIndex < 13 && length >= 7;
    };
    int rateIndex = 0, blocks = 0;
    qint64 length = 0;
    if (!header(start, rateIndex, length, blocks))
        return 0;
    const int firstRate = rateIndex;
    double samples = 0;
    for (qint64 pos = start; pos + 7 <= end && header(pos, rateIndex, length, blocks) && rateIndex == firstRate;
         pos += length) {
        if (pos == start && pos + length + 7 <= end) { // the first frame, confirmed by the next
            int r = 0, n = 0;
            qint64 l = 0;
            if (!header(pos + length, r, l, n) || r != firstRate)
                return 0;
        }
        samples += 1024.0 * blocks;
    }
    return msOf(samples, kRates[firstRate]);
}

qint64 flacMs(binfile::Source& src)
{
    const qint64 at = afterLeadingTags(src);
    const QByteArray head = src.read(at, 8 + 34);
    if (head.size() < 8 + 34 || !head.startsWith("fLaC") || (head[4] & 0x7F) != 0)
        return 0;
    // STREAMINFO: 20 bits of sample rate, 3 of channels, 5 of sample size, 36 of total samples.
    const QByteArray info = head.mid(8);
    const quint32 rate = (quint32(static_cast<unsigned char>(info[10])) << 12) |
                         (quint32(static_cast<unsigned char>(info[11])) << 4) |
                         (quint32(static_cast<unsigned char>(info[12])) >> 4);
    const quint64 total = (quint64(static_cast<unsigned char>(info[13]) & 0x0F) << 32) | be32(info, 14);
    return msOf(double(total), rate);
}

qint64 ofSource(binfile::Source& src)
{
    const QByteArray head = src.read(0, 16);
    if (head.startsWith("RIFF") || head.startsWith("RF64") || head.startsWith("RIFX")) {
        // Another RIFF form (RMP3) holds MPEG audio as it is, found by its frames.
        if (bytesAre(head, 8, "WAVE"))
            return wavMs(src);
        return mpegMs(src);
    }
    if (head.startsWith("FORM"))
        return aiffMs(src);
    if (head.startsWith("OggS"))
        return oggMs(src);
    if (bytesAre(head, 4, "ftyp"))
        return mp4Ms(src);
    if (head.startsWith("\x30\x26\xB2\x75"))
        return asfMs(src);
    if (head.startsWith("fLaC"))
        return flacMs(src);
    return mpegMs(src); // which passes a FLAC file behind an ID3v2 tag on to flacMs
}

qint64 ofFile(const QString& windowsPath)
{
    binfile::FileSource src(windowsPath);
    return src.isOpen() ? ofSource(src) : 0;
}

}
