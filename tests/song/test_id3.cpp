#include "core/mainModule.h"
#include "song/id3.h"
#include "tagFixtures.h"
#include <gtest/gtest.h>

using namespace tagFixtures;
using id3::Field;

namespace {
QList<id3::Frame> framesOf(const QByteArray& bytes, bool* found = nullptr)
{
    binfile::BytesSource src(bytes);
    QList<id3::Frame> frames;
    const bool ok = id3::readV2(src, frames);
    if (found)
        *found = ok;
    return frames;
}

QString textOf(const QList<id3::Frame>& frames, Field f)
{
    QString out;
    for (const auto& fr : frames)
        if (fr.field == f)
            out = fr.text; // the later one wins
    return out;
}
}

TEST(Id3v1, ReadsTheLastHundredTwentyEightBytes)
{
    const QByteArray t = v1("Title\0junk", "  Artist  ", "Alb\r\num", "1999", "vlqnID:12345", 7, 84);
    binfile::BytesSource src(QByteArray(500, 'x') + t);
    id3::V1Tag tag;
    ASSERT_TRUE(id3::readV1(src, tag));
    EXPECT_EQ(tag.title, "Title");
    EXPECT_EQ(tag.artist, "Artist");
    EXPECT_EQ(tag.album, "Album");
    EXPECT_EQ(tag.year, "1999");
    EXPECT_EQ(tag.comment, "vlqnID:12345");
    EXPECT_EQ(tag.track, 7);
    EXPECT_EQ(tag.genre, 84);

    binfile::BytesSource exact(t); // exactly 128 bytes
    EXPECT_TRUE(id3::readV1(exact, tag));
    binfile::BytesSource lower("tag" + t.mid(3));
    EXPECT_TRUE(id3::readV1(lower, tag));
    binfile::BytesSource shorter(t.mid(1)); // 127 bytes
    EXPECT_FALSE(id3::readV1(shorter, tag));
    binfile::BytesSource none(QByteArray(300, 'x'));
    EXPECT_FALSE(id3::readV1(none, tag));
}

TEST(Id3v1, HighBytesAreAnsiCharacters)
{
    binfile::BytesSource src(v1("Caf\xE9 \x80", "", "", "", "", 0, 255));
    id3::V1Tag tag;
    ASSERT_TRUE(id3::readV1(src, tag));
    EXPECT_EQ(tag.title, QString::fromUtf8("Café €"));
    EXPECT_EQ(tag.artist, "");
    EXPECT_EQ(tag.genre, 255);
}

TEST(Id3v2, ReadsEveryVersionWithItsOwnFrameSizes)
{
    const QByteArray v22 = tag(2, textFrame(2, "TT2", "Two Two") + textFrame(2, "TP1", utf16le("Ärtist"), 1) +
                                      frame(2, "COM", QByteArray("\0engdesc\0Note", 13)) + textFrame(2, "TCO", "(17)"));
    const QByteArray v23 = tag(3, textFrame(3, "TIT2", utf16le("Zwei Drei"), 1) + textFrame(3, "TALB", "Album 3") +
                                      textFrame(3, "TYER", "2003") + textFrame(3, "TRCK", "4/12") +
                                      frame(3, "WXXX", QByteArray("\0\0http://x.example/", 19)) +
                                      textFrame(3, "TCOM", "Comp") + textFrame(3, "TOPE", "Orig") +
                                      textFrame(3, "TCOP", "(c)") + textFrame(3, "TENC", "Enc"));
    const QByteArray v24 = tag(4, textFrame(4, "TIT2", QString::fromUtf8("Vier ✓").toUtf8(), 3) +
                                      textFrame(4, "TPE1", QByteArray("\0B\0E", 4), 2) + textFrame(4, "TDRC", "2004"));

    auto f2 = framesOf(v22);
    EXPECT_EQ(textOf(f2, Field::Title), "Two Two");
    EXPECT_EQ(textOf(f2, Field::Artist), QString::fromUtf8("Ärtist"));
    EXPECT_EQ(textOf(f2, Field::Comment), "Note");
    EXPECT_EQ(textOf(f2, Field::Genre), "(17)");

    auto f3 = framesOf(v23);
    EXPECT_EQ(textOf(f3, Field::Title), "Zwei Drei");
    EXPECT_EQ(textOf(f3, Field::Album), "Album 3");
    EXPECT_EQ(textOf(f3, Field::Year), "2003");
    EXPECT_EQ(textOf(f3, Field::TrackNum), "4/12");
    EXPECT_EQ(textOf(f3, Field::URL), "http://x.example/");
    EXPECT_EQ(textOf(f3, Field::Composer), "Comp");
    EXPECT_EQ(textOf(f3, Field::OriginalArtist), "Orig");
    EXPECT_EQ(textOf(f3, Field::Copywrite), "(c)");
    EXPECT_EQ(textOf(f3, Field::EncodedBy), "Enc");

    auto f4 = framesOf(v24);
    EXPECT_EQ(textOf(f4, Field::Title), QString::fromUtf8("Vier ✓"));
    EXPECT_EQ(textOf(f4, Field::Artist), "BE");
    EXPECT_EQ(textOf(f4, Field::Year), "2004");
}

