#include "core/toolBox.h"
#include "platform/binfile.h"
#include "platform/drives.h"
#include "platform/durations.h"
#include "song/audioFixtures.h"
#include "support/fixture.h"
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <sys/stat.h>
#include "song/song.h"

namespace {
// Seconds by the MP3 measure of the bytes.
double estimate(const QByteArray& bytes)
{
    binfile::BytesSource src(bytes);
    return toolBox::mp3Seconds(src);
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
    // Tags are not counted as sound.
    EXPECT_DOUBLE_EQ(estimate(tagFixtures::tag(3, tagFixtures::frame(3, "APIC", QByteArray(100000, 'p'))) +
                              QByteArray(64000, 'x') + tagFixtures::v1("t", "a", "b", "", "", 0, 0)),
                     4.0);
}

TEST(Mp3Estimate, AFileOfAnotherFormatIsMeasuredAsWhatItIs)
{
    EXPECT_DOUBLE_EQ(estimate(audioFixtures::wav()), 2.0);
    EXPECT_DOUBLE_EQ(estimate(audioFixtures::flac()), 5.0);
    EXPECT_NEAR(estimate(audioFixtures::adts(431)), 431 * 1024 / 44100.0, 0.001);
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

TEST(Mp3Estimate, AHeaderWithoutARateCountsAs128kbit)
{
    EXPECT_DOUBLE_EQ(estimate(withHeaderAt(5000, 4990, "\xFF\xFB\xF0")), 8.0 * 5000 / 128000);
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

// Files made by the real encoder: every MPEG version, with and without a large ID3v2 picture.
class Mp3Lengths : public VqTest {
protected:
    // A WAV file of 16-bit stereo at 44.1 kHz: `silence` seconds of silence, then `seconds` of a
    // 440 Hz tone (or of loud noise, which a variable rate encodes at its highest rates), then
    // `silenceAfter` seconds of silence.
    QByteArray wavOf(double seconds, double silence = 0, bool noise = false, double silenceAfter = 0)
    {
        QByteArray pcm;
        const int quiet = static_cast<int>(silence * 44100);
        const int sound = static_cast<int>(seconds * 44100);
        std::srand(7);
        for (int i = 0; i < quiet + sound + static_cast<int>(silenceAfter * 44100); ++i) {
            const double v = i < quiet || i >= quiet + sound ? 0
                             : noise ? (std::rand() % 60001) - 30000
                                     : 8000 * std::sin(2 * M_PI * 440 * i / 44100.0);
            const QByteArray sample = audioFixtures::le16(static_cast<quint16>(static_cast<qint16>(v)));
            pcm += sample + sample;
        }
        QByteArray wav = audioFixtures::wav(176400, 0);
        wav.chop(8); // the empty data chunk, written again with the samples
        wav += "data" + audioFixtures::le32(pcm.size()) + pcm;
        wav.replace(4, 4, audioFixtures::le32(wav.size() - 8));
        return wav;
    }
    // The output of an outside encoder run on a WAV file.
    QByteArray run(const QString& program, const QStringList& options, const QByteArray& wav, const QString& out)
    {
        writeFile(tmp("tone.wav"), wav);
        QFile::remove(tmp(out));
        QProcess p;
        const QStringList files = program == "flac" ? QStringList{"-o", tmp(out), tmp("tone.wav")}
                                                    : QStringList{tmp("tone.wav"), tmp(out)};
        p.start(program, options + files);
        EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString() << " did not run";
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return readFile(tmp(out));
    }
    // Ten seconds of a 440 Hz tone, encoded by lame with the given options.
    QByteArray encode(const QStringList& options, double seconds = 10)
    {
        return run("lame", QStringList{"--silent"} + options, wavOf(seconds), "tone.mp3");
    }
    // An ID3v2.3 tag holding a 300 KB picture whose bytes look like frame headers again and again.
    static QByteArray pictureTag()
    {
        QByteArray picture = "\xFF\xD8\xFF\xE0";
        for (int i = 0; picture.size() < 300000; ++i)
            picture += i % 3 ? QByteArray("\xFF\xFB\x90\x64", 4) : QByteArray(1, char(i * 37));
        const QByteArray body = QByteArray(1, 0) + "image/jpeg" + QByteArray(1, 0) + char(3) + QByteArray(1, 0) + picture;
        const QByteArray frame = "APIC" + tagFixtures::be32(body.size()) + QByteArray(2, 0) + body;
        const int size = frame.size() + 1024; // with padding
        QByteArray header = "ID3" + QByteArray("\x03\x00\x00", 3);
        for (int shift : {21, 14, 7, 0})
            header += char((size >> shift) & 0x7F);
        return header + frame + QByteArray(1024, 0);
    }
};

TEST_F(Mp3Lengths, EveryMpegVersionPlaysItsLengthWithOrWithoutCoverArt)
{
    const std::pair<const char*, QStringList> kinds[] = {
        {"MPEG-1, Info frame", {"-b", "128"}},
        {"MPEG-2, Info frame", {"--resample", "22.05", "-b", "32"}},
        {"MPEG-2 VBR, Xing frame", {"--resample", "16", "-V", "5"}},
        {"MPEG-2.5, no tag frame", {"--resample", "8", "-b", "16", "-t"}},
    };
    for (const auto& [kind, options] : kinds) {
        const QByteArray mp3 = encode(options);
        ASSERT_GT(mp3.size(), 1000) << kind;
        for (bool withPicture : {false, true}) {
            const QByteArray bytes = withPicture ? pictureTag() + mp3 : mp3;
            writeFile(tmp("m/song.mp3"), bytes);
            QFile::remove(home() + "/debug.log");
            const double seconds = toolBox::getMp3Duration(win(tmp("m/song.mp3")));
            EXPECT_GE(seconds, 9.9) << kind << (withPicture ? " with picture" : "");
            EXPECT_LE(seconds, 10.3) << kind << (withPicture ? " with picture" : "");

            // The song's default measure shows it.
            song s;
            s.init(1, bytes.size(), "song.mp3", "song.mp3", win(tmp("m")), false, "", "");
            s.setDuration(false);
            EXPECT_EQ(s.duration().toStdString(), ":10") << kind << (withPicture ? " with picture" : "");
            EXPECT_FALSE(readFile(home() + "/debug.log").contains("Error in toolbox.getMp3Duration()"));
        }
    }
}

// Files as other programs leave them: the length the song shows is the sound's, whatever sits
// around it, and a FLAC file's is its own.
TEST_F(Mp3Lengths, TagsPaddingDamagedCountsAndOtherFormats)
{
    const QByteArray withInfo = encode({"-b", "128"}, 3.7);
    const QByteArray noInfo = encode({"-b", "128", "-t"}, 3.7);
    QByteArray damaged = withInfo;
    const qsizetype info = damaged.indexOf("Info");
    ASSERT_GT(info, 0);
    damaged.replace(info + 8, 4, tagFixtures::be32(0x01000000)); // its frame count
    const QByteArray smallTag = tagFixtures::tag(3, tagFixtures::textFrame(3, "TIT2", "Small"));
    const QByteArray vbr = run("lame", {"--silent", "-V", "0", "-t"}, wavOf(1.3, 1.0, true), "vbr.mp3");
    const QByteArray flac = run("flac", {"--silent", "-f"}, wavOf(4.6, 0, true), "tone.flac");
    ASSERT_GT(flac.size(), 1000);

    struct { const char* name; const char* file; QByteArray bytes; double seconds; const char* shown; } cases[] = {
        {"a second tag holding a large picture", "a.mp3", smallTag + pictureTag() + withInfo, 3.7, ":03"},
        {"padding nobody declared", "b.mp3", smallTag + QByteArray(300000, 0) + noInfo, 3.7, ":03"},
        {"an APE tag before the ID3v1 tag", "c.mp3", noInfo + audioFixtures::apeTag(200000) +
                                                         tagFixtures::v1("t", "a", "b", "", "", 0, 0), 3.7, ":03"},
        {"an Info frame count that cannot fit", "d.mp3", damaged, 3.7, ":03"},
        {"a variable rate without a Xing header", "e.mp3", vbr, 2.3, ":02"},
        {"a WAV file named .mp3", "f.mp3", wavOf(2.5), 2.5, ":02"},
        {"a FLAC file", "g.flac", flac, 4.6, ":05"}, // whole seconds, rounded
    };
    for (const auto& c : cases) {
        writeFile(tmp(QString("m/") + c.file), c.bytes);
        const QString path = win(tmp(QString("m/") + c.file));
        if (QString(c.file).endsWith(".mp3"))
            EXPECT_NEAR(toolBox::getMp3Duration(path), c.seconds, 0.08) << c.name;
        else
            EXPECT_EQ(toolBox::getAnyDuration(path), std::lround(c.seconds)) << c.name;
        song s;
        s.init(1, c.bytes.size(), c.file, c.file, win(tmp("m")), false, "", "");
        s.setDuration(false);
        EXPECT_EQ(s.duration().toStdString(), c.shown) << c.name;
    }
}

namespace {
// A source that counts the bytes read through it.
class CountingSource : public binfile::Source {
public:
    explicit CountingSource(binfile::Source& inner) : m_inner(inner) {}
    qint64 size() const override { return m_inner.size(); }
    QByteArray read(qint64 offset, qint64 count) override
    {
        QByteArray b = m_inner.read(offset, count);
        bytes += b.size();
        return b;
    }
    void readInto(qint64 offset, qint64 count, QByteArray& out) override
    {
        m_inner.readInto(offset, count, out);
        bytes += out.size();
    }
    qint64 bytes = 0;

private:
    binfile::Source& m_inner;
};
}

// A zeroed download of gigabytes named .mp3, or a download that stopped after its first seconds
// with the rest of its room zeros: the length scan gives up after a bounded stretch without a
// frame instead of reading to the end (sparse files: no disk taken).
TEST_F(Mp3Lengths, AHugeFileWithoutFramesIsNotReadToItsEnd)
{
    constexpr qint64 kSize = qint64(3) << 30;
    const QByteArray start = encode({"-b", "128", "-t"}, 3.7); // no Info frame: the frames are counted
    struct Case {
        const char* name;
        QByteArray head;
        double seconds; // by the frames
        double estimate; // by the MP3 measure
    } cases[] = {
        {"zeros only", QByteArray(), 0, 0},
        {"frames, then zeros", start, 3.7, 3.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(tmp("m/huge.mp3"), c.head);
        QFile f(tmp("m/huge.mp3"));
        ASSERT_TRUE(f.resize(kSize));
        binfile::FileSource file(win(tmp("m/huge.mp3")));
        ASSERT_TRUE(file.isOpen());

        CountingSource frames(file);
        EXPECT_NEAR(double(durations::mpegMs(frames)) / 1000.0, c.seconds, 0.08);
        CountingSource measure(file);
        EXPECT_NEAR(toolBox::mp3Seconds(measure), c.estimate, 0.08);
        // A few times the longest gap a scan passes over, not gigabytes.
        EXPECT_LT(frames.bytes, 4 * durations::kMaxFrameGap);
        EXPECT_LT(measure.bytes, 8 * durations::kMaxFrameGap);
    }
    // Whatever the reason the length is unknown, the song shows the estimate from its size.
    song s;
    s.init(1, double(kSize), "huge.mp3", "huge.mp3", win(tmp("m")), false, "", "");
    writeFile(tmp("m/huge.mp3"), QByteArray());
    ASSERT_TRUE(QFile(tmp("m/huge.mp3")).resize(kSize));
    s.setDuration(false);
    EXPECT_EQ(s.duration().toStdString(), "3355:26");
}

namespace {
// Frames of one rate with no sound in them, padded as an encoder pads them: a slot (4 bytes for
// layer I, else 1) added whenever the fractions of a slot left over add up to a whole one.
QByteArray paddedFrames(int count, char second, char third, double slotsPerFrame, int slot)
{
    QByteArray out;
    double left = 0;
    for (int i = 0; i < count; ++i) {
        left += slotsPerFrame - std::floor(slotsPerFrame);
        const bool pad = left >= 1;
        left -= pad ? 1 : 0;
        QByteArray f((int(slotsPerFrame) + (pad ? 1 : 0)) * slot, 0);
        f[0] = char(0xFF), f[1] = second, f[2] = char(third | (pad ? 2 : 0));
        out += f;
    }
    return out;
}
}

namespace {
// The milliseconds a decoder plays of a file: its samples, resampled to 48 kHz (so that a file
// whose rate changes is counted whole), over 48.
double decodedMs(const QString& program, const QStringList& options)
{
    QProcess p;
    p.start(program, options);
    if (!p.waitForStarted(60000))
        return -1;
    qint64 bytes = 0;
    while (p.state() != QProcess::NotRunning && p.waitForReadyRead(60000))
        bytes += p.readAllStandardOutput().size();
    p.waitForFinished(60000);
    bytes += p.readAllStandardOutput().size();
    return p.exitStatus() == QProcess::NormalExit ? double(bytes) / 2 / 48 : -1;
}

// mpg123 plays every frame but the Xing or Info frame, less the delay and padding the encoder's
// tag gives (gapless), and finds the next frame past junk of any length.
double mpg123Ms(const QString& path)
{
    return decodedMs("mpg123", {"--resync-limit", "-1", "-q", "-s", "-m", "-r", "48000", path});
}

double ffmpegMs(const QString& path)
{
    return decodedMs("ffmpeg", {"-v", "error", "-i", path, "-ac", "1", "-ar", "48000", "-f", "s16le", "-"});
}
}

// MP3 files in every form, measured as a decoder plays them, to within a frame (its samples at
// its rate): every MPEG version, rate and mode, at a constant, average or variable rate, with
// and without a Xing or Info frame, starting in silence, joined, with tags and junk around, cut
// short, overwritten in place, in the free format and with a change of sample rate.
TEST_F(Mp3Lengths, EveryFormOfMp3IsMeasuredAsADecoderPlaysIt)
{
    const QByteArray tone = wavOf(4);
    const QByteArray silenceThenNoise = wavOf(3, 2, true);
    // A burst of noise between long silences: a variable rate at its lowest but for a few frames.
    const QByteArray burst = wavOf(0.3, 20, true, 20);
    auto lame = [&](const QStringList& options, const QByteArray& wav) {
        return run("lame", QStringList{"--silent"} + options, wav, "made.mp3");
    };
    const QByteArray cbr = lame({"-b", "128", "-t"}, tone);
    const QByteArray at48 = lame({"--resample", "48", "-b", "32", "-t"}, wavOf(10));
    const QByteArray at48fast = lame({"--resample", "48", "-b", "64", "-t"}, wavOf(1));
    const QByteArray at22 = lame({"--resample", "22.05", "-b", "32", "-t"}, tone);
    QByteArray overwritten = lame({"-b", "128", "-t"}, wavOf(20));
    overwritten.replace(overwritten.size() / 20, 16000, QByteArray(16000, 'j'));
    const QByteArray smallTag = tagFixtures::tag(3, tagFixtures::textFrame(3, "TIT2", "Small"));
    const QByteArray v1 = tagFixtures::v1("t", "a", "b", "", "", 0, 0);
    const QByteArray withInfo = lame({"-b", "128"}, tone);
    const QByteArray withXing = lame({"-V", "2"}, silenceThenNoise);
    struct Case {
        const char* name;
        QByteArray bytes;
        int frameSamples; // of its frames, at
        int rate;         // the lowest sample rate in it
    } cases[] = {
        {"MPEG-1 44.1 kHz, Info frame", lame({"-b", "128"}, tone), 1152, 44100},
        {"MPEG-1 48 kHz joint stereo", lame({"--resample", "48", "-m", "j", "-b", "160", "-t"}, tone), 1152, 48000},
        {"MPEG-1 32 kHz mono", lame({"--resample", "32", "-m", "m", "-b", "64", "-t"}, tone), 1152, 32000},
        {"MPEG-1 stereo, average rate", lame({"-m", "s", "--abr", "96", "-t"}, silenceThenNoise), 1152, 44100},
        {"MPEG-1 variable rate, Xing frame", lame({"-V", "2"}, silenceThenNoise), 1152, 44100},
        {"MPEG-1 variable rate, no Xing frame", lame({"-V", "0", "-t"}, burst), 1152, 44100},
        {"MPEG-2 22.05 kHz", at22, 576, 22050},
        {"MPEG-2 24 kHz variable rate, no Xing frame", lame({"--resample", "24", "-V", "0", "-t"}, burst), 576, 24000},
        {"MPEG-2 22.05 kHz variable rate, no Xing frame", lame({"--resample", "22.05", "-V", "0", "-t"}, burst), 576, 22050},
        {"MPEG-2 16 kHz variable rate, no Xing frame", lame({"--resample", "16", "-V", "4", "-t"}, burst), 576, 16000},
        {"MPEG-2 16 kHz average rate, Xing frame", lame({"--resample", "16", "--abr", "48"}, silenceThenNoise), 576, 16000},
        {"MPEG-2.5 8 kHz", lame({"--resample", "8", "-b", "16", "-t"}, tone), 576, 8000},
        {"MPEG-2.5 8 kHz variable rate, no Xing frame", lame({"--resample", "8", "-V", "0", "-t"}, burst), 576, 8000},
        {"MPEG-2.5 12 kHz variable rate, no Xing frame", lame({"--resample", "12", "-V", "4", "-t"}, burst), 576, 12000},
        {"MPEG-2.5 11.025 kHz mono variable rate, Xing frame", lame({"--resample", "11.025", "-m", "m", "-V", "2"}, silenceThenNoise), 576, 11025},
        {"constant rates joined, one twice the other", at48 + at48fast + at48, 1152, 48000},
        {"a constant rate, then another", cbr + lame({"-b", "192", "-t"}, tone), 1152, 44100},
        {"tags and junk around", smallTag + QByteArray(3000, 'j') + QByteArray(2000, 0) + cbr + audioFixtures::apeTag(5000) + v1,
         1152, 44100},
        {"a tag between", cbr + tagFixtures::tag(3, tagFixtures::frame(3, "PRIV", QByteArray(5000, 'p'))) + cbr, 1152, 44100},
        {"junk after the frames", cbr + QByteArray(3000, 'j'), 1152, 44100},
        {"cut short in a frame", cbr.left(cbr.size() - 5000 - 211), 1152, 44100},
        {"overwritten in place", overwritten, 1152, 44100},
        {"free format", lame({"--freeformat", "-b", "64", "-t"}, tone), 1152, 44100},
        {"free format, Info frame", lame({"--freeformat", "-b", "448"}, tone), 1152, 44100},
        {"free format, MPEG-2", lame({"--resample", "22.05", "--freeformat", "-b", "40", "-t"}, tone), 576, 22050},
        // Free-format frames nearly all padded, the first one too (lame pads none of its first ones):
        // a frame's length without its padding is what the stream's frames share.
        {"free format, padded frames", paddedFrames(301, char(0xFB), 0, 144 * 64000 / 44100.0, 1).mid(208), 1152, 44100},
        {"free format layer II, padded frames", paddedFrames(301, char(0xFD), 0, 144 * 64000 / 44100.0, 1).mid(208), 1152,
         44100},
        {"44.1 kHz, then 48 kHz", cbr + at48, 1152, 44100},
        {"44.1 kHz, then 22.05 kHz", cbr + at22, 576, 22050},
        {"joined after an Info frame", withInfo + withInfo, 1152, 44100},
        {"joined after an Info frame, to a short one", withInfo + at48fast, 1152, 44100},
        {"joined after a Xing frame, in tags", smallTag + withXing + cbr + v1, 1152, 44100},
        {"an Info frame, cut short", withInfo.left(withInfo.size() * 2 / 3), 1152, 44100},
        {"layer I", paddedFrames(300, char(0xFF), 0x40, 12 * 128000 / 44100.0, 4), 384, 44100},
        {"layer II", paddedFrames(200, char(0xFD), char(0x80), 144 * 128000 / 44100.0, 1), 1152, 44100},
        {"44.1 kHz, never padded", tagFixtures::mpegFrames(200), 1152, 44100},
        {"48 kHz, never padded", paddedFrames(200, char(0xFB), char(0x94), 144 * 128000 / 48000.0, 1), 1152, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(tmp("m/song.mp3"), c.bytes);
        const double decoded = mpg123Ms(tmp("m/song.mp3"));
        ASSERT_GT(decoded, 1000) << "the decoder played nothing of it";
        EXPECT_NEAR(toolBox::getMp3Duration(win(tmp("m/song.mp3"))) * 1000, decoded, 1000.0 * c.frameSamples / c.rate + 1);
    }
}

// A file's head and tail are read once and their pieces handed out without copying: each piece
// keeps its bytes after the file is closed, and changing one leaves the others as read.
TEST_F(DurationTools, ReadPiecesOutliveTheFileAndAreTheirOwn)
{
    QByteArray large(200000, 0);
    for (int i = 0; i < large.size(); ++i)
        large[i] = char(i * 7);
    const QByteArray small = large.left(3000);
    writeFile(tmp("small.bin"), small);
    writeFile(tmp("large.bin"), large);
    for (const auto& [name, bytes] : {std::pair{"small.bin", small}, std::pair{"large.bin", large}}) {
        SCOPED_TRACE(name);
        QByteArray head, again, tail;
        {
            binfile::FileSource file(win(tmp(name)));
            ASSERT_TRUE(file.isOpen());
            head = file.read(10, 20);
            again = file.read(10, 20);
            tail = file.read(bytes.size() - 128, 500); // cut at the end
            head[0] = 'x';
            head.append("more");
        }
        EXPECT_EQ(head, "x" + bytes.mid(11, 19) + "more");
        EXPECT_EQ(again, bytes.mid(10, 20));
        EXPECT_EQ(tail, bytes.right(128));
    }
}

// A file found by its name in a folder held open reads, and fails, exactly as the file opened by
// its whole path: a name in another case or on a folder not there as written is still found
// without regard to case, and a pipe or a folder is refused unopened.
TEST_F(DurationTools, AFileInAFolderHeldOpenOpensAsByItsPath)
{
    const QString music = playerDir() + "/Music";
    writeFile(music + "/song.mp3", "song bytes");
    writeFile(music + "/a:b.mp3", "colon"); // a name Windows forbids: held in its in-program form
    writeFile(music + "/sub/x.mp3", "x");
    ASSERT_EQ(::mkfifo(QFile::encodeName(music + "/pipe.mp3").constData(), 0600), 0);
    const QString colon = drives::toWindowsName("a:b.mp3");
    struct Case {
        QString folder, name;
        bool held, open;
    };
    const Case cases[] = {
        {"E:\\Music", "song.mp3", true, true},   {"E:\\Music\\", "SONG.MP3", true, true},
        {"E:\\Music", colon, true, true},         {"E:\\Music", "missing.mp3", true, false},
        {"E:\\Music", "sub", true, false},        {"E:\\Music", "pipe.mp3", true, false},
        {"E:\\music", "song.mp3", false, true},   {"E:\\Music\\sub", "..\\song.mp3", true, true},
        {"Q:\\Music", "song.mp3", false, false}, {"E:", "Music\\song.mp3", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.folder + " " + c.name).toStdString());
        const binfile::Folder folder(c.folder);
        EXPECT_EQ(folder.isOpen(), c.held);
        binfile::FileSource inFolder(folder, c.name);
        binfile::FileSource byPath(folder.windowsPath() + c.name);
        EXPECT_EQ(inFolder.isOpen(), c.open);
        EXPECT_EQ(inFolder.isOpen(), byPath.isOpen());
        EXPECT_EQ(inFolder.notAFile(), byPath.notAFile());
        EXPECT_EQ(inFolder.errorString(), byPath.errorString());
        EXPECT_EQ(inFolder.size(), byPath.size());
        EXPECT_EQ(inFolder.read(0, 100), byPath.read(0, 100));
    }
    EXPECT_EQ(binfile::FileSource(binfile::Folder("E:\\Music"), "pipe.mp3").errorString(), "Not a regular file (a pipe)");
    EXPECT_EQ(binfile::FileSource(binfile::Folder("E:\\Music"), "sub").errorString(), "Is a folder");
}

// Ogg and WAV files in the forms other programs leave them, measured as a decoder plays them: an
// Ogg file cut short or damaged in its last page, a WAV file in the form of one over 4 GB (RF64),
// WAV files written to a pipe, whose data size says 0 or all ones, and one written big-endian.
TEST_F(Mp3Lengths, OggCutShortAndWavesWithoutASizeAreMeasuredAsADecoderPlaysThem)
{
    QByteArray tone = wavOf(6, 0, true);
    tone.remove(tone.indexOf("LIST"), 12); // a chunk too short for ffmpeg
    tone.replace(4, 4, audioFixtures::le32(tone.size() - 8));
    auto ffmpeg = [&](const QStringList& options, const QString& out) {
        writeFile(tmp("tone.wav"), tone);
        QFile::remove(tmp(out));
        QProcess p;
        p.start("ffmpeg", QStringList{"-v", "error", "-i", tmp("tone.wav")} + options + QStringList{tmp(out)});
        EXPECT_TRUE(p.waitForFinished(60000)) << "ffmpeg did not run";
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return readFile(tmp(out));
    };
    const QByteArray vorbis = ffmpeg({"-c:a", "libvorbis", "-q:a", "2"}, "tone.ogg");
    const QByteArray opus = ffmpeg({"-c:a", "libopus", "-b:a", "48k"}, "tone.opus");
    QByteArray damaged = vorbis;
    damaged[damaged.size() - 100] = char(damaged[damaged.size() - 100] ^ 0x55); // in its last page
    QByteArray zeroSize = tone;
    zeroSize.replace(zeroSize.indexOf("data") + 4, 4, QByteArray(4, 0));
    QByteArray noSize = tone;
    noSize.replace(noSize.indexOf("data") + 4, 4, QByteArray(4, char(0xFF)));
    // The tone as a big-endian wave (RIFX): every size, field and sample with its bytes turned.
    const auto turned = [](QByteArray b, qint64 at, int n) {
        std::reverse(b.begin() + at, b.begin() + at + n);
        return b;
    };
    QByteArray rifx = turned(tone, 4, 4).replace(0, 4, "RIFX");
    const qint64 fmtAt = rifx.indexOf("fmt "), dataAt = rifx.indexOf("data");
    for (const auto& [at, n] : std::initializer_list<std::pair<qint64, int>>{
             {fmtAt + 4, 4}, {fmtAt + 8, 2}, {fmtAt + 10, 2}, {fmtAt + 12, 4}, {fmtAt + 16, 4}, {fmtAt + 20, 2},
             {fmtAt + 22, 2}, {dataAt + 4, 4}})
        rifx = turned(rifx, at, n);
    for (qint64 at = dataAt + 8; at + 2 <= rifx.size(); at += 2)
        std::swap(rifx[at], rifx[at + 1]);
    struct Case {
        const char* name;
        const char* file;
        QByteArray bytes;
        double within; // ms: a block of sound or a sample's rounding
    } cases[] = {
        {"Vorbis cut short", "a.ogg", vorbis.left(vorbis.size() * 7 / 10), 1000.0 * 2048 / 44100},
        {"Vorbis, its last page damaged in place", "f.ogg", damaged, 1000.0 * 2048 / 44100},
        {"Opus cut short", "b.opus", opus.left(opus.size() * 7 / 10), 20},
        {"RF64", "c.wav", ffmpeg({"-rf64", "always"}, "rf64.wav"), 1},
        {"a data size of 0", "d.wav", zeroSize, 1},
        {"a data size of all ones", "e.wav", noSize, 1},
        {"big-endian (RIFX)", "g.wav", rifx, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(tmp(QString("m/") + c.file), c.bytes);
        const double decoded = ffmpegMs(tmp(QString("m/") + c.file));
        ASSERT_GT(decoded, 1000) << "the decoder played nothing of it";
        EXPECT_NEAR(double(durations::ofFile(win(tmp(QString("m/") + c.file)))), decoded, c.within);
    }
}

// A stream of one rate is measured as a decoder plays it in every form it comes in: every MPEG
// version, layers II and III, mono and stereo, padded or not, behind and before every kind of
// tag (Lyrics3 too), after a Xing, VBRI or Info frame, after junk, cut short in its last frame,
// and a variable rate without a header.
TEST_F(Mp3Lengths, ConstantRateFormsAreMeasuredAsADecoderPlaysThem)
{
    const QByteArray tone = wavOf(12);
    auto lame = [&](const QStringList& options) { return run("lame", QStringList{"--silent"} + options, tone, "made.mp3"); };
    auto mp2 = [&](const QStringList& options) {
        QByteArray wav = tone;
        wav.remove(wav.indexOf("LIST"), 12); // a chunk too short for ffmpeg
        wav.replace(4, 4, audioFixtures::le32(wav.size() - 8));
        writeFile(tmp("tone.wav"), wav);
        QFile::remove(tmp("made.mp2"));
        QProcess p;
        p.start("ffmpeg", QStringList{"-v", "error", "-i", tmp("tone.wav"), "-c:a", "mp2"} + options + QStringList{tmp("made.mp2")});
        EXPECT_TRUE(p.waitForFinished(60000)) << "ffmpeg did not run";
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return readFile(tmp("made.mp2"));
    };
    const QByteArray cbr = lame({"-b", "128", "-t"});
    const QByteArray v1 = tagFixtures::v1("t", "a", "b", "", "", 0, 0);
    const QByteArray frames = tagFixtures::textFrame(4, "TIT2", "Title");
    // ID3v2.4 with a footer; ID3v2.3 unsynchronised with an extended header.
    const QByteArray footed = tagFixtures::tag(4, frames, 0x10, 0);
    const QByteArray footer = "3DI" + footed.mid(3, 7);
    const QByteArray extendedBody = tagFixtures::be32(6) + QByteArray(6, 0) + tagFixtures::textFrame(3, "TIT2", "Title") +
                                    QByteArray(30, 0);
    const QByteArray extended = "ID3" + QByteArray("\x03\x00\xC0", 3) + tagFixtures::synchsafe(extendedBody.size()) +
                                extendedBody;
    QByteArray lyrics = "LYRICSBEGININD00003110LYR00020[00:01]Some words here";
    lyrics += QByteArray::number(lyrics.size()).rightJustified(6, '0') + "LYRICS200";
    // A VBRI frame (as another encoder writes it) before the stream, counting its bytes and frames.
    binfile::BytesSource plain(cbr);
    const qint64 cbrFrames = std::llround(durations::mpegMs(plain) / 1000.0 * 44100 / 1152);
    QByteArray vbri = cbr.left(417);
    vbri[2] = char(vbri[2] & ~0x02); // unpadded
    vbri.replace(4, 413, QByteArray(413, 0));
    vbri.replace(36, 18, "VBRI" + QByteArray("\x00\x01\x00\x00\x00\x4B", 6) + tagFixtures::be32(cbr.size() + 417) +
                            tagFixtures::be32(quint32(cbrFrames)));
    QByteArray cut = cbr;
    cut.chop(200); // in the last frame
    struct Case {
        const char* name;
        QByteArray bytes;
        int frameSamples, rate;
    } cases[] = {
        {"MPEG-1 layer III, stereo, padded", cbr, 1152, 44100},
        {"MPEG-1 layer III, mono, 48 kHz unpadded", lame({"--resample", "48", "-m", "m", "-b", "64", "-t"}), 1152, 48000},
        {"MPEG-2 layer III", lame({"--resample", "22.05", "-b", "32", "-t"}), 576, 22050},
        {"MPEG-2.5 layer III", lame({"--resample", "8", "-b", "16", "-t"}), 576, 8000},
        {"MPEG-1 layer II", mp2({"-b:a", "192k"}), 1152, 44100},
        {"MPEG-2 layer II, mono", mp2({"-ar", "22050", "-ac", "1", "-b:a", "64k"}), 1152, 22050},
        {"ID3v2.4 with a footer", footed + footer + cbr, 1152, 44100},
        {"ID3v2.3 unsynchronised, extended header", extended + cbr, 1152, 44100},
        {"ID3v1", cbr + v1, 1152, 44100},
        {"APE and ID3v1", cbr + audioFixtures::apeTag(3000) + v1, 1152, 44100},
        {"Lyrics3 and ID3v1", cbr + lyrics + v1, 1152, 44100},
        {"a footed ID3v2 tag at the end", cbr + footed + footer, 1152, 44100},
        {"an Info frame", lame({"-b", "128"}), 1152, 44100},
        {"a VBRI frame", vbri + cbr, 1152, 44100},
        {"junk before the first frame", QByteArray(3000, 'j') + QByteArray(2000, 0) + cbr, 1152, 44100},
        {"cut short in its last frame", cut, 1152, 44100},
        {"a variable rate without a Xing frame",
         run("lame", {"--silent", "-V", "0", "-t"}, wavOf(3, 2, true), "vbr.mp3"), 1152, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), 10000);
        writeFile(tmp("m/song.mp3"), c.bytes);
        binfile::FileSource file(win(tmp("m/song.mp3")));
        ASSERT_TRUE(file.isOpen());
        const qint64 ms = durations::mpegMs(file);
        const double decoded = mpg123Ms(tmp("m/song.mp3"));
        ASSERT_GT(decoded, 1000) << "the decoder played nothing of it";
        EXPECT_NEAR(double(ms), decoded, 1000.0 * c.frameSamples / c.rate + 1);
    }
}

// The forms around the sound that other programs leave, measured as a decoder plays them:
// tags at either end and between joined files in every arrangement (an ID3v2 tag without a
// footer, whose bytes may hold frames of a sample; APE tags with and without their header,
// before or after the ID3v1 tag), several tags in a row, a tag whose size runs past the file,
// junk with false frame headers before the sound, Info and Xing frames of mono and MPEG-2
// streams, MPEG audio in a RIFF file named .mp3 (WAVE or not), and files with no sound at all.
TEST_F(Mp3Lengths, SoundAmongTagsAndJunkIsMeasuredAsADecoderPlaysIt)
{
    const QByteArray tone = wavOf(6);
    auto lame = [&](const QStringList& options) { return run("lame", QStringList{"--silent"} + options, tone, "made.mp3"); };
    auto ffmpeg = [&](const QStringList& options) {
        QByteArray wav = tone;
        wav.remove(wav.indexOf("LIST"), 12); // a chunk too short for ffmpeg
        wav.replace(4, 4, audioFixtures::le32(wav.size() - 8));
        writeFile(tmp("tone.wav"), wav);
        QFile::remove(tmp("made.wav"));
        QProcess p;
        p.start("ffmpeg", QStringList{"-v", "error", "-i", tmp("tone.wav")} + options + QStringList{"-f", "wav", tmp("made.wav")});
        EXPECT_TRUE(p.waitForFinished(60000)) << "ffmpeg did not run";
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return readFile(tmp("made.wav"));
    };
    const QByteArray cbr = lame({"-b", "128", "-t"});
    const QByteArray vbr = lame({"-V", "6", "-t"});
    const QByteArray v1 = tagFixtures::v1("t", "a", "b", "", "", 0, 0);
    const QByteArray id3 = tagFixtures::tag(3, tagFixtures::textFrame(3, "TIT2", "Title") +
                                                   tagFixtures::frame(3, "PRIV", QByteArray(3000, 'p')));
    // A tag holding frames of its own (a sample of the song): a decoder that meets it where a
    // frame is due passes over it whole.
    const QByteArray sample = tagFixtures::tag(3, tagFixtures::frame(3, "PRIV", tagFixtures::mpegFrames(40)));
    // An APE tag of one item, without its header (its footer says so).
    const QByteArray item = audioFixtures::le32(2900) + audioFixtures::le32(0) + "Comment" + QByteArray(1, 0) +
                            QByteArray(2900, 'c');
    const QByteArray apeNoHeader = item + "APETAGEX" + audioFixtures::le32(2000) + audioFixtures::le32(item.size() + 32) +
                                   audioFixtures::le32(1) + audioFixtures::le32(0) + QByteArray(8, 0);
    // Junk whose bytes look like frame headers of another kind, three in a row at a frame's
    // distance, before the sound.
    QByteArray falseSyncs;
    for (int i = 0; i < 3; ++i)
        falseSyncs += QByteArray("\xFF\xF3\x14\xC4", 4) + QByteArray(44, 'j');
    // A Xing frame that counts the frames but not the bytes, before files joined after it.
    QByteArray framesOnly = lame({"-V", "9"});
    framesOnly.replace(framesOnly.indexOf("Xing") + 4, 4, tagFixtures::be32(1));
    QByteArray overrun = id3;
    overrun.replace(6, 4, tagFixtures::synchsafe(quint32(id3.size() + cbr.size() + 5000)));
    QByteArray shortSize = sample; // the tag goes on past its size: its frames are sound
    shortSize.replace(6, 4, tagFixtures::synchsafe(100));
    struct Case {
        const char* name;
        QByteArray bytes;
        int frameSamples, rate;
    } cases[] = {
        {"an ID3v2 tag at the end", cbr + id3, 1152, 44100},
        {"an ID3v2 tag holding frames at the end", cbr + sample, 1152, 44100},
        {"an ID3v2 tag holding frames at the end, then ID3v1", cbr + sample + v1, 1152, 44100},
        {"an ID3v2 tag holding frames between joined files", cbr + sample + cbr, 1152, 44100},
        {"junk, then an ID3v2 tag holding frames, between joined files", cbr + QByteArray(500, 'j') + sample + cbr, 1152, 44100},
        {"padding, then an ID3v2 tag holding frames, before the sound", id3 + QByteArray(500, 0) + sample + cbr, 1152, 44100},
        {"a tag shorter than its frames say", shortSize + cbr, 1152, 44100},
        {"APE without its header", cbr + apeNoHeader, 1152, 44100},
        {"APE without its header, then ID3v1", cbr + apeNoHeader + v1, 1152, 44100},
        {"ID3v1, then APE", cbr + v1 + audioFixtures::apeTag(3000), 1152, 44100},
        {"ID3v1, then APE without its header", cbr + v1 + apeNoHeader, 1152, 44100},
        {"three ID3v2 tags in a row", id3 + id3 + id3 + cbr, 1152, 44100},
        {"false frame headers in junk before the sound", id3 + falseSyncs + cbr, 1152, 44100},
        {"a Xing frame without a byte count, joined", framesOnly + vbr, 1152, 44100},
        {"a Xing frame without a byte count", framesOnly, 1152, 44100},
        {"MPEG-1 mono, Info frame", lame({"-m", "m", "-b", "64"}), 1152, 44100},
        {"MPEG-2 mono, Xing frame", lame({"--resample", "16", "-m", "m", "-V", "5"}), 576, 16000},
        {"MPEG-2.5 stereo, Info frame", lame({"--resample", "11.025", "-b", "24"}), 576, 11025},
        {"a WAV file of MPEG audio at a constant rate", ffmpeg({"-c:a", "libmp3lame", "-b:a", "128k"}), 1152, 44100},
        {"a WAV file of MPEG audio at a variable rate", ffmpeg({"-c:a", "libmp3lame", "-q:a", "2"}), 1152, 44100},
        {"a WAV file of MPEG-2 audio at a variable rate", ffmpeg({"-ar", "22050", "-c:a", "libmp3lame", "-q:a", "6"}), 576, 22050},
        {"a RIFF file of MPEG audio, not WAVE", "RIFF" + audioFixtures::le32(vbr.size() + 12) + "RMP3data" +
                                                    audioFixtures::le32(vbr.size()) + vbr, 1152, 44100},
        {"a tag whose size runs past the file", overrun + cbr, 1152, 44100},
        {"only a tag", id3 + v1, 1152, 44100},
        {"nothing", QByteArray(), 1152, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(tmp("m/song.mp3"), c.bytes);
        const double decoded = mpg123Ms(tmp("m/song.mp3"));
        EXPECT_NEAR(toolBox::getMp3Duration(win(tmp("m/song.mp3"))) * 1000, decoded, 1000.0 * c.frameSamples / c.rate + 1);
        EXPECT_EQ(decoded > 0, !c.bytes.startsWith(overrun.left(10)) && c.bytes.size() > id3.size() + 128);
    }
}

// The frame counts of Xing, Info and VBRI headers, the encoder's delay and padding in its tag,
// and the frames of every layer and rate, measured as a decoder plays them: a header whose count
// the stream of one rate cannot hold is passed over for the frames, the delay and padding are no
// sound (as a gapless player leaves them out), and a false sync inside a frame or before the
// first one, CRC-protected frames, a single frame and a long run of zeros before the sound do
// not change the length.
TEST_F(Mp3Lengths, HeaderCountsEncoderGapsAndEveryLayerAreMeasuredAsADecoderPlaysThem)
{
    const QByteArray tone = wavOf(4);
    QByteArray mono8k;
    {
        QByteArray pcm;
        for (int i = 0; i < 4 * 8000; ++i)
            pcm += audioFixtures::le16(quint16(qint16(8000 * std::sin(2 * M_PI * 440 * i / 8000.0))));
        mono8k = "RIFF" + audioFixtures::le32(36 + pcm.size()) + "WAVEfmt " + audioFixtures::le32(16) +
                 audioFixtures::le16(1) + audioFixtures::le16(1) + audioFixtures::le32(8000) +
                 audioFixtures::le32(16000) + audioFixtures::le16(2) + audioFixtures::le16(16) + "data" +
                 audioFixtures::le32(pcm.size()) + pcm;
    }
    auto lame = [&](const QStringList& options, const QByteArray& wav) {
        return run("lame", QStringList{"--silent"} + options, wav, "made.mp3");
    };
    auto ffmpeg = [&](const QStringList& options, const QString& out) {
        QByteArray wav = tone;
        wav.remove(wav.indexOf("LIST"), 12); // a chunk too short for ffmpeg
        wav.replace(4, 4, audioFixtures::le32(wav.size() - 8));
        writeFile(tmp("tone.wav"), wav);
        QFile::remove(tmp(out));
        QProcess p;
        p.start("ffmpeg", QStringList{"-v", "error", "-i", tmp("tone.wav")} + options + QStringList{tmp(out)});
        EXPECT_TRUE(p.waitForFinished(60000)) << "ffmpeg did not run";
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return readFile(tmp(out));
    };
    const QByteArray cbr = lame({"-b", "128", "-t"}, tone);
    const QByteArray withInfo = lame({"-b", "128"}, tone);
    // A VBRI frame (as another encoder writes it) before the stream, with its byte count and
    // the given frame count.
    binfile::BytesSource plain(cbr);
    const quint32 cbrFrames = quint32(std::llround(durations::mpegMs(plain) / 1000.0 * 44100 / 1152));
    auto vbri = [&](quint32 frames) {
        QByteArray f = cbr.left(417);
        f[2] = char(f[2] & ~0x02); // unpadded
        f.replace(4, 413, QByteArray(413, 0));
        f.replace(36, 18, "VBRI" + QByteArray("\x00\x01\x00\x00\x00\x4B", 6) + tagFixtures::be32(cbr.size() + 417) +
                              tagFixtures::be32(frames));
        return f + cbr;
    };
    QByteArray halfCount = withInfo;
    const qsizetype info = halfCount.indexOf("Info");
    halfCount.replace(info + 8, 4, tagFixtures::be32(cbrFrames / 2));
    // A false frame header inside the first frame, and one before it with nothing at its end.
    QByteArray syncInside = cbr;
    syncInside.replace(100, 4, "\xFF\xFB\x90\x00");
    const QByteArray syncBefore = QByteArray("\xFF\xFB\x90\x00", 4) + QByteArray(50, 0) + cbr;
    const QByteArray oneFrame = lame({"-b", "128"}, wavOf(0.02));
    struct Case {
        const char* name;
        QByteArray bytes;
        int frameSamples, rate;
    } cases[] = {
        {"an Info frame with the encoder's delay and padding", withInfo, 1152, 44100},
        {"a Xing frame with the encoder's delay and padding", lame({"-V", "2"}, tone), 1152, 44100},
        {"an Info frame of another encoder", ffmpeg({"-c:a", "libmp3lame", "-b:a", "128k"}, "made.mp3"), 1152, 44100},
        {"MPEG-2.5 mono 8 kHz, Xing frame", lame({"-V", "7", "-m", "m"}, mono8k), 576, 8000},
        {"MPEG-2.5 mono 8 kHz", lame({"-b", "8", "-m", "m", "-t"}, mono8k), 576, 8000},
        {"MPEG-2.5 mono 8 kHz, free format", lame({"--freeformat", "-b", "8", "-m", "m", "-t"}, mono8k), 576, 8000},
        {"an Info frame counting half the frames", halfCount, 1152, 44100},
        {"a VBRI frame with the stream's count", vbri(cbrFrames), 1152, 44100},
        {"a VBRI frame counting half the frames", vbri(cbrFrames / 2), 1152, 44100},
        {"a VBRI frame counting twice the frames", vbri(cbrFrames * 2), 1152, 44100},
        {"layer II in a .mp3 file", ffmpeg({"-c:a", "mp2", "-b:a", "128k"}, "made.mp2"), 1152, 44100},
        {"layer II of another encoder", ffmpeg({"-c:a", "libtwolame", "-b:a", "160k"}, "made.mp2"), 1152, 44100},
        {"layer II, MPEG-2 24 kHz", ffmpeg({"-c:a", "mp2", "-ar", "24000", "-b:a", "64k"}, "made.mp2"), 1152, 24000},
        {"CRC-protected frames", lame({"-b", "128", "-p", "-t"}, tone), 1152, 44100},
        {"CRC-protected frames, Info frame", lame({"-b", "128", "-p"}, tone), 1152, 44100},
        {"a single frame behind an Info frame", oneFrame, 1152, 44100},
        {"a false sync inside the first frame", syncInside, 1152, 44100},
        {"a false frame header before the first frame", syncBefore, 1152, 44100},
        {"3 MB of zeros before the sound", QByteArray(3000000, 0) + cbr, 1152, 44100},
        {"an Info frame, cut short in the last frame", withInfo.left(withInfo.size() - 100), 1152, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), 400);
        writeFile(tmp("m/song.mp3"), c.bytes);
        const double decoded = mpg123Ms(tmp("m/song.mp3"));
        ASSERT_GT(decoded, 0) << "the decoder played nothing of it";
        EXPECT_NEAR(toolBox::getMp3Duration(win(tmp("m/song.mp3"))) * 1000, decoded, 1000.0 * c.frameSamples / c.rate + 1);
    }
}

// AAC in ADTS frames in a file named .mp3 (as some downloads come), with or without an ID3v2
// tag before it, is measured as a decoder plays it, not as MPEG audio its bytes may look like.
TEST_F(Mp3Lengths, AacInAFileNamedMp3IsMeasuredAsADecoderPlaysIt)
{
    QByteArray tone = wavOf(4);
    tone.remove(tone.indexOf("LIST"), 12); // a chunk too short for ffmpeg
    tone.replace(4, 4, audioFixtures::le32(tone.size() - 8));
    auto aac = [&](const QStringList& options) {
        writeFile(tmp("tone.wav"), tone);
        QFile::remove(tmp("made.aac"));
        QProcess p;
        p.start("ffmpeg", QStringList{"-v", "error", "-i", tmp("tone.wav"), "-c:a", "aac"} + options +
                              QStringList{"-f", "adts", tmp("made.aac")});
        EXPECT_TRUE(p.waitForFinished(60000)) << "ffmpeg did not run";
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return readFile(tmp("made.aac"));
    };
    const QByteArray stereo = aac({"-b:a", "96k"});
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"44.1 kHz stereo", stereo},
        {"22.05 kHz mono", aac({"-ar", "22050", "-ac", "1", "-b:a", "32k"})},
        {"behind an ID3v2 tag, before an ID3v1 tag",
         tagFixtures::tag(3, tagFixtures::textFrame(3, "TIT2", "Title")) + stereo +
             tagFixtures::v1("t", "a", "b", "", "", 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(tmp("m/song.mp3"), c.bytes);
        const double decoded = ffmpegMs(tmp("m/song.mp3"));
        ASSERT_GT(decoded, 1000) << "the decoder played nothing of it";
        EXPECT_NEAR(toolBox::getMp3Duration(win(tmp("m/song.mp3"))) * 1000, decoded, 1000.0 * 1024 / 22050 + 1);
        song s;
        s.init(1, c.bytes.size(), "song.mp3", "song.mp3", win(tmp("m")), false, "", "");
        s.setDuration(false);
        EXPECT_EQ(s.duration().toStdString(), ":04");
    }
}
