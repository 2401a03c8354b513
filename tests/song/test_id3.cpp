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

// Packed frames: a few bytes that unpack to megabytes give a text of a tag field's size, and
// damaged packed bytes give no text while the frames after them are read.
TEST(Id3v2, PackedFramesAreUnpackedWithinBounds)
{
    const QByteArray huge = QByteArray(1, 0) + QByteArray(10 << 20, 'a');
    QByteArray damaged = qCompress(QByteArray(1, 0) + "Damaged title").mid(4);
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5A);
    const QByteArray frames = frame(3, "TIT2", be32(huge.size()) + qCompress(huge).mid(4), char(0x80)) +
                              frame(3, "TALB", be32(14) + damaged, char(0x80)) + textFrame(3, "TPE1", "After");
    ASSERT_LT(frames.size(), 64 * 1024);
    const auto f = framesOf(tag(3, frames));
    EXPECT_EQ(textOf(f, Field::Title), QString(id3::kMaxText, 'a'));
    EXPECT_EQ(textOf(f, Field::Album), "");
    EXPECT_EQ(textOf(f, Field::Artist), "After");
}

TEST(Id3v2, TextsLoseNulCrAndLf)
{
    auto f = framesOf(tag(3, textFrame(3, "TIT2", QByteArray("Line\r\nTwo\0", 10)) +
                                 textFrame(3, "TPE1", utf16le("A\nB") + QByteArray(2, 0), 1)));
    EXPECT_EQ(textOf(f, Field::Title), "LineTwo");
    EXPECT_EQ(textOf(f, Field::Artist), "AB");
}

// One-byte texts, read straight when nothing in them is taken out or cut: each case on either
// side of that line.
TEST(Id3v2, OneByteTextsAtTheEdgesOfTheirPlainReading)
{
    struct {
        QByteArray text;
        QString title;
    } cases[] = {
        {"Caf\xE9 \x80", QString::fromUtf8("Caf\u00e9 \u20ac")},
        {"", ""},
        {"A\rB", "AB"},
        {"  blanks kept  ", "  blanks kept  "},
        {"\xEF\xBB\xBFmark", QString::fromUtf8("\u00ef\u00bb\u00bfmark")}, // no byte-order mark in this encoding
        {QByteArray(id3::kMaxText, 'y'), QString(id3::kMaxText, u'y')},
        {QByteArray(id3::kMaxText + 1, 'y'), QString(id3::kMaxText, u'y')},
        {QByteArray("one\0two", 7), "one / two"},
    };
    for (const auto& c : cases) {
        const auto f = framesOf(tag(3, textFrame(3, "TIT2", c.text) + textFrame(3, "TPE1", "After")));
        EXPECT_EQ(textOf(f, Field::Title), c.title) << c.text.left(20).toStdString();
        EXPECT_EQ(textOf(f, Field::Artist), "After");
    }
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
}

TEST(Id3v2, AFrameThatRunsPastItsTagHoldsOnlyTheTagsBytes)
{
    // Past the tag's end: the size is wrong, and the frame holds what is left of the tag, never
    // the sound behind it.
    QByteArray big = tag(3, textFrame(3, "TPE1", "Artist") + textFrame(3, "TIT2", "Short"), 0, 0) +
                     mpegFrames(3);
    big.replace(10 + 17 + 4, 4, be32(5000)); // the title frame's size
    auto f = framesOf(big);
    EXPECT_EQ(textOf(f, Field::Artist), "Artist");
    EXPECT_EQ(textOf(f, Field::Title), "Short");
    EXPECT_EQ(f.size(), 2);
    // A tag larger than the file, whose last frame runs past the file's end.
    for (int major : {3, 4}) {
        QByteArray cut = tag(major, textFrame(major, "TIT2", "Short") + textFrame(major, "TPE1", "Cut off"), 0, 0);
        cut.chop(3);
        f = framesOf(cut);
        EXPECT_EQ(textOf(f, Field::Title), "Short") << major;
        EXPECT_EQ(textOf(f, Field::Artist), "") << major;
    }
    // A whole tag stamped with a huge size over a large file: no text holds the file's bytes.
    QByteArray huge = tag(4, textFrame(4, "TIT2", "T"), 0, 0) + QByteArray(60000, 'a');
    huge.replace(6, 4, synchsafe(0x0FFFFFFF));
    huge.replace(10 + 4, 4, synchsafe(59000));
    EXPECT_EQ(textOf(framesOf(huge), Field::Title).size(), id3::kMaxText);
}

