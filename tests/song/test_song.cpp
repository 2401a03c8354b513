/*
 * Tests the song class: the setters and how they normalise values, and the IDs init gives. They
 * also cover its heap cost and the text record that saveSelf writes and loadSelf reads back. The
 * remaining tests cover M3U, WMP, grid and HTML output and cloneSelf. Records are built by record
 * from CRLF-joined lines and read by readRecord, whose textIn starts after the "<song>" line;
 * loadSelf reads up to "</song>". SetUp closes the library and clears its dirty flag before each
 * test.
 */
#include "support/fixture.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "platform/runtime.h"
#include "song/song.h"
#include <QSet>
#include <memory>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

class SongTest : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
    }
};

// Reads one record (the text after its "<song>" line) into a freshly initialised song.
bool readRecord(song& s, const QString& text)
{
    // init first gives the song an ID and defaults, so keys the record lacks keep init's values;
    // RecordEndsOnlyAtLowerCaseEndTag relies on the ID staying.
    s.init(1, 0, "", "", "", false, "", "");
    textIn in(text.toUtf8());
    // Returns loadSelf's result, which is false when a number did not fit, even though the rest of
    // the record is still read.
    return s.loadSelf(in);
}

QString record(const QStringList& lines)
{
    // Every line, the last included, ends in CRLF, the ending saveSelf writes.
    return lines.join("\r\n") + "\r\n";
}

TEST_F(SongTest, RatingLetQuantisesInBandsAndIgnoresOutOfRange)
{
    // Each accepted rating is rounded up to the next multiple of ten: 45 gives 50, 1 gives 10, -15
    // gives -10, -59 gives -50.
    const std::vector<std::pair<int, int>> cases{{45, 50}, {50, 50}, {10, 10}, {1, 10}, {0, 0},   {-5, 0},
                                                 {-10, -10}, {-15, -10}, {-59, -50}, {31, 40}, {-49, -40}};
    for (auto [in, out] : cases) {
        song s;
        s.rating(in);
        EXPECT_EQ(s.rating(), out) << in;
    }
    // Values above 50, or -60 and below, are refused and leave the earlier 20.
    for (int in : {51, 100, -60, -100}) {
        song s;
        s.rating(20);
        s.rating(in);
        EXPECT_EQ(s.rating(), 20) << in;
    }
}

TEST_F(SongTest, PropertyLetsStoreAsDesigned)
{
    // A leading "(n)" is a genre-table number. Alone it becomes the table's name: (17) is Rock,
    // (200) is Unknown and () is Blues. Text after it wins over the number. An unclosed "(" is
    // kept, blanks are trimmed, and "((" leaves one literal parenthesis.
    const std::vector<std::pair<QString, QString>> genres{
        {"(17)", "Rock"}, {"(17)Rock n Roll", "Rock n Roll"}, {"(200)", "Unknown"}, {"()", "Blues"},
        {"(", "("},       {"(5", "(5"},                       {" Jazz ", "Jazz"},   {"(17) Soft ", "Soft"},
        {"((Parenthesised) Genre", "(Parenthesised) Genre"}, {"(Live) Jazz", "(Live) Jazz"}};
    for (const auto& [in, out] : genres) {
        song s;
        s.genre(in);
        EXPECT_EQ(s.storedGenre(), out) << in.toStdString();
        EXPECT_EQ(s.genre(), out) << in.toStdString(); // and reads back as it was stored
    }

    song s;
    // The setter removes every bar from a volume label, unlike init, which stores "VOL|1" as
    // given.
    s.volumeLabel("DISC|ONE|");
    EXPECT_EQ(s.volumeLabel(), "DISCONE");
    s.volumeLabel("||");
    EXPECT_EQ(s.volumeLabel(), "");
    // Only one trailing backslash is dropped: "C:\" becomes "C:" and a doubled one keeps one.
    s.folder("C:\\Music\\");
    EXPECT_EQ(s.folder(), "C:\\Music");
    s.folder("C:\\Music\\\\");
    EXPECT_EQ(s.folder(), "C:\\Music\\");
    s.folder("C:\\");
    EXPECT_EQ(s.folder(), "C:");
    // Title, artist and album are trimmed by their setters; mood keeps its blanks.
    s.title("  A  ");
    s.artist(" B ");
    s.album(" C ");
    s.mood(" calm ");
    EXPECT_EQ(s.title() + s.artist() + s.album() + s.mood(), "ABC calm ");

    song names;
    // Setting only the long name fills the short and copy names too. getFileType takes the part
    // after the dot, or the whole name when there is none.
    names.longFilename("Song.mp3");
    EXPECT_EQ(names.shortFilename(), "Song.mp3");
    EXPECT_EQ(names.longFilename(), "Song.mp3");
    EXPECT_EQ(names.copyFilename(), "Song.mp3");
    EXPECT_EQ(names.getFileType(), "mp3");
    names.shortFilename("README");
    EXPECT_EQ(names.getFileType(), "README");
    names.folder("C:\\x");
    // true builds the path from the long name, false from the short one.
    EXPECT_EQ(names.fullFilenameWithPath(true), "C:\\x\\Song.mp3");
    EXPECT_EQ(names.fullFilenameWithPath(false), "C:\\x\\README");
}

