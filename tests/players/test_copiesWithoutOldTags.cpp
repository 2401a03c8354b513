#include "playertest.h"
#include "core/frmLog.h"
#include "core/toolBox.h"
#include "players/frmFindFile.h"
#include "players/frmSyncMP3.h"
#include "platform/durations.h"
#include "support/soundServer.h"
#include <QFileInfo>
#include <QProcess>
#include <random>

namespace {

// An ID3v2.3 tag of the frames given (id, data), with `padding` zeros after them.
QByteArray id3v23(const std::vector<std::pair<QByteArray, QByteArray>>& frames, int padding = 0)
{
    QByteArray body;
    for (const auto& [id, data] : frames) {
        const quint32 n = quint32(data.size());
        body += id;
        body += char(n >> 24);
        body += char(n >> 16);
        body += char(n >> 8);
        body += char(n);
        body += QByteArray(2, '\0');
        body += data;
    }
    body += QByteArray(padding, '\0');
    const quint32 n = quint32(body.size());
    QByteArray tag("ID3\x03\x00\x00", 6);
    for (int shift : {21, 14, 7, 0})
        tag += char((n >> shift) & 0x7F);
    return tag + body;
}

// Text that reads as MPEG audio frames: one layer III frame header after another, each where the
// last one's length puts it, as a tag's text sometimes happens to hold.
QByteArray framesInText(int count)
{
    QByteArray frame(417, 'a');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x64);
    return frame.repeated(count);
}

// What mpg123 decodes of a file: its samples as raw bytes ("" when it cannot be run).
QByteArray decoded(const QString& hostPath)
{
    QProcess p;
    p.start("mpg123", {"-q", "-s", hostPath});
    if (!p.waitForFinished(120000))
        return QByteArray();
    return p.readAllStandardOutput();
}

class CopyTags : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        fastClock();
        frmSettings* f = frmSettings::get();
        f->chkShowBat->setChecked(false);
        f->chkWriteID3v1->setChecked(true);
        f->chkDisableID3v2->setChecked(true);
        f->chkTrackNumID3->setChecked(false);
        frmFindFile::clearScript();
        toolBox::clearFileTypes();
        toolBox::saveFileType(1, "mp3");
    }
    static void player(const QString& type)
    {
        mp3man::setDevicesForTests({type}, {});
        mp3man::setDeviceSpaceForTests(1, 100 * 1048576.0);
    }
    void TearDown() override
    {
        frmFindFile::clearScript();
        frmSyncMP3::unload();
        frmLog::unload();
        PlayerTest::TearDown();
    }
};

}

// Songs whose ID3v2 tags hold text that reads as MPEG frames (a title, a comment, a picture of
// random bytes larger than mpg123 passes over, two tags one behind the other), synced with
// "Disable ID3v2 tag" on: each copy holds the sound at once, reads as long as the sound is, plays
// whole in mpg123, and comes back as its song when the player is explored afresh.
TEST_F(CopyTags, ACopyWithTheTagSwitchedOffHoldsNothingBeforeItsSound)
{
    ASSERT_TRUE(soundServer::writeToneWav(tmp("tone.wav"), 2.0));
    ASSERT_TRUE(soundServer::makeMp3(tmp("tone.wav"), tmp("sound.mp3")));
    const QByteArray sound = readFile(tmp("sound.mp3"));
    const QByteArray pcm = decoded(tmp("sound.mp3"));
    ASSERT_GT(pcm.size(), 300000);
    const qint64 soundMs = durations::ofFile(win(tmp("sound.mp3")));
    EXPECT_NEAR(double(soundMs), double(pcm.size()) / 4 / 44.1, 27); // as mpg123 plays it, to the frame

    std::mt19937 rng(131);
    QByteArray picture(120000, '\0');
    for (char& c : picture)
        c = char(rng() % 4 == 0 ? 0xFF : rng());
    const std::vector<std::pair<QString, QByteArray>> tags{
        {"title", id3v23({{"TIT2", QByteArray(1, '\0') + framesInText(6)}})},
        {"comment", id3v23({{"COMM", QByteArray("\x00" "eng\x00", 5) + framesInText(30)}}, 500)},
        {"picture", id3v23({{"TIT2", QByteArray("\x00" "Cover", 6)}, {"APIC", QByteArray("\x00image/jpeg\x00\x03\x00", 14) + picture}})},
        {"two tags", id3v23({{"TIT2", QByteArray(1, '\0') + framesInText(3)}}) + id3v23({{"TPE1", QByteArray(1, '\0') + framesInText(3)}})},
    };
    player("Standard");
    QStringList ids;
    for (size_t i = 0; i < tags.size(); ++i) {
        const QString name = QString("Song %1.mp3").arg(i + 1);
        writeFile(tmp("src/" + name), tags[i].second + sound);
        song s;
        s.init(1, QFileInfo(tmp("src/" + name)).size(), name, name, win(tmp("src")), true, "A", QString());
        s.title(tags[i].first);
        s.artist("Tessel Orchard");
        ASSERT_TRUE(libraryMan::addSongObject(s, "false"));
        ids << libraryMan::songAt(libraryMan::getSongCount())->IDnum();
        libraryMan::sendSongsToAnotherMode(1, libraryMan::getSongCount());
    }
    mp3man::syncMP3();
    EXPECT_EQ(status(), "Songs copied to MP3 Player");
    for (size_t i = 0; i < tags.size(); ++i) {
        SCOPED_TRACE(tags[i].first.toStdString());
        const QString copy = playerDir() + QString("/Song %1.mp3").arg(i + 1);
        const QByteArray bytes = readFile(copy);
        EXPECT_TRUE(bytes.left(bytes.size() - 128) == sound) << bytes.size() << " bytes";
        EXPECT_EQ(bytes.right(128).left(3), "TAG");
        EXPECT_EQ(durations::ofFile(win(copy)), soundMs);
        EXPECT_TRUE(decoded(copy) == pcm);
        // The source keeps its tag.
        EXPECT_TRUE(readFile(tmp(QString("src/Song %1.mp3").arg(i + 1))).startsWith(tags[i].second));
    }

    // The next start explores the player: each copy comes back as its song, with its length.
    mp3man::clearSongs();
    registry::saveSetting("velloquin", "devices", "drive1", "e");
    mp3man::loadDevices();
    ASSERT_EQ(mp3man::getSongCount(), int(tags.size()));
    for (int n = 1; n <= mp3man::getSongCount(); ++n) {
        const songPtr s = mp3man::getSongReference(n);
        EXPECT_TRUE(ids.contains(s->IDnum())) << s->IDnum().toStdString();
        EXPECT_EQ(s->duration(), ":02") << s->title().toStdString();
    }
}