TEST(Id3v2, TextsAreCappedAtATagFieldsSize)
{
    for (char encoding : {0, 1, 3}) {
        const QByteArray text = encoding == 1 ? utf16le(QString(5000, u'x')) : QByteArray(5000, 'x');
        const auto f = framesOf(tag(4, textFrame(4, "TIT2", text, encoding) + textFrame(4, "TPE1", "Next")));
        EXPECT_EQ(textOf(f, Field::Title), QString(id3::kMaxText, u'x')) << int(encoding);
        EXPECT_EQ(textOf(f, Field::Artist), "Next");
    }
}

TEST(Id3v2, SeveralValuesInOneFrameAreJoined)
{
    const QByteArray le = utf16le("First Artist") + QByteArray(2, 0) + utf16le("Second Artist");
    const QByteArray leOneMark = utf16le("First Artist") + QByteArray(2, 0) + utf16le("Second Artist").mid(2);
    QByteArray be("\xFE\xFF", 2);
    for (QChar c : QString("First Artist") + QChar(0) + "Second Artist")
        be += char(c.unicode() >> 8), be += char(c.unicode() & 0xFF);
    struct { const char* name; QByteArray text; char encoding; } cases[] = {
        {"one-byte", QByteArray("First Artist\0Second Artist", 26), 0},
        {"one-byte, ended by a NUL", QByteArray("First Artist\0Second Artist\0", 27), 0},
        {"UTF-16, a mark on each", le, 1},
        {"UTF-16, a mark on the first", leOneMark, 1},
        {"UTF-16 big-endian", QByteArray(be).mid(2), 2},
        {"UTF-8, an empty value between", QByteArray("First Artist\0\0Second Artist", 27), 3},
        {"UTF-8 with marks", QByteArray("\xEF\xBB\xBF" "First Artist\0\xEF\xBB\xBF" "Second Artist", 32), 3},
    };
    for (const auto& c : cases) {
        const auto f = framesOf(tag(4, textFrame(4, "TPE1", c.text, c.encoding)));
        EXPECT_EQ(textOf(f, Field::Artist), "First Artist / Second Artist") << c.name;
    }
    const auto f = framesOf(tag(4, textFrame(4, "TIT2", "Only one\0", 0)));
    EXPECT_EQ(textOf(f, Field::Title), "Only one");
}