TEST_F(SongTest, SetCheckedReadsFirstLetter)
{
    // Only the first letter counts: f or F clears the flag and any other letter sets it. An empty
    // string flips the flag.
    const std::vector<std::tuple<bool, QString, bool>> cases{
        {true, "False", false}, {true, "f", false}, {true, "F", false}, {false, "True", true},
        {false, "", true},      {true, "", false},  {false, "x", true}, {true, "t", true}};
    for (const auto& [before, arg, after] : cases) {
        song s;
        if (before)
            s.setChecked("t");
        s.setChecked(arg);
        EXPECT_EQ(s.checked(), after) << arg.toStdString();
    }
}

TEST_F(SongTest, InitGivesIdsAndRemixPositionsAreBounded)
{
    fixClock(QDateTime(QDate(2024, 1, 1), QTime(0, 0, 7)));
    song s;
    s.init(4, 1234, "A.MP3", "a song.mp3", "C:\\Music\\", false, "VOL|1", "");
    EXPECT_EQ(s.getNum(), 4);
    // The ID starts with the second of the day on the set clock, followed by five more characters:
    // second 7 gives six characters, second 86399 ten.
    EXPECT_EQ(s.IDnum().size(), 6);
    EXPECT_TRUE(s.IDnum().startsWith('7'));
    // init drops the folder's trailing backslash as the setter does.
    EXPECT_EQ(s.folder(), "C:\\Music");
    EXPECT_EQ(s.volumeLabel(), "VOL|1"); // init stores the label unchanged
    EXPECT_EQ(s.copyFilename(), "a song.mp3");

    fixClock(QDateTime(QDate(2024, 1, 1), QTime(23, 59, 59)));
    song late;
    late.init(1, 0, "", "x.mp3", "", false, "", "");
    EXPECT_EQ(late.IDnum().size(), 10);
    EXPECT_TRUE(late.IDnum().startsWith("86399"));

    song cd;
    // For this CD track the last init argument, ABCDEF, becomes the ID instead of a clock-based
    // one.
    cd.init(1, 0, "Track01.CDA", "", "D:", false, "", "ABCDEF");
    EXPECT_EQ(cd.IDnum(), "ABCDEF");

    song r;
    // Remix positions start at 1: 2.4 gives the second, and 0 or a position past the count gives
    // an empty string.
    readRecord(r, record({" remix:111", " remix:222", "</song>"}));
    EXPECT_EQ(r.remixes(), 2);
    EXPECT_EQ(r.remix(1), "111");
    EXPECT_EQ(r.remix(2.4), "222");
    EXPECT_EQ(r.remix(0), "");
    EXPECT_EQ(r.remix(3), "");
}

