#include "core/toolBox.h"
#include "platform/binfile.h"
#include "song/audioFixtures.h"
#include "support/fixture.h"
#include <QFile>

namespace {
// Seconds by the MP3 estimate, or -1 when it fails.
double estimate(const QByteArray& bytes)
{
    binfile::BytesSource src(bytes);
    double seconds = 0;
    int number = 0;
    QString text;
    return toolBox::mp3Seconds(src, seconds, number, text) ? seconds : -1;
}

QByteArray withHeaderAt(qint64 size, qint64 at, const QByteArray& header)
{
    QByteArray b(size, 0);
    b.replace(at, header.size(), header);
    return b;
}
}

TEST(Mp3Estimate, FirstHeaderGivesTheRate)
{
    EXPECT_DOUBLE_EQ(estimate(withHeaderAt(4000000, 300, "\xFF\xFB\x90")), 250.0);
    EXPECT_DOUBLE_EQ(estimate(withHeaderAt(600000, 0, "\xFF\xFB\xB0")), 8.0 * 600000 / 192000);
    EXPECT_DOUBLE_EQ(estimate(withHeaderAt(600000, 10, "\xFF\xFA\x00")), 8.0 * 600000 / 128000); // free format
    // A candidate with a reserved sample rate is passed over for the next one.
    EXPECT_DOUBLE_EQ(estimate(withHeaderAt(600000, 5, "\xFF\xFB\x1C\xFF\xFB\xE0")), 8.0 * 600000 / 320000);
    // No header at all: 128 kbit/s.
    EXPECT_DOUBLE_EQ(estimate(QByteArray(64000, 'x')), 4.0);
}

TEST(Mp3Estimate, XingHeaderGivesTheAverageRate)
{
    QByteArray b = withHeaderAt(1000000, 20, "\xFF\xFB\x50");
    b.replace(20 + 2 + 34, 16, "Xing" + QByteArray(4, 0) + tagFixtures::be32(10000) + tagFixtures::be32(4180000));
    EXPECT_DOUBLE_EQ(estimate(b), 8.0 * 1000000 / 128000);
    // "XING" in capitals takes the Xing way, but the numbers come from the start of the 155 bytes.
    QByteArray caps = withHeaderAt(1000000, 0, "\xFF\xFB\x50");
    caps.replace(2, 16, QByteArray(8, 0) + tagFixtures::be32(1000) + tagFixtures::be32(144000));
    caps.replace(60, 4, "XING");
    EXPECT_DOUBLE_EQ(estimate(caps), 8.0 * 1000000 / 44000);
    // A Xing block with no counts falls back to the table.
    QByteArray empty = withHeaderAt(1000000, 0, "\xFF\xFB\x90");
    empty.replace(40, 4, "Xing");
    EXPECT_DOUBLE_EQ(estimate(empty), 8.0 * 1000000 / 128000);
}

TEST(Mp3Estimate, AnUnusableLastHeaderFails)
{
    EXPECT_EQ(estimate(withHeaderAt(5000, 4990, "\xFF\xFB\xF0")), -1);
}

TEST(ByteFormatters, BinaryAndHex)
{
    EXPECT_EQ(toolBox::byteToBinary(5), "00000101");
    EXPECT_EQ(toolBox::byteToBinary(255), "11111111");
    EXPECT_EQ(toolBox::byteToHex(10), "0A");
    EXPECT_EQ(toolBox::byteToHex(0xC3), "C3");
}

class DurationTools : public VqTest {};

TEST_F(DurationTools, CdTrackBytesAreTheirHexText)
{
    QByteArray cda(44, 0);
    for (int i = 0; i < 44; ++i)
        cda[i] = char(i * 5 + 0xA0);
    writeFile(cdDir() + "/Track01.cda", cda);
    EXPECT_EQ(toolBox::getCDABytes("D:\\Track01.cda"), QString::fromLatin1(cda.toHex().toUpper()));
    EXPECT_EQ(toolBox::getCDABytes("D:\\Track01.cda").size(), 88);

    writeFile(cdDir() + "/empty.cda", {});
    EXPECT_EQ(toolBox::getCDABytes("D:\\empty.cda"), "");
    EXPECT_EQ(toolBox::getCDABytes("D:\\missing.cda"), "");
    QFile log(home() + "/debug.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("Error in toolBox.getCDABytes() : "), 2);
}

TEST_F(DurationTools, FileDurationsAndTheirFailures)
{
    writeFile(tmp("a.mp3"), withHeaderAt(4000000, 0, "\xFF\xFB\x90"));
    EXPECT_DOUBLE_EQ(toolBox::getMp3Duration(win(tmp("a.mp3"))), 250.0);
    EXPECT_EQ(toolBox::getMp3Duration(win(tmp("none.mp3"))), 0);

    writeFile(tmp("a.wav"), audioFixtures::wav(1000, 1500));
    writeFile(tmp("b.wav"), audioFixtures::wav(1000, 2500));
    EXPECT_EQ(toolBox::getAnyDuration(win(tmp("a.wav"))), 2); // 1.5 s and 2.5 s round to even
    EXPECT_EQ(toolBox::getAnyDuration(win(tmp("b.wav"))), 2);
    writeFile(tmp("x.wav"), "RIFF");
    EXPECT_EQ(toolBox::getAnyDuration(win(tmp("x.wav"))), 0);

    QFile log(home() + "/debug.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("Error in toolbox.getMp3Duration() : ")) << text.toStdString();
    EXPECT_TRUE(text.contains("none.mp3"));
    EXPECT_TRUE(text.contains("Error in toolbox.getAnyDuration() : "));
}
