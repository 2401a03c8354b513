#include "song/audioFixtures.h"
#include "song/song.h"
#include "platform/binfile.h"
#include "song/tagFixtures.h"
#include "support/fileLooks.h"
#include "support/fixture.h"
#include "support/soundServer.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using namespace tagFixtures;

class TagsAndLength : public VqTest {
protected:
    // An ID3v2.3 tag of texts and a picture of `pictureBytes`, padded.
    static QByteArray tagWithPicture(int pictureBytes, int padding = 512)
    {
        QByteArray picture = "\xFF\xD8\xFF\xE0";
        for (int i = 0; picture.size() < pictureBytes; ++i)
            picture += i % 3 ? QByteArray("\xFF\xFB\x90\x64", 4) : QByteArray(1, char(i * 37));
        const QByteArray body = QByteArray(1, 0) + "image/jpeg" + QByteArray(1, 0) + char(3) + QByteArray(1, 0) + picture;
        return tag(3,
                   textFrame(3, "TIT2", "Pictured") + textFrame(3, "TPE1", "Painter") + textFrame(3, "TALB", "Gallery") +
                       frame(3, "APIC", body),
                   0, padding);
    }
    // What a song reads of a file: its tag fields, then its length.
    QString readSong(const QString& name, const QByteArray& bytes)
    {
        writeFile(tmp("m/" + name), bytes);
        song s;
        s.init(1, double(bytes.size()), name, name, win(tmp("m")), false, QString(), QString());
        s.analyizeID3();
        const ID3Tag& t = s.id3Tag();
        return QStringList{name, QString::number(t.tagVersion), s.title(), s.artist(), s.album(), s.genre(), t.Year,
                           t.TrackNum, t.Comment, t.Composer, s.duration()}
            .join(" | ");
    }
};

// Tags and lengths of files of each layout read as earlier versions read them: covers large and
// small, tags at either end, counts in a Xing frame or none, files too short for a tag, files of
// another format, files that are no song at all.
TEST_F(TagsAndLength, EveryLayoutReadsAsBefore)
{
    const QByteArray texts = textFrame(3, "TIT2", "Title") + textFrame(3, "TPE1", "Artist") +
                             textFrame(3, "TALB", "Album") + textFrame(3, "TYER", "1999") +
                             textFrame(3, "TRCK", "4/9") + textFrame(3, "TCON", "(17)") +
                             textFrame(3, "TCOM", "Composer");
    const QByteArray v1Tag = v1("Old title", "Old artist", "Old album", "1980", "comment", 3, 8);
    QStringList got;
    got << readSong("cbr.mp3", audioFixtures::mpegCbr());
    got << readSong("xing.mp3", tag(3, texts) + audioFixtures::mpegXing());
    got << readSong("xingv1.mp3", tag(4, texts, 0, 3000) + audioFixtures::mpegXing(400) + v1Tag);
    got << readSong("plain.mp3", tag(3, texts, 0, 100) + mpegFrames(300) + v1Tag);
    got << readSong("v1only.mp3", mpegFrames(40) + v1Tag);
    got << readSong("smallcover.mp3", tagWithPicture(2000) + audioFixtures::mpegXing());
    got << readSong("bigcover.mp3", tagWithPicture(300000) + mpegFrames(200) + v1Tag);
    got << readSong("twotags.mp3", tag(3, textFrame(3, "TIT2", "First")) + tag(3, texts, 0, 70000) + mpegFrames(90));
    got << readSong("ape.mp3", tag(3, texts) + mpegFrames(60) + audioFixtures::apeTag(5000) + v1Tag);
    got << readSong("tiny.mp3", "ID3");
    got << readSong("empty.mp3", QByteArray());
    got << readSong("noframes.mp3", QByteArray(200000, 'x'));
    got << readSong("wave.mp3", audioFixtures::wav());
    got << readSong("wave.wav", audioFixtures::wav());
    got << readSong("vorbis.ogg", audioFixtures::oggVorbis());
    got << readSong("late.mp3", tag(3, texts) + QByteArray(9000, 0) + mpegFrames(30));
    song missing;
    missing.init(1, 128000, "gone.mp3", "gone.mp3", win(tmp("m")), false, QString(), QString());
    missing.analyizeID3();
    got << "gone.mp3 | " + QString::number(missing.getID3TagVersion()) + " | " + missing.title() + " | " +
               missing.duration();
    const QString now = got.join('\n').replace(QDir(tmp()).dirName(), "<dir>"); // a guess from a folder's name
    EXPECT_EQ(now, QString::fromUtf8(readFile(QString(VQ_TEST_DATA) + "/tags_and_lengths.txt")).trimmed());
}