// A scan makes thousands of songs within one second, and the second of the day comes back every
// day: a new song's number is never one another song holds, a copy's included.
TEST_F(SongTest, ANewSongsNumberIsNoneAnotherSongHolds)
{
    fixClock(QDateTime(QDate(2024, 1, 1), QTime(0, 0, 7)));
    std::vector<std::unique_ptr<song>> songs;
    QSet<QString> ids;
    // Three thousand songs made at one set second must still get distinct IDs.
    for (int i = 0; i < 3000; ++i) {
        songs.push_back(std::make_unique<song>());
        songs.back()->init(i + 1, 100, "", "s.mp3", "C:\\Music", false, "", "");
        ids.insert(songs.back()->IDnum());
    }
    EXPECT_EQ(ids.size(), 3000);

    // The same draw as a song of another day at this second: a copy holds it after the song went.
    rt::randomize(11);
    auto first = std::make_unique<song>();
    first->init(1, 0, "", "a.mp3", "", false, "", "");
    const song copy = *first;
    first.reset();
    // Reseeding repeats first's draw. next therefore differs only because init avoids IDs still
    // held: the copy holds that ID after first was freed.
    rt::randomize(11);
    song next;
    next.init(2, 0, "", "b.mp3", "", false, "", "");
    EXPECT_EQ(next.IDnum().size(), 6);
    EXPECT_NE(next.IDnum(), copy.IDnum());
}

// A song made for a file takes little memory: its texts lie in one block, and it holds none of
// the fields of the other lists until one is set (a scan makes tens of thousands at once).
TEST_F(SongTest, ASongMadeForAFileTakesLittleMemory)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the heap is counted through the C library's allocator";
#else
    constexpr int kSongs = 5000;
    std::vector<songPtr> songs;
    songs.reserve(kSongs);
    // uordblks is glibc's count of heap bytes in use. The growth over 5000 songs, divided by their
    // count, is what one song and its shared pointer cost, and it must stay under 500 bytes.
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < kSongs; ++i) {
        auto s = std::make_shared<song>();
        s->init(i + 1, 4000000, "SONG" + QString::number(i) + "~1.MP3", QString::number(i) + " A title of a song.mp3",
                "C:\\Music\\Some Artist\\Some Album", false, "MUSIC_01", QString());
        songs.push_back(s);
    }
    const double perSong = double(mallinfo2().uordblks - before) / kSongs;
    EXPECT_LT(perSong, 500);
    // The copy name is there all the same.
    EXPECT_EQ(songs[7]->copyFilename(), "7 A title of a song.mp3");
#endif
}

TEST_F(SongTest, GetMinutesLogsDurationWithoutColon)
{
    song s;
    s.duration("4:05");
    EXPECT_EQ(s.getMinutes(), 4);
    s.duration(":45");
    EXPECT_EQ(s.getMinutes(), 0);
    // With no colon getMinutes returns 0 and logs an error naming the song's number, here 7 from
    // setNum.
    s.setNum(7, true);
    s.duration("245");
    EXPECT_EQ(s.getMinutes(), 0);
    const QString log = QString::fromUtf8(readFile(home() + "/debug.log"));
    EXPECT_TRUE(log.contains("Error in song(7).getMinutes() : myDuration doesn't contain a ':'"));
}

// A song with every stored member set to something distinct.
void fillSong(song& s)
{
    // Each value differs from the defaults and probes a reader rule: size has a fraction, the
    // title a leading blank and the artist a trailing one. The URL and comment hold colons after
    // the key's, and the volume label a bar.
    const QString text = record({" IDnum:5551212", " shortFilename:SHORT~1.MP3", " longFilename:Long name.mp3",
                                 " path:E:\\Music\\Band", " size:4194304.5", " title: Title with blank",
                                 " artist:Artist ", " album:Album", " genre:Jazz", " mood:Calm", " duration:3:07",
                                 " rating:-20", " neverChoose:true", " neighborBefore:true", " neighborAfter:false",
                                 " offline:true", " CDAfile:D:\\Track02.cda", " trackNum:2", " wavFile:C:\\a.wav",
                                 " mp3File:C:\\a.mp3", " CDAbytes:ABCD", " volumeLabel:VOL|X", " list:3",
                                 " ID3_TrackNum:2/12", " ID3_EncodedBy:enc", " ID3_URL:http://x.example/a:b",
                                 " ID3_Copywrite:(c)", " ID3_OriginalArtist:orig", " ID3_Composer:comp",
                                 " ID3_Title:t", " ID3_Artist:a", " ID3_Album:al", " ID3_Year:1999",
                                 " ID3_Comment:c:c", " ID3_Genre:g", " ID3_tagVersion:2", " remix:111",
                                 " remix:222", "</song>"});
    ASSERT_TRUE(readRecord(s, text));
}

