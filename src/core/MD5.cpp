/*
 * Computes the class's MD5 digest over 64-byte blocks. MD5Init sets the four registers and zeroes
 * the byte count, and MD5Update copies bytes into m_buffer and runs transform on each full block.
 * MD5Final feeds the padding and the length through MD5Update, and GetValues prints the registers.
 * Both Digest methods run that whole sequence, so each call starts from fresh registers and one
 * object can be reused.
 */
#include "core/MD5.h"
#include "platform/fs.h"
#include "platform/textfile.h"
#include <stdexcept>

namespace {

// Additive constants for transform, indexed by the step number 0 to 63.
constexpr std::uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Rotation amounts by round (row) and by step within the round modulo 4 (column): step 17 uses
// kShift[1][1] = 9.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The & 31 keeps the right shift below 32 when s is 0, where v >> 32 would be undefined; rotl(v,
// 0) returns v.
inline std::uint32_t rotl(std::uint32_t v, int s) { return (v << s) | (v >> ((32 - s) & 31)); }

// Only the low byte is printed, as two upper-case hex digits: 0x1A3 gives "A3".
QString hexByte(unsigned v) { return QString::asprintf("%02X", v & 0xFF); }

}

MD5::MD5() { MD5Init(); }

// Cast to signed, so a register at or above 0x80000000 prints as a negative number.
QString MD5::RegisterA() const { return QString::number(static_cast<qint32>(m_state[0])); }
QString MD5::RegisterB() const { return QString::number(static_cast<qint32>(m_state[1])); }
QString MD5::RegisterC() const { return QString::number(static_cast<qint32>(m_state[2])); }
QString MD5::RegisterD() const { return QString::number(static_cast<qint32>(m_state[3])); }

void MD5::MD5Init()
{
    m_byteCount = 0;
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
}

void MD5::MD5Update(qint32 InputLen, const QByteArray& InputBuffer)
{
    // The fill position within the current block, taken before the count grows; the modulo on the
    // unsigned count keeps it in 0 to 63.
    int pos = static_cast<int>(static_cast<quint32>(m_byteCount) % 64);
    m_byteCount += InputLen;
    // Stops at the shorter of the stated length and the buffer, so a larger InputLen only raises
    // the count.
    for (qint32 i = 0; i < InputLen && i < InputBuffer.size(); ++i) {
        m_buffer[pos++] = static_cast<unsigned char>(InputBuffer[i]);
        if (pos == 64) {
            transform();
            pos = 0;
        }
    }
}

void MD5::MD5Final()
{
    const qint32 n = m_byteCount;
    // Only the low 32 bits of the bit count are stored, lowest byte first; the upper four bytes of
    // the length field stay zero.
    const std::uint32_t bits = static_cast<std::uint32_t>(n) * 8u;
    QByteArray lengthField(8, '\0');
    for (int i = 0; i < 4; ++i)
        lengthField[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);

    const int b = static_cast<int>(static_cast<quint32>(n) % 64);
    qint32 padLen;
    // For n = 10, b is 10 and 46 padding bytes (0x80, then zeros) follow; with the 8 length bytes
    // the data reaches exactly 64 and ends on a transform.
    if (b < 56)
        padLen = 56 - b;
    else if (b == 56)
        padLen = 0;
    else
        padLen = 120 - n; // below zero once n reaches 64: the count drops back to 120

    // A pad length of zero or less makes an empty array, so MD5Update then adds no bytes.
    QByteArray padding(padLen > 0 ? padLen : 0, '\0');
    if (padLen > 0)
        padding[0] = static_cast<char>(0x80);
    MD5Update(padLen, padding);
    MD5Update(8, lengthField);
}

QString MD5::GetValues() const
{
    QString out;
    // The initial register 0x67452301 comes out as 01234567.
    for (std::uint32_t r : m_state)
        for (int i = 0; i < 4; ++i)
            out += hexByte(r >> (8 * i));
    return out;
}

QString MD5::DigestStrToHexStr(const QString& SourceString)
{
    // Checked before MD5Init, so a throw leaves the registers of the previous digest untouched.
    if (SourceString.size() > 32767)
        throw std::overflow_error("Overflow");
    MD5Init();
    const QByteArray bytes = textfile::toAnsi(SourceString);
    MD5Update(static_cast<qint32>(bytes.size()), bytes);
    MD5Final();
    return GetValues();
}

QString MD5::DigestFileToHexStr(const QString& FileName)
{
    QByteArray data;
    // The whole file is read first; an unreadable file returns an empty string without touching
    // the registers.
    if (!fs::readAll(FileName, data, fs::cap::kProgram))
        return QString();
    MD5Init();
    // Feeding 64-byte pieces gives the same registers as one MD5Update with all the bytes, since
    // the fill position carries across calls through the count.
    for (qsizetype i = 0; i < data.size(); i += 64) {
        const QByteArray block = data.mid(i, 64);
        MD5Update(static_cast<qint32>(block.size()), block);
    }
    MD5Final();
    return GetValues();
}

qint32 MD5::LongLeftRotate(qint32& value, qint32& bits)
{
    // Brings bits into 0 to 31 even when negative: -1 becomes 31 and 33 becomes 1.
    bits = ((bits % 32) + 32) % 32;
    value = static_cast<qint32>(rotl(static_cast<std::uint32_t>(value), bits));
    return value;
}

void MD5::transform()
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = std::uint32_t(m_buffer[i * 4]) | (std::uint32_t(m_buffer[i * 4 + 1]) << 8) |
               (std::uint32_t(m_buffer[i * 4 + 2]) << 16) | (std::uint32_t(m_buffer[i * 4 + 3]) << 24);
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int k;
        // Round 0 takes the words in order; round 1 steps k = (5i+1) mod 16, so i = 17 reads word
        // 6.
        const int round = i / 16;
        switch (round) {
        case 0: f = (b & c) | (~b & d); k = i; break;
        case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
        }
        const std::uint32_t tmp = d;
        d = c;
        c = b;
        b = b + rotl(a + f + x[k] + kT[i], kShift[round][i % 4]);
        a = tmp;
    }
    // The block's result is added to the registers rather than replacing them, which chains each
    // block onto the blocks before it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}
