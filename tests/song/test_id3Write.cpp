#include "support/fixture.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "players/mp3man.h"
#include "song/song.h"
#include "platform/Application.h"
#include "platform/fs.h"
#include <QFile>
#include <QThread>
#include <QTimer>
#include <unistd.h>

namespace {

class ID3WriteTest : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        mainModule::initGenreTable();
        setOptions(false, true, false);
    }
    void TearDown() override
    {
        mp3man::setDevicesForTests({}, {});
        frmLog::unload();
        VqTest::TearDown();
    }

    static void setOptions(bool disableV2, bool writeV1, bool trackNum)
    {
        frmSettings* f = frmSettings::get();
        f->chkDisableID3v2->setChecked(disableV2);
        f->chkWriteID3v1->setChecked(writeV1);
        f->chkTrackNumID3->setChecked(trackNum);
    }

    // A copy on the player, E:\Music\copy.mp3, with the given bytes, of a song whose own file
    // holds them too.
    song copyOnPlayer(const QByteArray& bytes, int num = 5)
    {
        writeFile(playerDir() + "/Music/copy.mp3", bytes);
        writeFile(tmp("src/x.mp3"), bytes);
        song s;
        s.init(num, bytes.size(), "x.mp3", "x.mp3", win(tmp("src")), false, "", "");
        s.IDnum("4711SONG");
        s.title("Song");
        s.artist("Artist");
        s.album("Album");
        s.genre("Rock");
        s.copyFilename("copy.mp3");
        s.copyPath("E:\\Music\\");
        s.outputDevice(1);
        return s;
    }
    QByteArray copyBytes() const { return readFile(playerDir() + "/Music/copy.mp3"); }
    QString log() const { return QString::fromUtf8(readFile(home() + "/debug.log")); }
    static QByteArray field(const QByteArray& text, int width) { return text + QByteArray(width - text.size(), ' '); }
};

TEST_F(ID3WriteTest, TagLayoutPadsWithBlanksAndCutsToWidth)
{
    const QByteArray tag = toolBox::makeID3v1Tag("Caf\u00e9", QString(40, 'a'), "", "1999", "vlqnID:1", 17);
    ASSERT_EQ(tag.size(), 128);
    EXPECT_EQ(tag.left(3), "TAG");
    EXPECT_EQ(tag.mid(3, 30), field("Caf\xe9", 30));
    EXPECT_EQ(tag.mid(33, 30), QByteArray(30, 'a'));
    EXPECT_EQ(tag.mid(63, 30), QByteArray(30, ' '));
    EXPECT_EQ(tag.mid(93, 4), "1999");
    EXPECT_EQ(tag.mid(97, 30), field("vlqnID:1", 30));
    EXPECT_EQ(tag[127], char(17));
}

TEST_F(ID3WriteTest, TagIsAppendedOrOverwrittenByWhatTheFileEndsWith)
{
    const QByteArray audio(300, 'x');
    const QByteArray oldTag = "tag" + QByteArray(125, 'o');
    struct Case {
        QByteArray bytes;
        qsizetype length;
    };
    const std::vector<Case> cases{{audio, 428}, {audio + oldTag, 428}, {QByteArray(128, 'y'), 256}, {oldTag, 128}};
    for (const Case& c : cases) {
        song s = copyOnPlayer(c.bytes);
        EXPECT_TRUE(s.updateID3AfterSync());
        const QByteArray b = copyBytes();
        ASSERT_EQ(b.size(), c.length);
        EXPECT_EQ(b.left(c.length - 128), c.bytes.left(c.length - 128));
        EXPECT_EQ(b.right(128), toolBox::makeID3v1Tag("Song", "Artist", "Album", "", "vlqnID:4711SONG", 17));
    }
}

TEST_F(ID3WriteTest, TooShortFileIsLeftAlone)
{
    song s = copyOnPlayer(QByteArray(127, 'z'), 9);
    EXPECT_FALSE(s.updateID3AfterSync());
    EXPECT_EQ(copyBytes(), QByteArray(127, 'z'));
    EXPECT_TRUE(log().contains("error in song(9).updateID3AfterSync() : My file seems to be empty, trying to read and "
                               "ID3v1 tag out of it would be bad."));
}

TEST_F(ID3WriteTest, FieldsFromTheSong)
{
    setOptions(false, true, true);
    song s = copyOnPlayer(QByteArray(200, 'x'), 12345);
    s.title("A Title Long Enough To Be Cut Somewhere");
    s.genre("Classic Rock"); // the table spells it "ClassicRock": the same genre
    s.IDnum("123456789012345678901234567890");
    ASSERT_TRUE(s.updateID3AfterSync());
    const QByteArray tag = copyBytes().right(128);
    EXPECT_EQ(tag.mid(3, 30), "12345-A Title Long Enough To B");
    EXPECT_EQ(tag.mid(97, 30), "vlqnID:12345678901234567890123");
    EXPECT_EQ(tag[127], char(1));
}

// An ID3v2 tag of version 2.3 holding `body` (its size sync-safe).
QByteArray tagOf(const QByteArray& body, char version = 3)
{
    const quint32 n = quint32(body.size());
    return QByteArray("ID3", 3) + version + QByteArray(2, '\0') + char((n >> 21) & 0x7F) + char((n >> 14) & 0x7F) +
           char((n >> 7) & 0x7F) + char(n & 0x7F) + body;
}