void expectSameRecord(song& a, song& b)
{
    // Compares every member the record carries. The twelve ID3 texts are compared as one list, so
    // a failure shows them all, and remixes are compared from position 1.
    EXPECT_EQ(a.IDnum(), b.IDnum());
    EXPECT_EQ(a.storedShortFilename(), b.storedShortFilename());
    EXPECT_EQ(a.storedLongFilename(), b.storedLongFilename());
    EXPECT_EQ(a.folder(), b.folder());
    EXPECT_EQ(a.getTrueFileSize(), b.getTrueFileSize());
    EXPECT_EQ(a.title(), b.title());
    EXPECT_EQ(a.artist(), b.artist());
    EXPECT_EQ(a.album(), b.album());
    EXPECT_EQ(a.storedGenre(), b.storedGenre());
    EXPECT_EQ(a.mood(), b.mood());
    EXPECT_EQ(a.duration(), b.duration());
    EXPECT_EQ(a.rating(), b.rating());
    EXPECT_EQ(a.neverChoose(), b.neverChoose());
    EXPECT_EQ(a.neighborBefore(), b.neighborBefore());
    EXPECT_EQ(a.neighborAfter(), b.neighborAfter());
    EXPECT_EQ(a.offline(), b.offline());
    EXPECT_EQ(a.CDAfile(), b.CDAfile());
    EXPECT_EQ(a.trackNum(), b.trackNum());
    EXPECT_EQ(a.wavFile(), b.wavFile());
    EXPECT_EQ(a.mp3File(), b.mp3File());
    EXPECT_EQ(a.CDABytes(), b.CDABytes());
    EXPECT_EQ(a.volumeLabel(), b.volumeLabel());
    EXPECT_EQ(a.listNum(), b.listNum());
    const ID3Tag &x = a.id3Tag(), &y = b.id3Tag();
    EXPECT_EQ(QStringList({x.TrackNum, x.EncodedBy, x.URL, x.Copywrite, x.OriginalArtist, x.Composer, x.Title,
                           x.Artist, x.Album, x.Year, x.Comment, x.Genre}),
              QStringList({y.TrackNum, y.EncodedBy, y.URL, y.Copywrite, y.OriginalArtist, y.Composer, y.Title,
                           y.Artist, y.Album, y.Year, y.Comment, y.Genre}));
    EXPECT_EQ(x.tagVersion, y.tagVersion);
    ASSERT_EQ(a.remixes(), b.remixes());
    for (int i = 1; i <= a.remixes(); ++i)
        EXPECT_EQ(a.remix(i), b.remix(i));
}

// A song's list fields (copy folder, playlist lines) are its own: a copy of the song that
// changes them leaves the song as it was, and the other way round.
TEST_F(SongTest, ACopyOfASongChangesItsListFieldsAlone)
{
    song a;
    a.copyPath("E:\\Player\\");
    a.playlistLine("http://radio.example/stream");
    song b = a;
    b.copyPath("F:\\Disc\\");
    b.m3uLines({{"#EXTINF:1,x", song::m3uLine::Info}}, "x.mp3");
    // Clearing a's playlist line after the copy must leave b's. b's new copy path and M3U lines
    // must not reach a.
    a.playlistLine(QString());
    EXPECT_EQ(a.copyPath(), "E:\\Player\\");
    EXPECT_TRUE(a.m3uLines().empty());
    EXPECT_EQ(a.m3uPathLine(), "");
    EXPECT_EQ(a.playlistLine(), "");
    EXPECT_EQ(b.copyPath(), "F:\\Disc\\");
    EXPECT_EQ(b.playlistLine(), "http://radio.example/stream");
    ASSERT_FALSE(b.m3uLines().empty());
    EXPECT_EQ(b.m3uLines().front().text, "#EXTINF:1,x");
    EXPECT_EQ(b.m3uPathLine(), "x.mp3");
}