TEST(Id3v2, LongFramesAreReadWholeAndTheirTextIsNeverTakenForFrames)
{
    // 300 text bytes holding a frame id: the whole text is the title, and no album is read from it.
    QByteArray title = QByteArray(150, 'a') + "TALB" + QByteArray(146, 'b');
    for (int major : {3, 4}) {
        auto f = framesOf(tag(major, textFrame(major, "TIT2", title) + textFrame(major, "TPE1", "After")));
        EXPECT_EQ(textOf(f, Field::Title), QString::fromLatin1(title)) << major;
        EXPECT_EQ(textOf(f, Field::Album), "") << major;
        EXPECT_EQ(textOf(f, Field::Artist), "After") << major;
    }
    // An unknown frame (a picture) is skipped whole, whatever it holds.
    const QByteArray picture = frame(3, "APIC", QByteArray(600, 'x') + textFrame(3, "TIT2", "inside"));
    auto f = framesOf(tag(3, picture + textFrame(3, "TIT2", "Real")));
    ASSERT_EQ(f.size(), 1);
    EXPECT_EQ(f[0].text, "Real");
}

TEST(Id3v2, UnsynchronisationIsUndone)
{
    const QByteArray text("A\xFF\x00\xE0Z", 5); // FF 00 is the stuffed FF
    // 2.3: the whole tag after the header is unsynchronised, frame sizes count the resynced bytes.
    QByteArray plainFrame = textFrame(3, "TIT2", "A\xFF\xE0Z");
    QByteArray stuffed = plainFrame;
    stuffed.replace("\xFF\xE0", QByteArray("\xFF\x00\xE0", 3));
    auto f3 = framesOf(tag(3, stuffed + textFrame(3, "TPE1", "Next"), char(0x80)));
    EXPECT_EQ(textOf(f3, Field::Title), QString::fromLatin1("A\xFF\xE0Z"));
    EXPECT_EQ(textOf(f3, Field::Artist), "Next");
    // 2.4: per frame, the size counts the stuffed bytes.
    auto f4 = framesOf(tag(4, frame(4, "TIT2", QByteArray(1, 0) + text, 0x02) + textFrame(4, "TPE1", "Next")));
    EXPECT_EQ(textOf(f4, Field::Title), QString::fromLatin1("A\xFF\xE0Z"));
    EXPECT_EQ(textOf(f4, Field::Artist), "Next");
}

TEST(Id3v2, TextsLoseNulCrAndLf)
{
    auto f = framesOf(tag(3, textFrame(3, "TIT2", QByteArray("Line\r\nTwo\0", 10)) +
                                 textFrame(3, "TPE1", utf16le("A\nB") + QByteArray(2, 0), 1)));
    EXPECT_EQ(textOf(f, Field::Title), "LineTwo");
    EXPECT_EQ(textOf(f, Field::Artist), "AB");
}

TEST(Id3v2, HeaderCases)
{
    bool found = false;
    auto f = framesOf(tag(3, textFrame(3, "TIT2", "x")).replace(0, 3, "id3"), &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(textOf(f, Field::Title), "x");
    framesOf("ID3", &found);
    EXPECT_TRUE(found); // a bare header: a tag with nothing in it
    framesOf("RIFF....", &found);
    EXPECT_FALSE(found);
    // A frame larger than the tag is cut at the tag's end; a tag larger than the file at its end.
    QByteArray big = tag(3, textFrame(3, "TIT2", "Short"), 0, 0);
    big.replace(14, 4, be32(5000)); // the frame's size
    EXPECT_EQ(textOf(framesOf(big), Field::Title), "Short");
    QByteArray cut = tag(3, textFrame(3, "TIT2", "Short") + textFrame(3, "TPE1", "Cut off"), 0, 0);
    cut.chop(3);
    f = framesOf(cut);
    EXPECT_EQ(textOf(f, Field::Title), "Short");
    EXPECT_EQ(textOf(f, Field::Artist), "Cut ");
}

TEST(GenreTable, NamesAndNumbers)
{
    mainModule::initGenreTable();
    EXPECT_EQ(mainModule::genreName(0), "Blues");
    EXPECT_EQ(mainModule::genreName(84), "Bebob");
    EXPECT_EQ(mainModule::genreName(114), "Folklore");
    EXPECT_EQ(mainModule::genreName(115), "");
    EXPECT_EQ(mainModule::getGenreNumber("rock"), 17);
    EXPECT_EQ(mainModule::getGenreNumber("Classic Rock"), 12);
    EXPECT_EQ(mainModule::getGenreNumber(""), 12);
    EXPECT_EQ(mainModule::getGenreNumber("FOLKLORE"), 114);
}