// Switched off, a copy's ID3v2 tags go whole, one disabled by an older version ("ID3" made
// "000") too, and the sound is the start of the copy; what is no tag stays. The song's own file,
// its only one, keeps its tag.
TEST_F(ID3WriteTest, TheCopyLosesItsID3v2TagsAndTheSongsOnlyFileKeepsThem)
{
    setOptions(true, false, false);
    const QByteArray sound(300, 'x');
    QByteArray footed = tagOf("TIT2 text") + "3DI" + QByteArray(7, '\0');
    footed[3] = 4;
    footed[5] = 0x10; // a footer follows the tag
    const QByteArray tag = tagOf(QByteArray(40, 'T'));
    QByteArray long_(5 << 19, '\0'); // moved over several blocks
    for (qsizetype i = 0; i < long_.size(); ++i)
        long_[i] = char(i % 251);
    const std::vector<std::pair<QByteArray, QByteArray>> cases{
        {tag + sound, sound},
        {tag + long_, long_},
        {tag + tagOf("TPE1 two") + sound, sound},
        {"000" + tag.mid(3) + sound, sound},
        {footed + sound, sound},
        {"id3" + tag.mid(3) + sound, "id3" + tag.mid(3) + sound}, // no reader takes it for a tag
        {"IDX" + sound, "IDX" + sound},
        {tagOf(QByteArray(40, 'T')).left(10) + QByteArray(20, 'T'), tagOf(QByteArray(40, 'T')).left(10) + QByteArray(20, 'T')}, // past the end
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before.left(12).toHex().toStdString());
        song s = copyOnPlayer(before);
        EXPECT_FALSE(s.updateID3AfterSync());
        EXPECT_EQ(copyBytes(), after);
    }

    // The song lies on the player already: the tag of its only file stays as it is.
    song own = copyOnPlayer(tag + sound);
    own.folder("E:\\Music");
    own.shortFilename("copy.mp3");
    frmLog::get()->setText(QString());
    EXPECT_FALSE(own.updateID3AfterSync());
    EXPECT_EQ(copyBytes(), tag + sound);
    EXPECT_TRUE(frmLog::get()->text().contains(" -> the song's only file: its ID3v2 tag is kept"));
}

// A player slow to take the moved sound (each flush 200 ms here) does not hold the window: the
// loop turns while it works, the user's commands held.
TEST_F(ID3WriteTest, TheWindowAnswersWhileTheSoundMovesOnASlowPlayer)
{
    setOptions(true, false, false);
    fs::setDiskSync([](int fd) {
        QThread::msleep(200);
        return ::fdatasync(fd);
    });
    int turns = 0, refused = 0;
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, [&] {
        ++turns;
        refused += Application::userInputRefused() ? 1 : 0;
    });
    counter.start(0);
    song s = copyOnPlayer(tagOf(QByteArray(40, 'T')) + QByteArray(300, 'x'));
    EXPECT_FALSE(s.updateID3AfterSync());
    counter.stop();
    fs::setDiskSync({});
    EXPECT_EQ(copyBytes(), QByteArray(300, 'x'));
    EXPECT_GE(turns, 3);
    EXPECT_EQ(refused, turns);
}

TEST_F(ID3WriteTest, OptionsComeFromTheDeviceType)
{
    clsMP3DeviceType own, standard;
    own.name("My Player");
    own.disableID3v2Tag(1);
    own.writeID3v1Tag(0);
    standard.name("Standard");
    standard.writeID3v1Tag(0);
    mp3man::setDevicesForTests({"My Player", "standard"}, {own, standard});
    setOptions(false, true, false);

    const QByteArray tagged = tagOf(QByteArray(20, 'T')) + QByteArray(300, 'x');
    song mine = copyOnPlayer(tagged);
    EXPECT_FALSE(mine.updateID3AfterSync()); // its own flags: v2 off, no v1 tag
    EXPECT_EQ(copyBytes(), QByteArray(300, 'x'));

    song fixed = copyOnPlayer(tagged);
    fixed.outputDevice(2);
    EXPECT_TRUE(fixed.updateID3AfterSync()); // the fixed type takes the checkboxes
    EXPECT_EQ(copyBytes().left(3), "ID3");
    EXPECT_EQ(copyBytes().size(), tagged.size() + 128);
}

TEST_F(ID3WriteTest, MissingCopyIsLoggedAndNotCreated)
{
    setOptions(true, true, false);
    song s = copyOnPlayer("x");
    s.copyFilename("gone.mp3");
    EXPECT_FALSE(s.updateID3AfterSync());
    EXPECT_TRUE(log().contains("Error in song(5).updateID3AfterSync() : 53 File not found"));
    EXPECT_FALSE(QFile::exists(playerDir() + "/Music/gone.mp3"));

    EXPECT_THROW(toolBox::disableID3v2Tag("E:\\Music\\gone.mp3"), toolBox::fileIOError);
    EXPECT_THROW(toolBox::disableID3v2Tag("E:\\Music"), toolBox::fileIOError);
    EXPECT_FALSE(QFile::exists(playerDir() + "/Music/gone.mp3"));
}

}
