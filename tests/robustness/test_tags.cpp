/*
 * Fuzzes the tag and duration readers with damaged copies of fixtures. The fixtures include ID3v2
 * tags of versions 2, 3 and 4, ID3v1 and APE tags, and several audio containers. Each variant gets
 * one to four random edits and then goes through the ID3v2 and ID3v1 readers, every duration
 * reader and mp3Seconds. Text must stay within the input's size and id3::kMaxText, and durations
 * must be non-negative and finite. Beyond those bounds, the only check is that the readers return.
 */
#include <cmath>
#include "core/toolBox.h"
#include "platform/durations.h"
#include "song/audioFixtures.h"
#include "song/id3.h"
#include <gtest/gtest.h>
#include <random>

using namespace tagFixtures;

namespace {

QList<QByteArray> seeds()
{
    // A 300-byte title gives a text frame far longer than the others.
    const QByteArray title(300, 'T');
    return {
        tag(2, textFrame(2, "TT2", "Two") + textFrame(2, "TP1", utf16le("Artist"), 1) +
                   frame(2, "COM", QByteArray("\0engx\0Note", 10))) + mpegFrames(3),
        tag(3, textFrame(3, "TIT2", title) + frame(3, "APIC", QByteArray(200, 'p')) +
                   frame(3, "WXXX", QByteArray("\0d\0http://x", 11)) + textFrame(3, "TCON", "(17)")) +
            mpegFrames(3) + v1("t", "a", "b", "1999", "vlqnID:12", 3, 17),
        tag(3, textFrame(3, "TIT2", "A\xFF\x00\xE0") + textFrame(3, "TALB", "B"), char(0xC0)) + mpegFrames(2),
        tag(4, textFrame(4, "TIT2", "Vier", 3) + frame(4, "TPE1", QByteArray("\0\0\0\0\x05\0A\xFF\0B", 10), 0x03),
            char(0x80)),
        audioFixtures::wav(176400, 2000), audioFixtures::aiff(), audioFixtures::oggVorbis(), audioFixtures::oggOpus(),
        audioFixtures::oggSpeex(), audioFixtures::oggFlac(), audioFixtures::oggVideoAndVorbis(true),
        audioFixtures::mp4(0), audioFixtures::mp4(1), audioFixtures::asf(), audioFixtures::mpegXing(),
        audioFixtures::flac(), audioFixtures::adts(20),
        tag(4, textFrame(4, "TCON", QByteArray("17\0(13)(RX)\0", 12)) +
                   textFrame(4, "TPE1", utf16le("A") + QByteArray(2, 0) + utf16le("B"), 1)) +
            mpegFrames(3) + audioFixtures::apeTag(100) + v1("t", "a", "b", "", "", 0, 84),
    };
}

// A truncated, bit-flipped, byte-set or size-stamped copy of a fixture.
QByteArray mutate(const QByteArray& in, std::mt19937& rng)
{
    QByteArray b = in;
    // Returns a uniform index in [0, n-1], or 0 when n is 0 or 1. The loop stops once b is empty,
    // so every index it picks is in range.
    auto pick = [&rng](qsizetype n) { return std::uniform_int_distribution<qsizetype>(0, std::max<qsizetype>(n - 1, 0))(rng); };
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits && !b.isEmpty(); ++e) {
        switch (rng() % 4) {
        // Always shortens the copy by at least one byte: a 10-byte copy keeps 0 to 9 bytes.
        case 0: b.truncate(pick(b.size())); break;
        case 1: b[pick(b.size())] ^= char(1 << (rng() % 8)); break;
        case 2: b[pick(b.size())] = char(rng()); break;
        case 3: { // a huge or odd number where a size might stand
            const qsizetype at = pick(b.size());
            // The bytes are clipped at the end of the copy. With 0x7F first, read as a big-endian
            // 32-bit signed number they are large and positive.
            const char big[4] = {char(0x7F), char(rng()), char(0xFF), char(rng())};
            for (int i = 0; i < 4 && at + i < b.size(); ++i)
                b[at + i] = big[i];
            break;
        }
        }
    }
    return b;
}

}

TEST(TagRobustness, DamagedFilesNeverCrashOrHang)
{
    std::mt19937 rng(20240611);
    const QList<QByteArray> inputs = seeds();
    // The same damaged files on any machine, fast or slow.
    constexpr int kVariants = 10000;
    int runs = 0;
    for (int i = 0; i < kVariants && !HasFatalFailure(); ++i) {
        // The 18 seeds are taken in turn: 10000 = 18 × 555 + 10, so the first ten get 556 variants
        // and the rest get 555.
        const QByteArray bytes = mutate(inputs[i % inputs.size()], rng);
        // A single source object is shared by every reader below, which read it in this order.
        binfile::BytesSource src(bytes);
        QList<id3::Frame> frames;
        id3::readV2(src, frames);
        for (const id3::Frame& f : frames) {
            EXPECT_LE(f.text.size(), bytes.size());
            EXPECT_LE(f.text.size(), id3::kMaxText);
        }
        id3::V1Tag v1tag;
        id3::readV1(src, v1tag);
        EXPECT_GE(durations::ofSource(src), 0);
        for (auto reader : {durations::wavMs, durations::aiffMs, durations::oggMs, durations::mp4Ms,
                            durations::asfMs, durations::mpegMs})
            EXPECT_GE(reader(src), 0);
        const double seconds = toolBox::mp3Seconds(src);
        // A NaN fails both tests, and so does an infinite or negative value.
        EXPECT_TRUE(seconds >= 0 && std::isfinite(seconds));
        ++runs;
    }
    // Fewer than kVariants if a fatal failure ended the loop early.
    RecordProperty("variants", runs);
}
