/*
 * Checks the bytes mp3man builds for an iPod shuffle's iTunesSD index: a fixed 18-byte header,
 * then one 558-byte entry per song that carries the song's path on the player. It also checks that
 * writeITunesSD writes the file only when the drive holds an iPod_Control folder, and writes it
 * whole each time.
 */
#include "playertest.h"

namespace {

class IpodIndex : public PlayerTest {};

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

TEST_F(IpodIndex, HeaderAndEntryBytes)
{
    EXPECT_EQ(mp3man::iTunesSDHeader(), hex("0000F1 010800 000012 000000000000000000"));

    const QByteArray e = mp3man::iTunesSDEntry(7, "MP3");
    // The entry splits into 33 bytes before the path, 64 bytes for the path, 458 zeros and 3
    // closing bytes: 33 + 64 + 458 + 3 = 558.
    ASSERT_EQ(e.size(), 558);
    EXPECT_EQ(e.left(33), hex("00022E 5AA501") + QByteArray(21, '\0') + hex("000001 000200"));
    // "/iPod_Control/Music/S00/0007.MP3": 32 characters, each followed by a 00 byte.
    QByteArray name;
    for (char c : QByteArray("/iPod_Control/Music/S00/0007.MP3"))
        name += QByteArray(1, c) + QByteArray(1, '\0');
    EXPECT_EQ(e.mid(33, 64), name);
    EXPECT_EQ(e.mid(97, 458), QByteArray(458, '\0'));
    EXPECT_EQ(e.right(3), hex("010000"));

    // Every file type gets the same bytes at offset 27; the number keeps all its digits.
    EXPECT_EQ(mp3man::iTunesSDEntry(3, "wma").mid(27, 3), hex("000001"));
    EXPECT_EQ(mp3man::iTunesSDEntry(12345, "WAV").mid(33, 2 * 33),
              [] {
                  QByteArray b;
                  for (char c : QByteArray("/iPod_Control/Music/S00/12345.WAV"))
                      b += QByteArray(1, c) + QByteArray(1, '\0');
                  return b;
              }());
}

TEST_F(IpodIndex, FileHoldsOneEntryPerSongAndIsWrittenAnew)
{
    const QByteArray three = mp3man::iTunesSD({"MP3", "wma", "WAV"});
    // The 18 header bytes plus three entries give 18 + 3 × 558 = 1692, so the second entry starts
    // at offset 18 + 558.
    EXPECT_EQ(three.size(), 1692);
    EXPECT_EQ(three.left(3), hex("0000F1"));
    EXPECT_EQ(three.mid(18 + 558, 3), hex("00022E"));

    // No "\iPod_Control" on the drive: nothing is written.
    mp3man::writeITunesSD("e", {"MP3"});
    EXPECT_FALSE(QFile::exists(playerDir() + "/iPod_Control/iTunes/iTunesSD"));

    QDir().mkpath(playerDir() + "/iPod_Control");
    mp3man::writeITunesSD("e", {"MP3", "MP3", "MP3"});
    // The drive letter's case makes no difference, and this call replaces the three-song file
    // instead of adding to it.
    mp3man::writeITunesSD("E", {"MP3", "MP3"});
    EXPECT_EQ(readFile(playerDir() + "/iPod_Control/iTunes/iTunesSD"), mp3man::iTunesSD({"MP3", "MP3"}));
}

}
