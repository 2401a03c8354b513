#include "platform/durations.h"
#include "song/audioFixtures.h"
#include "support/fixture.h"

using namespace audioFixtures;

namespace {
qint64 msOf(const QByteArray& bytes)
{
    binfile::BytesSource src(bytes);
    return durations::ofSource(src);
}
}

TEST(Durations, EachFormatGivesItsLength)
{
    // A Xing frame counting 60 frames and the bytes of the 50 there: the count is believed.
    QByteArray xingWithBytes = tagFixtures::mpegFrames(50);
    xingWithBytes.replace(4 + 32, 16, "Xing" + be32(3) + be32(60) + be32(50 * 417));
    struct { const char* name; QByteArray bytes; qint64 ms; } cases[] = {
        {"wav", wav(), 2000},
        {"aiff", aiff(), 2000},
        {"ogg vorbis", oggVorbis(), 3000},
        {"ogg opus", oggOpus(), 2000},
        {"ogg speex", oggSpeex(), 3000},
        {"ogg flac", oggFlac(), 2000},
        {"ogg, a video first", oggVideoAndVorbis(true), 2000},
        {"ogg, a video after", oggVideoAndVorbis(false), 2000},
        {"mp4", mp4(0), 5000},
        {"mp4 version 1", mp4(1), 1500},
        {"asf", asf(), 4000},
        {"mpeg constant rate", mpegCbr(), 2612},
        // A count with its byte count that a stream of one rate cannot hold (60 frames in the
        // bytes of 50) is passed over too: the frames after the Xing frame count, as a decoder
        // plays them. A believed count is measured over real encoders' files elsewhere.
        {"mpeg xing, a count its one-rate bytes cannot hold", xingWithBytes, 1280},
        // A count without the bytes it counted cannot be told from one before joined files: the
        // frames after the Xing frame count.
        {"mpeg xing without a byte count", mpegXing(), 1280},
        // A count the bytes cannot hold is not believed: the frames after the Xing frame count.
        {"mpeg xing, damaged count", mpegXing(1000000), 1280},
        {"flac", flac(), 5000},
        {"flac behind an ID3v2 tag", tagFixtures::tag(4, tagFixtures::textFrame(4, "TIT2", "x")) + flac(), 5000},
        // Tags at both ends and padding nobody declared are not sound.
        {"mpeg between stacked tags", tagFixtures::tag(4, tagFixtures::textFrame(4, "TIT2", "x")) +
                                          tagFixtures::tag(3, tagFixtures::frame(3, "APIC", QByteArray(300000, char(0xFB)))) +
                                          tagFixtures::mpegFrames(100), 2612},
        {"mpeg after undeclared padding", tagFixtures::tag(3, tagFixtures::textFrame(3, "TIT2", "x")) +
                                              QByteArray(300000, 0) + tagFixtures::mpegFrames(100), 2612},
        {"mpeg before an APE and an ID3v1 tag", tagFixtures::mpegFrames(100) + apeTag(200000) +
                                                    tagFixtures::v1("t", "a", "b", "", "", 0, 0), 2612},
    };
    for (const auto& c : cases)
        EXPECT_EQ(msOf(c.bytes), c.ms) << c.name;
}

TEST(Durations, UnknownOrDamagedHeadersGiveZero)
{
    QByteArray noData = wav();
    noData.replace(noData.indexOf("data"), 4, "junk");
    QByteArray zeroRate = wav(0);
    QByteArray noMoov = mp4();
    noMoov.replace(noMoov.indexOf("moov"), 4, "free");
    QByteArray loopingBox = be32(16) + "ftypM4A " + be32(0) + be32(0x7FFFFFFF) + "mdat";
    const QByteArray cases[] = {
        QByteArray(), QByteArray("RIFF"), noData, zeroRate, noMoov, loopingBox, QByteArray(1000, 0),
        QByteArray(1000, char(0xFF)), oggVorbis().left(40), asf().left(60), QByteArray("ID3\x03\0\0\x7F\x7F\x7F\x7F", 10),
    };
    for (const QByteArray& c : cases)
        EXPECT_EQ(msOf(c), 0) << c.left(8).toHex().toStdString();
}

TEST(Durations, AStreamedWaveCountsTheDataThatIsThere)
{
    QByteArray streamed = wav(176400, 176400);
    streamed.replace(streamed.indexOf("data") + 4, 4, QByteArray(4, char(0xFF))); // size unknown
    EXPECT_EQ(msOf(streamed), 1000);
}

class DurationFiles : public VqTest {};

TEST_F(DurationFiles, FilesAreMeasuredThroughWindowsPaths)
{
    writeFile(tmp("a.ogg"), oggVorbis());
    EXPECT_EQ(durations::ofFile(win(tmp("a.ogg"))), 3000);
    EXPECT_EQ(durations::ofFile(win(tmp("A.OGG"))), 3000); // any case, as on Windows
    EXPECT_EQ(durations::ofFile(win(tmp("missing.ogg"))), 0);
}
