#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

// MD5 digest of a string as 32 upper-case hex digits. The block transform is the standard
// one; the final padding is this class's own for some lengths (see MD5Final), and every digest
// stored in "rss.old" depends on it, so it must not be "corrected".
//
// The class traps nothing: a string longer than 32767 characters throws std::overflow_error.
class MD5 {
public:
    MD5();

    // The registers as the decimal text of their signed 32-bit value.
    QString RegisterA() const;
    QString RegisterB() const;
    QString RegisterC() const;
    QString RegisterD() const;

    // Digest of a file's contents (Windows path), read in blocks of 64 bytes; "" when unreadable.
    QString DigestFileToHexStr(const QString& FileName);
    // Digest of a string, one byte per character in the Windows-1252 code page.
    QString DigestStrToHexStr(const QString& SourceString);

    // A, B, C, D, each as its four bytes lowest first, two hex digits a byte.
    QString GetValues() const;

    void MD5Init();
    // Padding and length. With b = byte count mod 64: 0-55 as the standard; 56 adds no padding;
    // 57-63 pads 120 - count bytes, which for counts of 64 or more is negative: no padding is
    // added and the count drops to 120, so the tail bytes past the 56th enter only via the length.
    void MD5Final();
    // The count grows by InputLen first (a negative InputLen lowers it and adds no bytes);
    // then the bytes fill the block buffer, which is transformed each time it is full.
    void MD5Update(qint32 InputLen, const QByteArray& InputBuffer);

    // value rotated left by bits mod 32; both arguments are left holding the results.
    static qint32 LongLeftRotate(qint32& value, qint32& bits);

private:
    void transform();

    std::uint32_t m_state[4]{};
    qint32 m_byteCount = 0;
    std::array<unsigned char, 64> m_buffer{};
};