// Copies an older version left on players: "ID3" made "000" and the tag's bytes kept before the
// sound. The program reads them as long as their sound is and takes their ID3v1 tags, as it does
// a copy made now; text that only looks like such a header is still read as sound.
TEST_F(CopyTags, CopiesWhoseTagWasSwitchedOffTheOldWayReadAsTheirSound)
{
    ASSERT_TRUE(soundServer::writeToneWav(tmp("tone.wav"), 2.0));
    ASSERT_TRUE(soundServer::makeMp3(tmp("tone.wav"), tmp("sound.mp3")));
    const QByteArray sound = readFile(tmp("sound.mp3"));
    const qint64 soundMs = durations::ofFile(win(tmp("sound.mp3")));
    const QByteArray v1 = toolBox::makeID3v1Tag("Old Copy", "Tessel Orchard", "Lanterns", "", "vlqnID:4711", 12);
    struct Case {
        const char* what;
        QByteArray head;
        qint64 ms;
    };
    QByteArray v24 = id3v23({{"TIT2", QByteArray(1, '\0') + framesInText(8)}});
    v24[3] = 4;
    const QByteArray tag = id3v23({{"TIT2", QByteArray(1, '\0') + framesInText(8)}}, 300);
    const std::vector<Case> cases{
        {"version 2.3", "000" + tag.mid(3), soundMs},
        {"version 2.4", "000" + v24.mid(3), soundMs},
        {"a second tag behind it", "000" + tag.mid(3) + id3v23({{"TPE1", QByteArray(1, '\0') + framesInText(2)}}), soundMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(playerDir() + "/old.mp3", c.head + sound + v1);
        EXPECT_EQ(durations::ofFile("E:\\old.mp3"), c.ms);
        song s;
        s.init(1, double(c.head.size() + sound.size() + 128), "old.mp3", "old.mp3", "E:\\", false, "", "");
        s.analyizeID3();
        EXPECT_EQ(s.title(), "Old Copy");
        EXPECT_EQ(s.IDnum(), "4711");
    }
    // Bytes that begin "000" but are no tag (a size past the file's end, a version no tag has)
    // are no reason to pass over the sound behind them.
    for (const QByteArray& head : {QByteArray("000\x03\x00\x00\x7F\x7F\x7F\x7F", 10), QByteArray("000\x09\x00\x00\x00\x00\x01\x00", 10)}) {
        writeFile(playerDir() + "/odd.mp3", head + sound);
        binfile::FileSource src(win(playerDir() + "/odd.mp3"));
        EXPECT_EQ(durations::afterLeadingTags(src), 0);
    }
}
