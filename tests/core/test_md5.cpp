/*
 * Checks the MD5 class against the standard digest from QCryptographicHash. The class matches the
 * standard except at its own padding lengths. It takes one byte per character in the Windows code
 * page and refuses strings past 32767 characters. Its registers and its rotate helper are checked
 * as well.
 */
#include "core/MD5.h"
#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <stdexcept>

namespace {
QString standard(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}
// A fresh MD5 each call, so no state carries between digests.
QString digest(const QString& s) { return MD5().DigestStrToHexStr(s); }
}

TEST(MD5, KnownDigests)
{
    EXPECT_EQ(digest(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(digest("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(digest(QString(56, 'a')), "959729528C4D3149AAED8B0ACA8859BB");
    // 121 % 64 is 57, past a block, so the last character does not count and 120 'a' plus "z"
    // gives the same digest.
    EXPECT_EQ(digest(QString(121, 'a')), "5F2AA09B083787F31CFC627C7902789C");
    EXPECT_EQ(digest(QString(120, 'a') + "z"), "5F2AA09B083787F31CFC627C7902789C");
}

TEST(MD5, MatchesTheStandardExceptForItsOwnPadding)
{
    for (int n = 0; n <= 200; ++n) {
        const int b = n % 64;
        // For example, n = 56 is its own padding, n = 60 is not (under 64), and n = 120 (b = 56)
        // and n = 121 (b = 57) both are.
        const bool own = b == 56 || (b > 56 && n >= 64);
        const QString d = digest(QString(n, 'a'));
        EXPECT_EQ(d == standard(QByteArray(n, 'a')), !own) << n;
        EXPECT_EQ(d.size(), 32);
    }
    // Past 120 characters with a length of 57 to 63 past a block, the last 1 to 7 characters
    // do not count; earlier ones do.
    EXPECT_EQ(digest(QString(184, 'a') + "1234567"), digest(QString(184, 'a') + "7654321"));
    EXPECT_NE(digest("x" + QString(191, 'a')), digest("y" + QString(191, 'a')));
}

TEST(MD5, OneBytePerCharacterInTheWindowsCodePage)
{
    // é becomes 0xE9 and € becomes 0x80, one byte each as in Windows-1252.
    EXPECT_EQ(digest(QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC")), standard("caf\xE9 \x80"));
}

TEST(MD5, RefusesStringsPast32767Characters)
{
    EXPECT_NO_THROW(digest(QString(32767, 'a')));
    // 32767 is the largest qint16; one character more throws std::overflow_error.
    EXPECT_THROW(digest(QString(32768, 'a')), std::overflow_error);
}

TEST(MD5, RegistersAndRotation)
{
    MD5 m;
    m.MD5Init();
    EXPECT_EQ(m.RegisterA(), "1732584193");
    EXPECT_EQ(m.RegisterB(), "-271733879");
    EXPECT_EQ(m.GetValues(), "0123456789ABCDEFFEDCBA9876543210");
    // Rotating 0x80000001 left by 33 acts as a rotate by 1, giving 3, and both arguments are
    // written back through their references.
    qint32 value = static_cast<qint32>(0x80000001u);
    qint32 bits = 33;
    EXPECT_EQ(MD5::LongLeftRotate(value, bits), 3);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(bits, 1);
}