// The length a song shows of short files and of Ogg files of every kind of sound, made by the
// encoders themselves: a length the file gives is shown however short, and never replaced by
// the estimate from the size.
TEST_F(TagsAndLength, ShortAndOggFilesShowTheirLengths)
{
    struct Case {
        QString name;
        double seconds; // of the tone encoded
        QString shown;
    };
    const Case cases[] = {
        {"short.wav", 0.1, ":00"}, // 17,684 bytes: the size would say ":01"
        {"under a second.wav", 0.7, ":01"},
        {"vorbis.ogg", 3, ":03"},
        {"opus.opus", 3, ":03"},
        {"speex.spx", 3, ":03"},
        {"flac in ogg.oga", 3, ":03"},
        {"short flac in ogg.oga", 0.3, ":00"},
        {"video first.ogv", 3, ":03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString wave = tmp("tones/" + c.name + ".wav");
        const QString file = tmp("m/" + c.name);
        ASSERT_TRUE(soundServer::writeToneWav(wave, c.seconds));
        if (c.name.endsWith(".wav"))
            writeFile(file, readFile(wave));
        else if (c.name.endsWith(".ogv"))
            ASSERT_TRUE(soundServer::makeOggVideo(wave, file));
        else
            ASSERT_TRUE(soundServer::encodeWav(wave, file));
        if (c.name.endsWith(".ogv")) // the case it stands for: a video's stream comes first
            ASSERT_EQ(readFile(file).mid(28, 7), "\x80theora");
        song s;
        s.init(1, double(QFileInfo(file).size()), c.name, c.name, win(tmp("m")), false, QString(), QString());
        EXPECT_EQ(s.duration(), c.shown);
    }
}

// The tags and the length a song shows come from one open of its file, looked at once (before
// it is opened): the tags at either end, the frame count or the frames in between. So does the
// scan's read of a file in a folder it holds open.
TEST_F(TagsAndLength, TagsAndLengthTakeOneOpenOfTheFile)
{
    const QByteArray texts = textFrame(3, "TIT2", "Title") + textFrame(3, "TPE1", "Artist");
    const std::pair<const char*, QByteArray> files[] = {
        {"xing.mp3", tag(3, texts) + audioFixtures::mpegXing() + v1("t", "a", "b", "", "", 1, 2)},
        {"frames.mp3", tag(3, texts, 0, 200000) + mpegFrames(400) + v1("t", "a", "b", "", "", 1, 2)},
    };
    for (const auto& [name, bytes] : files) {
        writeFile(tmp(QString("m/") + name), bytes);
        song s;
        s.init(1, double(bytes.size()), name, name, win(tmp("m")), false, QString(), QString());
        {
            fileLooks looks(tmp(QString("m/") + name));
            s.analyizeID3();
            EXPECT_EQ(s.title(), "Title");
            EXPECT_FALSE(s.duration().isEmpty());
            EXPECT_EQ(looks.opens(), 1) << name;
            EXPECT_LE(looks.looks(), 1) << name;
        }
        song inFolder;
        inFolder.init(1, double(bytes.size()), name, name, win(tmp("m")), false, QString(), QString());
        const binfile::Folder folder(win(tmp("m")));
        ASSERT_TRUE(folder.isOpen());
        fileLooks looks(tmp(QString("m/") + name));
        inFolder.analyizeID3(folder);
        EXPECT_EQ(inFolder.title(), "Title");
        EXPECT_EQ(inFolder.duration(), s.duration()) << name;
        EXPECT_EQ(looks.opens(), 1) << name;
        EXPECT_EQ(looks.looks(), 1) << name;
    }
}

}