// Tags as other taggers write them: the fields each gives.
TEST(Id3v2, TagsAsOtherTaggersWriteThem)
{
    const QByteArray hello = textFrame(4, "TIT2", "Hello") + textFrame(4, "TPE1", "Band");
    const QByteArray hello3 = textFrame(3, "TIT2", "Hello") + textFrame(3, "TPE1", "Band");
    const struct {
        const char* name;
        QByteArray bytes;
        Field field;
        const char* text;
    } rows[] = {
        // The flag of an extended header that is not there: its size would be the frame id.
        {"2.4, extended header flagged, none there", tag(4, hello, 0x40), Field::Title, "Hello"},
        {"2.4, the same, the artist after it", tag(4, hello, 0x40), Field::Artist, "Band"},
        {"2.3, extended header flagged, none there", tag(3, hello3, 0x40), Field::Title, "Hello"},
        {"2.4, extended header of 6 bytes", tag(4, QByteArray("\0\0\0\x06\x01\0", 6) + hello, 0x40), Field::Title,
         "Hello"},
        {"2.4, extended header with its CRC", tag(4, QByteArray("\0\0\0\x0C\x01\x20\x05\x7F\x7F\x7F\x7F\x7F", 12) + hello, 0x40),
         Field::Title, "Hello"},
        {"2.3, extended header of 10 bytes", tag(3, QByteArray("\0\0\0\x06\0\0\0\0\0\0", 10) + hello3, 0x40),
         Field::Title, "Hello"},
        // Repeated text frames of one kind: each value once, in tag order.
        {"2.3, two artist frames", tag(3, textFrame(3, "TPE1", "piman") + textFrame(3, "TPE1", "jzig")), Field::Artist,
         "piman / jzig"},
        {"2.3, two artist frames, one of two values",
         tag(3, textFrame(3, "TPE1", "piman") + textFrame(3, "TPE1", utf16le("jzig") + QByteArray(2, 0) + utf16le("piman"), 1)),
         Field::Artist, "piman / jzig"},
        {"2.2, two artist frames", tag(2, textFrame(2, "TP1", "piman") + textFrame(2, "TP1", "jzig")), Field::Artist,
         "piman / jzig"},
        {"2.3, an empty title frame, then one",
         tag(3, textFrame(3, "TIT2", "") + textFrame(3, "TPE1", "a") + textFrame(3, "TIT2", "Hello")), Field::Title,
         "Hello"},
        {"2.3, two comments: the first", tag(3, frame(3, "COMM", QByteArray("\0eng\0One", 8)) +
                                                 frame(3, "COMM", QByteArray("\0eng\0Two", 8))),
         Field::Comment, "One"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(textOf(framesOf(row.bytes), row.field), QString(row.text)) << row.name;

    // Many repeats of a frame: the text stays within a field's size.
    QByteArray many;
    for (int i = 0; i < 2000; ++i)
        many += textFrame(3, "TPE1", "Artist " + QByteArray::number(i));
    const QString artists = textOf(framesOf(tag(3, many)), Field::Artist);
    EXPECT_TRUE(artists.startsWith("Artist 0 / Artist 1 / ")) << artists.left(40).toStdString();
    EXPECT_LE(artists.size(), id3::kMaxText);
}

TEST(Id3v2, Version24FramesWithPlainSizes)
{
    // 300 text bytes: sync-safe, the size bytes 00 00 01 2C would read 172.
    const QByteArray title = QByteArray(299, 'a');
    auto plainFrame = [](const QByteArray& id, const QByteArray& data) {
        return id + be32(data.size()) + QByteArray(2, 0) + data;
    };
    QByteArray frames = plainFrame("TIT2", QByteArray(1, 0) + title) + plainFrame("TPE1", QByteArray("\0Artist After", 13)) +
                        plainFrame("TALB", QByteArray("\0Album After", 12));
    auto f = framesOf(tag(4, frames));
    EXPECT_EQ(textOf(f, Field::Title), QString::fromLatin1(title));
    EXPECT_EQ(textOf(f, Field::Artist), "Artist After");
    EXPECT_EQ(textOf(f, Field::Album), "Album After");
    // Sync-safe sizes that land on the next frame stay sync-safe, whatever their plain reading.
    f = framesOf(tag(4, textFrame(4, "TIT2", QByteArray(199, 'b')) + textFrame(4, "TPE1", "Next")));
    EXPECT_EQ(textOf(f, Field::Title), QString(199, u'b'));
    EXPECT_EQ(textOf(f, Field::Artist), "Next");
    // The last frame, before the padding.
    f = framesOf(tag(4, textFrame(4, "TPE1", "A") + plainFrame("TIT2", QByteArray(1, 0) + title), 0, 300));
    EXPECT_EQ(textOf(f, Field::Title), QString::fromLatin1(title));
}

TEST(Id3v2, GenreNumbersAndReferences)
{
    mainModule::initGenreTable();
    struct { QStringList values; const char* genre; } cases[] = {
        {{"17"}, "Rock"},
        {{"17", "13"}, "Rock / Pop"},
        {{"(17)"}, "Rock"},
        {{"(17)(13)"}, "Rock / Pop"},
        {{"(RX)"}, "Remix"},
        {{"(CR)"}, "Cover"},
        {{"RX", "CR"}, "Remix / Cover"},
        {{"(84)"}, "FastFusion"},
        {{"(4)Eurodisco"}, "Eurodisco"},
        {{"(17)Rock"}, "Rock"},
        {{"((Live) set"}, "(Live) set"},
        {{"(250)"}, "Unknown"},
        {{"Rock", "Pop", "Rock"}, "Rock / Pop"},
        {{"Synth Pop"}, "Synth Pop"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(id3::genreText(c.values), c.genre) << c.values.join("|").toStdString();
}

TEST(GenreTable, NamesAndNumbers)
{
    mainModule::initGenreTable();
    EXPECT_EQ(mainModule::genreName(0), "Blues");
    // The numbers other programs read and write, spelled as this program spells them.
    EXPECT_EQ(mainModule::genreName(83), "Swing");
    EXPECT_EQ(mainModule::genreName(84), "FastFusion");
    EXPECT_EQ(mainModule::genreName(85), "Bebob");
    EXPECT_EQ(mainModule::genreName(114), "Samba");
    EXPECT_EQ(mainModule::genreName(115), "Folklore");
    EXPECT_EQ(mainModule::genreName(125), "DanceHall");
    EXPECT_EQ(mainModule::genreName(147), "Synthpop");
    EXPECT_EQ(mainModule::genreName(191), "Psybient");
    EXPECT_EQ(mainModule::genreName(192), "");
    EXPECT_EQ(mainModule::getGenreNumber("fastfusion"), 84);
    EXPECT_EQ(mainModule::getGenreNumber("Bebob"), 85);
    EXPECT_EQ(mainModule::getGenreNumber("rock"), 17);
    EXPECT_EQ(mainModule::getGenreNumber(""), 12);
    EXPECT_EQ(mainModule::getGenreNumber("FOLKLORE"), 115);
}

// Taggers write two genres with a blank or a hyphen between them as often as with "/"; a name
// that is a genre with a blank or a hyphen inside is that genre.
TEST(GenreTable, ABlankOrHyphenPartsTwoGenresButNotOneGenresName)
{
    mainModule::initGenreTable();
    const struct {
        const char* name;
        int number;
    } cases[] = {
        {"pop rock", 13},     {"Pop-Rock", 13},        {"Pop - Rock", 13},      {"Pop/Rock", 13},
        {"K-Pop", 13},        {"Gangsta Rap", 59},     {"Space Polka", 44},     {"Space Polka / Jazz", 44},
        {"Swedish Death Metal", 22}, {"Hard Rock Pop", 79}, {"Indie Pop", 131}, {"Jazz Funk", 8},
        {"drum'n'bass", 127}, {"Drum n Bass", 127},    {"Rock-n-Roll", 78},     {"Rock 'n' Roll", 78},
        // Whole names with blanks or hyphens inside.
        {"Classic Rock", 1},  {"Hip-Hop", 7},          {"J-Pop", 146},          {"Hard Rock", 79},
        {"Christian Gangsta Rap", 136}, {"Lo-Fi", 71}, {"Drum & Bass", 127},    {"Top 40", 60},
        {"Post-Punk", 175},   {"Rhythm and Blues", 14},
        // No part is a genre.
        {"Singer Songwriter", 12}, {"K-", 12},         {"- -", 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mainModule::getGenreNumber(c.name), c.number) << c.name;
}

// A genre text is read up to a bound of parts and characters, whatever its length: a player sync
// asks each song's genre number, and a tag or the library's genre line can hold a long text.
TEST(GenreTable, ALongTextIsReadOnlyUpToItsBound)
{
    mainModule::initGenreTable();
    auto parts = [](const QString& piece, int n, const QString& last) {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list << piece;
        return (list << last).join(u'/');
    };
    // The first 32 parts and 512 characters are read; a part the limit cuts is not.
    EXPECT_EQ(mainModule::getGenreNumber(parts("x", 31, "Rock")), 17);
    EXPECT_EQ(mainModule::getGenreNumber(parts("x", 32, "Rock")), 12);
    EXPECT_EQ(mainModule::getGenreNumber(QString(507, u' ') + "Rock/"), 17);
    EXPECT_EQ(mainModule::getGenreNumber(QString(509, u' ') + "Rock/"), 12);
    EXPECT_EQ(mainModule::getGenreNumber(QString(508, u' ') + "Rockabilly"), 12);

    // Each took seconds when every run of parts was tried with keys made afresh.
    const QString texts[] = {QString(1024, u'&'), parts("x", 511, "y"), parts("Space Polka", 300, "x"),
                             QString(1 << 20, u'x'), QString(1 << 20, u' '), QString("a b-c d ").repeated(8000)};
    // Each text is read into at most one key for itself and one for each run of its first 32
    // parts, none past 512 characters: the lookup that read every run of all its parts (or a part
    // past the bound) read millions.
    for (const QString& t : texts) {
        const quint64 before = mainModule::genreCharactersKeyed();
        EXPECT_EQ(mainModule::getGenreNumber(t), t.startsWith(u'S') ? 44 : 12) << t.left(40).toStdString();
        EXPECT_LE(mainModule::genreCharactersKeyed() - before, quint64(1 + 32 * 33 / 2) * 512)
            << t.left(40).toStdString();
    }
}

TEST(GenreTable, NamesAsOtherTaggersSpellThem)
{
    mainModule::initGenreTable();
    const struct {
        const char* name;
        int number;
    } cases[] = {
        {"Classic Rock", 1},   {"Hip-Hop", 7},           {"Fast Fusion", 84},     {"fast-fusion", 84},
        {"Rock & Roll", 78},   {"Rock and Roll", 78},    {"Jazz+Funk", 29},       {"Pop/Funk", 62},
        {"Drum & Bass", 127},  {"Top 40", 60},           {"Lo-Fi", 71},           {"R&B", 14},
        {"Psychedelic", 67},   {"Bebop", 85},            {"A Cappella", 123},     {"Alternative Rock", 40},
        {"Lunar Yodel", 12},   {" ", 12},                {"-", 12},               {"Rock / Pop", 17},
        {"Lunar Yodel / Jazz", 8}, {"Pop/Funk / Rock", 62},
        // As today's taggers write them: several genres in one text, and their own spellings.
        {"Hip-Hop/Rap", 7},    {"R&B/Soul", 14},         {"Rock/Pop", 17},        {"Rock; Pop", 17},
        {"Alt. Rock", 40},     {"Rock 'n' Roll", 78},    {"Electronica", 52},     {"Rock\u2019n\u2019Roll", 78},
        {"Singer/Songwriter", 12}, {"Christian & Gospel", 38}, {"Electronic, Dance", 52}, {"Folk/Rock", 81},
        {"Alternative & Punk", 20}, {"; ", 12},          {"/Pop/", 13},           {"RnB", 14},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mainModule::getGenreNumber(c.name), c.number) << c.name;
    // Every name of the table finds its own number, also spelled with blanks in lower case.
    for (int n = 0; !mainModule::genreName(n).isEmpty(); ++n) {
        QString spaced = mainModule::genreName(n);
        for (qsizetype i = spaced.size() - 1; i > 0; --i)
            if (spaced[i].isUpper() && spaced[i - 1].isLower())
                spaced.insert(i, u' ');
        EXPECT_EQ(mainModule::getGenreNumber(spaced.toLower()), n) << spaced.toStdString();
    }
}