TEST_F(SongTest, RecordWrittenAndReadBackEqualsTheSong)
{
    song a;
    fillSong(a);
    EXPECT_EQ(a.title(), " Title with blank"); // the reader does not trim
    EXPECT_EQ(a.volumeLabel(), "VOL|X");

    textOut out;
    a.saveSelf(out);
    const QString text = QString::fromUtf8(out.bytes());
    const QStringList lines = text.split("\r\n");
    ASSERT_EQ(lines.size(), 41); // <song>, 36 keys, 2 remixes, </song>, and the end
    EXPECT_EQ(lines[0], "<song>");
    EXPECT_EQ(lines[1], " IDnum:5551212");
    EXPECT_EQ(lines[5], " size:4194304.5");
    EXPECT_EQ(lines[12], " rating:-20");
    EXPECT_EQ(lines[21], " CDAbytes:ABCD");
    EXPECT_EQ(lines[36], " ID3_tagVersion:2");
    EXPECT_EQ(lines[37], " remix:111");
    EXPECT_EQ(lines[39], "</song>");

    // A new textIn over the written bytes is moved past "<song>" first, since loadSelf reads from
    // the line after it.
    textIn in(out.bytes());
    EXPECT_EQ(in.readLine(), "<song>");
    song b;
    b.init(1, 0, "", "", "", false, "", "");
    ASSERT_TRUE(b.loadSelf(in));
    expectSameRecord(a, b);
}

TEST_F(SongTest, RecordReaderEdgeCases)
{
    struct Case {
        const char* line;
        std::function<bool(song&)> check;
    };
    // Keys match whatever their case and blanks around them. The value is everything after the
    // first colon, untrimmed. A record's rating is kept as read (35 stays 35): 2.5 is cut to 2 and
    // a non-number gives 0. Booleans are set only by the exact word true. Unknown keys, lines
    // without a colon and an empty key change nothing.
    const std::vector<Case> cases{
        {" Title :x", [](song& s) { return s.title() == "x"; }},
        {" TITLE:x", [](song& s) { return s.title() == "x"; }},
        {" title: x", [](song& s) { return s.title() == " x"; }},
        {" path:C:\\Music\\", [](song& s) { return s.folder() == "C:\\Music"; }},
        {" path:C:\\Music", [](song& s) { return s.folder() == "C:\\Music"; }},
        {" genre:(17)", [](song& s) { return s.storedGenre() == "Rock"; }},
        {" rating:35", [](song& s) { return s.rating() == 35; }},
        {" rating:abc", [](song& s) { return s.rating() == 0; }},
        {" rating:2.5", [](song& s) { return s.rating() == 2; }},
        {" list:2", [](song& s) { return s.listNum() == 2; }},
        {" list:7", [](song& s) { return s.listNum() == 1; }},
        {" list:-1", [](song& s) { return s.listNum() == 1; }},
        {" offline:TRUE", [](song& s) { return !s.offline(); }},
        {" offline: true", [](song& s) { return !s.offline(); }},
        {" neverChoose:1", [](song& s) { return !s.neverChoose(); }},
        {" neverChoose:true", [](song& s) { return s.neverChoose(); }},
        {" unknownkey:1", [](song& s) { return s.title() == "keep"; }},
        {" garbage", [](song& s) { return s.title() == "keep"; }},
        {":x", [](song& s) { return s.title() == "keep"; }},
    };
    for (const Case& c : cases) {
        song s;
        s.init(1, 0, "", "", "", false, "", "");
        // listNum starts at 1, so a refused list value such as 7 or -1 shows by leaving it at 1.
        s.listNum(1);
        textIn in(record({" title:keep", c.line, "</song>"}).toUtf8());
        ASSERT_TRUE(s.loadSelf(in)) << c.line;
        EXPECT_TRUE(c.check(s)) << c.line;
    }
}

TEST_F(SongTest, RecordEndsOnlyAtLowerCaseEndTag)
{
    song s;
    s.init(1, 0, "", "", "", false, "", "");
    const QString initId = s.IDnum();
    // An end tag with leading blanks still ends the record, and the line after it is left for the
    // next read.
    textIn in(record({" title:one", "   </song>", " title:after"}).toUtf8());
    ASSERT_TRUE(s.loadSelf(in));
    EXPECT_EQ(s.title(), "one");
    EXPECT_EQ(s.IDnum(), initId); // no IDnum line: init's ID stays
    EXPECT_EQ(in.readLine(), " title:after");

    // "</SONG>" ends nothing; a "<song>" line begins the next record, which this one does not
    // swallow: it ends there, cut short, and the next read starts at that line.
    song t;
    textIn in2(record({" title:one", "</SONG>", "<song>", " artist:two", "</song>", " title:three"}).toUtf8());
    t.init(1, 0, "", "", "", false, "", "");
    bool closed = true;
    // The third argument reports whether "</song>" closed the record; here the record stopped at
    // "<song>" instead.
    ASSERT_TRUE(t.loadSelf(in2, nullptr, &closed));
    EXPECT_FALSE(closed);
    EXPECT_EQ(t.title(), "one");
    EXPECT_EQ(t.artist(), "");
    EXPECT_EQ(in2.readLine(), "<song>");

    song u; // end of file before "</song>": what was read stays
    readRecord(u, record({" title:cut"}));
    EXPECT_EQ(u.title(), "cut");
}

TEST_F(SongTest, RecordsReadFromOneFileKeepEachTheirOwnTexts)
{
    // Records read one after another from one file, with texts that repeat, nearly repeat or
    // differ only beyond plain ASCII: each song keeps exactly its own.
    const QString file = record({" title:Harbour", " genre:Rock", " duration:3:05", " ID3_Title:Harbour",
                                 " ID3_Year:1999", " ID3_Artist:Tessel", "</song>",
                                 " title:Harbour", " genre:Rocks", " duration:3:0", " ID3_Title:Harbor",
                                 " ID3_Year:1999", " artist:Tessel", " ID3_Artist:Tessel", "</song>",
                                 " title:Caf\u00e9", " genre:Rock", " duration:3:05", " ID3_Title:Cafe",
                                 " ID3_Year:1998", "</song>"});
    textIn in(file.toUtf8());
    struct Want {
        QString title, genre, duration, tagTitle, year, artist, tagArtist;
    };
    const Want want[] = {{"Harbour", "Rock", "3:05", "Harbour", "1999", "", "Tessel"},
                         {"Harbour", "Rocks", "3:0", "Harbor", "1999", "Tessel", "Tessel"},
                         {QString::fromUtf8("Caf\u00e9"), "Rock", "3:05", "Cafe", "1998", "", ""}};
    std::vector<song> songs(3);
    // All three songs read from one textIn in turn, each starting where the one before stopped.
    for (size_t i = 0; i < songs.size(); ++i)
        ASSERT_TRUE(songs[i].loadSelf(in));
    for (size_t i = 0; i < songs.size(); ++i) {
        SCOPED_TRACE(i);
        const song& s = songs[i];
        EXPECT_EQ(s.title(), want[i].title);
        EXPECT_EQ(s.storedGenre(), want[i].genre);
        EXPECT_EQ(s.id3Tag().Title, want[i].tagTitle);
        EXPECT_EQ(s.id3Tag().Year, want[i].year);
        EXPECT_EQ(s.artist(), want[i].artist);
        EXPECT_EQ(s.id3Tag().Artist, want[i].tagArtist);
    }
    EXPECT_EQ(songs[0].duration(), "3:05");
    EXPECT_EQ(songs[1].duration(), "3:0");
    EXPECT_EQ(songs[2].duration(), "3:05");
}

TEST_F(SongTest, RecordNumbersThatDoNotFitAreLeftOutAndTheRestRead)
{
    // A size past every number would be written as a word that reads back as 0.
    for (const char* line : {" rating:40000", " trackNum:-40000", " ID3_tagVersion:99999", " size:991e308"}) {
        song s;
        // One number that does not fit sits between valid lines. loadSelf returns false, yet the
        // later title is read and the earlier size and rating are kept; tagVersion stays 0 in
        // every case.
        EXPECT_FALSE(readRecord(s, record({" size:4000", " rating:30", line, " title:later", "</song>"}))) << line;
        EXPECT_EQ(s.title(), "later") << line;
        EXPECT_EQ(s.rating(), 30) << line; // a rating that does not fit leaves the one read before
        EXPECT_EQ(s.id3Tag().tagVersion, 0) << line;
        EXPECT_EQ(s.getTrueFileSize(), 4000) << line;
    }
}

TEST_F(SongTest, LineBreaksInValuesCannotForgeRecordLines)
{
    song a;
    a.init(1, 0, "", "x.mp3", "C:\\m", false, "", "");
    a.title("Evil\r\n rating:50\r\n</song>");
    a.duration("1:00");
    textOut out;
    a.saveSelf(out);
    textIn in(out.bytes());
    in.readLine();
    song b;
    b.init(1, 0, "", "", "", false, "", "");
    b.rating(-10);
    ASSERT_TRUE(b.loadSelf(in));
    // The breaks were written as blanks, so the forged rating and end tag stay inside the title.
    // a's own rating, 0, replaces b's -10, and the record ends at its single "</song>".
    EXPECT_EQ(b.title(), "Evil   rating:50  </song>");
    EXPECT_EQ(b.rating(), 0);
    EXPECT_TRUE(in.atEnd());

    textOut m3u;
    a.saveToM3U(m3u);
    // saveToM3U writes ten lines, so the split gives eleven parts, the last empty after the final
    // CRLF; a break left in the title would add more.
    EXPECT_EQ(QString::fromUtf8(m3u.bytes()).split("\r\n").size(), 11);

    // Wherever a line break or a letter beyond ASCII falls in a value (among the first eight
    // characters, after them, last), the value is written on its line as UTF-8, breaks made blanks.
    const QString values[] = {"plain ascii longer than eight", "twelve chars\nthen more", "0123456789abcdef\r",
                              "sixteen letters: caf\u00E9", "\u65E5\u672C", "x", "", "abcdefgh"};
    for (const QString& v : values) {
        song c;
        c.init(1, 0, "", "x.mp3", "C:\\m", false, "", "");
        c.duration("1:00");
        c.title(v);
        textOut bytes;
        c.saveSelf(bytes);
        QString written = v;
        written.replace('\r', ' ').replace('\n', ' ');
        // The expected text is trimmed because the title setter trims the value, a trailing "\r"
        // included, before the breaks inside it become blanks.
        EXPECT_TRUE(bytes.bytes().contains("\r\n title:" + written.trimmed().toUtf8() + "\r\n")) << v.toStdString();
    }
}

TEST_F(SongTest, PlaylistLines)
{
    song s;
    readRecord(s, record({" IDnum:42", " longFilename:a.mp3", " path:C:\\M", " title:T", " artist:A", " album:B",
                          " genre:G", " rating:-20", " volumeLabel:V", "</song>"}));
    s.bookmarked(true);
    textOut f;
    s.saveToM3U(f);
    // The EXTINF line has nothing before its comma and the title after it. C:\M\a.mp3 is written
    // as /M/a.mp3, the drive mapped to a local root.
    EXPECT_EQ(QString::fromUtf8(f.bytes()),
              "#EXTINF:,T\r\n#VQ_IDNUM:42\r\n#VQ_ARTIST:A\r\n#VQ_ALBUM:B\r\n#VQ_TITLE:T\r\n#VQ_GENRE:G\r\n"
              "#VQ_RATING:-20\r\n#VQ_VOLUME:V\r\n#VQ_BOOKMARK:True\r\n/M/a.mp3\r\n");
    // A drive that maps nowhere keeps its letter.
    song q;
    q.init(1, 0, "", "b.mp3", "Q:\\x", false, "", "");
    textOut h;
    q.saveToM3U(h);
    EXPECT_TRUE(QString::fromUtf8(h.bytes()).endsWith("\r\nQ:\\x\\b.mp3\r\n"));
    s.bookmarked(false);
    textOut g;
    s.saveToM3U(g);
    EXPECT_TRUE(QString::fromUtf8(g.bytes()).contains("#VQ_BOOKMARK:False\r\n"));

    textOut wmp; // a file that is found on no drive adds no line
    s.addToWMPPlaylist(wmp);
    EXPECT_TRUE(wmp.bytes().isEmpty());
}

TEST_F(SongTest, GridRowCells)
{
    song lib;
    readRecord(lib, record({" shortFilename:SHORT.MP3", " path:C:\\M", " title:T", " artist:A", " album:B",
                            " genre:G", " duration:1:02", " offline:true", "</song>"}));
    lib.setNum(5, true);
    // The seventh cell is the fit column: it shows No for this offline library song. The last two
    // cells are the short name and the folder.
    EXPECT_EQ(lib.gridRowCells().join('\t'), "5\tA\tB\tT\tG\t1:02\tNo\tSHORT.MP3\tC:\\M");

    song player;
    readRecord(player, record({" longFilename:long.mp3", " path:C:\\M", " duration:1:02", " offline:true",
                               " list:1", "</song>"}));
    player.copyPath("E:\\Music");
    player.copyFilename("copy.mp3");
    player.outputDevice(0);
    // In list 1 the last two cells come from the copy. Device 0 shows Won't Fit and device 1 No.
    EXPECT_EQ(player.gridRowCells().mid(6), QStringList({"Won't Fit", "copy.mp3", "E:\\Music"}));
    player.outputDevice(1);
    EXPECT_EQ(player.gridRowCells()[6], "No");
    player.setList(3);
    player.outputDevice(0);
    // In list 3 the song's own long name and folder are shown, and device 0 gives No.
    EXPECT_EQ(player.gridRowCells().mid(6), QStringList({"No", "long.mp3", "C:\\M"}));
    player.setList(2);
    player.offline(false);
    player.outputDevice(-1);
    // Online in list 2, device -1 gives Won't Fit.
    EXPECT_EQ(player.gridRowCells()[6], "Won't Fit");
}

TEST_F(SongTest, HtmlRow)
{
    song s;
    readRecord(s, record({" title:Rock & <Roll> \"live\"", " artist:A", " rating:0", " neighborBefore:true",
                          " neighborAfter:true", " size:1024", "</song>"}));
    s.setNum(3, true);
    textOut f;
    // Column names match whatever their case, and the row opens with the number from setNum. The
    // title is HTML-escaped, rating 0 gives &nbsp and links? names both neighbours. The last three
    // names together write a single &nbsp cell.
    s.addToHTMLFile(f, {"ARTIST", "Title", "rating", "links?", "filesize", "(none)", " ", "album"});
    EXPECT_EQ(f.bytes().toStdString(),
              "<tr>\r\n <td align=center>3</td>\r\n\r\n"
              " <td align=\"left\">A</td>\r\n\r\n"
              " <td align=\"left\">Rock &amp; &lt;Roll&gt; &quot;live&quot;</td>\r\n\r\n"
              " <td align=\"center\">&nbsp</td>\r\n\r\n"
              " <td align=\"center\">Before &amp; After</td>\r\n\r\n"
              " <td align=\"left\">1024</td>\r\n\r\n"
              " <td align=\"left\">&nbsp</td>\r\n\r\n"
              "</tr>\r\n\r\n");
}

TEST_F(SongTest, CloneLevelsKeepWhatTheyShould)
{
    song src;
    fillSong(src);
    src.setChecked("t");
    src.deleteFile(true);
    src.outputDevice(5);
    src.setNum(9, true);

    song whole;
    // Level 0 copies everything, the number, checked and delete flags and output device included.
    whole.cloneSelf(src, 0);
    expectSameRecord(src, whole);
    EXPECT_EQ(whole.getNum(), 9);
    EXPECT_TRUE(whole.checked());
    EXPECT_TRUE(whole.deleteFile());
    EXPECT_EQ(whole.outputDevice(), 5);

    for (int level : {1, 2}) {
        song t;
        t.init(2, 77, "T.MP3", "t.mp3", "C:\\t", false, "", "");
        t.outputDevice(-1);
        // Levels 1 and 2 keep the target's number, long name, folder and size. Tag version,
        // checked, offline and list end up cleared. ID, title, rating and remixes come from the
        // source, and only level 2 takes the output device.
        t.cloneSelf(src, level);
        EXPECT_EQ(t.getNum(), 2);
        EXPECT_EQ(t.longFilename(), "t.mp3");
        EXPECT_EQ(t.folder(), "C:\\t");
        EXPECT_EQ(t.getTrueFileSize(), 77);
        EXPECT_EQ(t.id3Tag().tagVersion, 0);
        EXPECT_FALSE(t.checked());
        EXPECT_FALSE(t.offline());
        EXPECT_EQ(t.listNum(), 0);
        EXPECT_EQ(t.outputDevice(), level == 2 ? 5 : -1);
        EXPECT_EQ(t.IDnum(), "5551212");
        EXPECT_EQ(t.title(), " Title with blank");
        EXPECT_EQ(t.rating(), -20);
        EXPECT_EQ(t.remix(2), "222");
        EXPECT_EQ(t.trackNum(), 0); // the get of a song without an 88-digit CD id
    }
}

}
