/*
 * Tests how a song reads its tags, guesses missing names, measures and formats durations, samples
 * its bytes, and finds and plays its file. The SongTags fixture writes bytes to a host path and
 * builds a song from that path, after which each test calls analyizeID3, setDuration, getSample or
 * play and checks the song's getters. Tag bytes come from tagFixtures helpers such as tag, frame,
 * textFrame, v1 and mpegFrames. Play tests check the main window title, the player's URL and any
 * message box the song shows.
 */
#include "core/frmSettings.h"
#include "mainwindow/frmPlayer.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "song/song.h"
#include "support/fixture.h"
#include "tagFixtures.h"
#include <QFile>
#include <sys/resource.h>

using namespace tagFixtures;

class SongTags : public VqTest {
protected:
    // Writes the bytes, then builds a song with id 7 and a size equal to the byte count. The
    // song's short and long names are the part after the last slash, and its folder is the part
    // before it, passed through win. The id 7 is the one that appears as song(7) in the log text
    // checked below.
    song at(const QString& hostPath, const QByteArray& bytes)
    {
        writeFile(hostPath, bytes);
        const int slash = hostPath.lastIndexOf('/');
        song s;
        s.init(7, bytes.size(), hostPath.mid(slash + 1), hostPath.mid(slash + 1), win(hostPath.left(slash)), false, "", "");
        return s;
    }
    // Reads the debug log kept under the fixture's home folder, or gives an empty string when the
    // log cannot be opened.
    QString log() const
    {
        QFile f(home() + "/debug.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(SongTags, Version2FramesWinOverVersion1)
{
    // The version 2 tag holds only a title, a genre reference and a composer, so artist, album,
    // year, track and the marker id must come from the version 1 tag at the end of the file.
    const QByteArray bytes = tag(3, textFrame(3, "TIT2", "V2 Title") + textFrame(3, "TCON", "(17)") +
                                        textFrame(3, "TCOM", "Comp")) +
                             mpegFrames(2) + v1("V1 Title", "V1 Artist", "V1 Album", "1999", "vlqnID:12345", 4, 84);
    song s = at(tmp("a/b.mp3"), bytes);
    s.analyizeID3();
    EXPECT_EQ(s.getID3TagVersion(), 2);
    EXPECT_EQ(s.title(), "V2 Title");
    EXPECT_EQ(s.artist(), "V1 Artist");
    EXPECT_EQ(s.album(), "V1 Album");
    EXPECT_EQ(s.genre(), "Rock");
    EXPECT_EQ(s.id3Tag().Genre, "(17)");
    EXPECT_EQ(s.id3Tag().Composer, "Comp");
    EXPECT_EQ(s.id3Tag().Year, "1999");
    EXPECT_EQ(s.id3Tag().TrackNum, "4");
    EXPECT_EQ(s.IDnum(), "12345");
}

// Players write technical comments (loudness, a CD database number), each under a description
// of its own, before or after the user's: the comment the song shows is the user's, the one
// without a description, as taggers show it; without one, the first.
TEST_F(SongTags, TheCommentShownIsTheOneWithoutADescription)
{
    // Builds a comment frame: an encoding byte, the language "eng", the description, a terminator,
    // then the text. The terminator is two zero bytes for encoding 1 and one zero byte otherwise.
    // Version 2.2 tags use the three-letter id COM.
    const auto comm = [](int major, const QByteArray& description, const QByteArray& text, char encoding = 0) {
        const QByteArray end = encoding == 1 ? QByteArray(2, 0) : QByteArray(1, 0);
        return frame(major, major == 2 ? "COM" : "COMM", QByteArray(1, encoding) + "eng" + description + end + text);
    };
    const QByteArray norm = " 0000044E 00000061 000011B6 00001E3D";
    const struct {
        const char* name;
        QByteArray tag;
        QString comment;
    } cases[] = {
        {"the user's, then a player's", tag(3, comm(3, "", "Great take") + comm(3, "iTunNORM", norm) +
                                                 comm(3, "iTunes_CDDB_1", "7E0C5D0A+215565+10+150") +
                                                 comm(3, "iTunes_CDDB_TrackNumber", "3")),
         "Great take"},
        {"a player's, then the user's", tag(3, comm(3, "iTunNORM", norm) + comm(3, "", "Great take") +
                                                 comm(3, "iTunes_CDDB_TrackNumber", "3")),
         "Great take"},
        {"2.4, in two-byte text", tag(4, comm(4, utf16le("iTunPGAP"), utf16le("0"), 1) +
                                             comm(4, utf16le(""), utf16le("Live"), 1) +
                                             comm(4, utf16le("iTunes_CDDB_TrackNumber"), utf16le("3"), 1)),
         "Live"},
        {"2.2", tag(2, comm(2, "iTunNORM", norm) + comm(2, "", "Old tag") + comm(2, "iTunes_CDDB_TrackNumber", "3")),
         "Old tag"},
        {"only a player's: the first", tag(3, comm(3, "iTunNORM", norm) + comm(3, "iTunes_CDDB_TrackNumber", "3")),
         norm},
        {"two of the user's: the first", tag(3, comm(3, "", "One") + comm(3, "", "Two")), "One"},
    };
    // Every case overwrites the same file with a new tag followed by two MPEG frames.
    for (const auto& c : cases) {
        song s = at(tmp("c/comment.mp3"), c.tag + mpegFrames(2));
        s.analyizeID3();
        EXPECT_EQ(s.id3Tag().Comment, c.comment) << c.name;
    }
}

TEST_F(SongTags, Version1MarkerAndGenreByte)
{
    // The id is replaced only for "12345" and "7x"; the other markers leave the "old" value set
    // before analysis. Genre byte 255 leaves "kept", while 0, 84, 115 and 191 map to names.
    struct { QByteArray comment; unsigned char genre; QString id; QString genreName; } cases[] = {
        {"vlqnID:12345", 84, "12345", "FastFusion"},
        {"VLQNID:0", 115, "old", "Folklore"},
        {"vlqnID:", 191, "old", "Psybient"},
        {"vlqnID:abc", 255, "old", "kept"},
        {"vlqnID:7x", 0, "7x", "Blues"},
    };
    for (const auto& c : cases) {
        // Ten filler bytes and the 128-byte version 1 tag; no version 2 header is present.
        song s = at(tmp("v1.mp3"), QByteArray(10, 'x') + v1("T", "A", "B", "2000", c.comment, 1, c.genre));
        // Preset values show which cases overwrite the id and the genre and which leave them
        // alone.
        s.IDnum("old");
        s.genre("kept");
        s.analyizeID3();
        EXPECT_EQ(s.getID3TagVersion(), 1);
        EXPECT_EQ(s.IDnum(), c.id) << c.comment.toStdString();
        EXPECT_EQ(s.genre(), c.genreName) << int(c.genre);
    }
}

TEST_F(SongTags, GenresOfVersion2TagsAsOtherProgramsWriteThem)
{
    // The cases cover numeric 2.4 genres, several values split by zero bytes and joined with " /
    // ", UTF-16 text, the RX and CR references, chained references, a doubled "((" kept as a
    // literal parenthesis, and a UTF-8 genre that starts with "(" without being a reference.
    struct { int major; QByteArray tcon; char encoding; const char* genre; const char* id3Genre; } cases[] = {
        {4, "17", 0, "Rock", "17"},
        {4, QByteArray("17\0" "13", 5), 0, "Rock / Pop", "17 / 13"},
        {4, utf16le("Rock") + QByteArray(2, 0) + utf16le("Pop"), 1, "Rock / Pop", "Rock / Pop"},
        {3, "(RX)", 0, "Remix", "(RX)"},
        {3, "(CR)", 0, "Cover", "(CR)"},
        {3, "(17)(84)", 0, "Rock / FastFusion", "(17)(84)"},
        {3, "((Parenthesised) Genre", 0, "(Parenthesised) Genre", "((Parenthesised) Genre"},
        {4, "(Live) Jazz", 3, "(Live) Jazz", "(Live) Jazz"},
    };
    for (const auto& c : cases) {
        song s = at(tmp("g.mp3"), tag(c.major, textFrame(c.major, "TCON", c.tcon, c.encoding)) + mpegFrames(2));
        s.analyizeID3();
        EXPECT_EQ(s.genre(), c.genre) << c.tcon.toHex().toStdString();
        EXPECT_EQ(s.id3Tag().Genre, c.id3Genre) << c.tcon.toHex().toStdString();
    }
    // Several artists in one frame, as the song shows them.
    song s = at(tmp("a.mp3"), tag(4, textFrame(4, "TPE1", utf16le("First Artist") + QByteArray(2, 0) +
                                                              utf16le("Second Artist"), 1)));
    s.analyizeID3();
    EXPECT_EQ(s.artist(), "First Artist / Second Artist");
    // A genre typed or stored as a reference reads as its name too.
    s.genre("(RX)");
    EXPECT_EQ(s.genre(), "Remix");
    s.genre("(84)");
    EXPECT_EQ(s.genre(), "FastFusion");
}

TEST_F(SongTags, AHugeUnsynchronisedTagIsReadAsFarAsItsFramesGo)
{
    // A version 2.3 tag unsynchronised as a whole that declares the largest size a tag can have,
    // in a sparse file of 300 MB: a title, a private frame of 250 MB, an artist, then nothing.
    const qint64 privSize = 250'000'000;
    // Flag 0x80 marks the whole tag as unsynchronised.
    QByteArray head = tag(3, textFrame(3, "TIT2", "Title"), char(0x80), 0);
    // Overwrites the four size bytes at offset 6 with the largest synchsafe size, 0x0FFFFFFF,
    // about 268 MB.
    head.replace(6, 4, synchsafe(0x0FFFFFFF));
    // A PRIV frame header whose 250,000,000-byte body is never written, so the file holds a hole
    // there.
    head += "PRIV" + be32(quint32(privSize)) + QByteArray(2, 0);
    const QString path = tmp("huge.mp3");
    writeFile(path, head);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Seeks past the PRIV body so the artist frame starts exactly where the frame size says
        // the next frame begins.
        ASSERT_TRUE(f.seek(head.size() + privSize));
        ASSERT_GT(f.write(textFrame(3, "TPE1", "Artist")), 0);
        // 300 << 20 is 314,572,800 bytes. The tail stays sparse, so the test needs little disk
        // space.
        ASSERT_TRUE(f.resize(300LL << 20));
    }
    song s;
    s.init(7, 300LL << 20, "huge.mp3", "huge.mp3", win(tmp("")), false, "", "");
    // ru_maxrss is counted in kilobytes on Linux. The limit of 20 * 1024 KB is far below the 250
    // MB frame, so analysis must not load that frame whole.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    s.analyizeID3();
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(s.getID3TagVersion(), 2);
    EXPECT_EQ(s.title(), "Title");
    EXPECT_EQ(s.artist(), "Artist");
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 20 * 1024) << "KB more at the peak";
}

TEST_F(SongTags, AStuffedPairAcrossTheReadBlocksOfAnUnsynchronisedTagReadsAsOneByte)
{
    // A version 2.3 tag unsynchronised as a whole, as a tagger writes it: a 00 after every FF
    // that a byte of E0 or more (or 00) follows. The cover picture between title and artist is
    // 300 KB of FF E0 pairs, so a stuffed FF 00 straddles the 64 KB blocks the tag is read in.
    const auto unsynchronise = [](const QByteArray& in) {
        // Inserts a 00 after each FF that is followed by a byte of E0 or more, by 00, or by the
        // end of the data. For example, FF E0 becomes FF 00 E0, while FF D8 stays as it is.
        QByteArray out;
        for (qsizetype i = 0; i < in.size(); ++i) {
            out += in[i];
            const bool ff = static_cast<unsigned char>(in[i]) == 0xFF;
            if (ff && (i + 1 == in.size() || static_cast<unsigned char>(in[i + 1]) >= 0xE0 || in[i + 1] == 0))
                out += char(0);
        }
        return out;
    };
    // The opening FF D8 is left unstuffed, and each of the 100,000 FF E0 pairs grows to three
    // bytes, about 300,000 bytes in all.
    QByteArray picture("\xFF\xD8", 2);
    for (int i = 0; i < 100'000; ++i)
        picture += QByteArray("\xFF\xE0", 2);
    // The APIC body is 14 bytes before the picture: encoding 0, "image/jpeg" with its terminator,
    // picture type 3, and an empty description.
    const QByteArray frames = textFrame(3, "TIT2", "Title") +
                              frame(3, "APIC", QByteArray("\0image/jpeg\0\x03\0", 14) + picture) +
                              textFrame(3, "TPE1", "Artist") + textFrame(3, "TALB", "Album");
    const QByteArray body = unsynchronise(frames) + QByteArray(64, 0);
    // The header is "ID3", version 3.0, flag 0x80 (unsynchronised), and the synchsafe size of the
    // stuffed body.
    const QByteArray bytes = "ID3" + QByteArray("\x03\x00\x80", 3) + synchsafe(body.size()) + body + mpegFrames(4);
    // The fixture does what it says: some 64 KB block of the body ends between an FF and its 00.
    bool straddles = false;
    // Block ends fall at 10 plus multiples of 0x10000, counted from the end of the 10-byte header.
    // Since 65,536 mod 3 is 1, each block end moves one byte further along the three-byte pattern,
    // so one of the four ends inside the picture lands between an FF and its 00.
    for (qsizetype end = 10 + 0x10000; end < 10 + body.size(); end += 0x10000)
        straddles = straddles || (static_cast<unsigned char>(bytes[end - 1]) == 0xFF && bytes[end] == 0);
    ASSERT_TRUE(straddles);

    song s = at(tmp("cover.mp3"), bytes);
    s.analyizeID3();
    EXPECT_EQ(s.getID3TagVersion(), 2);
    EXPECT_EQ(s.title().toStdString(), "Title");
    EXPECT_EQ(s.artist().toStdString(), "Artist");
    EXPECT_EQ(s.album().toStdString(), "Album");
}

TEST_F(SongTags, ShortOrUntaggedFilesAreGuessedFromTheirNames)
{
    // Guess mode 1 splits the file name on dashes into artist, album and a numbered title.
    libraryMan::setGuessMode(1);
    // At 127 bytes the file is one byte too short to hold a version 1 tag, which is why the log
    // records the length error.
    song s = at(tmp("The Band-Best Of-03 Song.mp3"), QByteArray(127, 'x'));
    s.analyizeID3();
    EXPECT_EQ(s.getID3TagVersion(), 0);
    EXPECT_EQ(s.artist(), "The Band");
    EXPECT_EQ(s.album(), "Best Of");
    EXPECT_EQ(s.title(), "Song");
    EXPECT_TRUE(log().contains("Error in song(7).readID3v1() : length of file "));
    EXPECT_TRUE(log().contains("was less than 128 bytes"));

    // A blank title in the tag is guessed too.
    song blank = at(tmp("x/01 my_song.mp3"), v1("   ", "Someone", "Something", "", "", 0, 255));
    blank.analyizeID3();
    EXPECT_EQ(blank.getID3TagVersion(), 1);
    EXPECT_EQ(blank.title(), "My Song");
    EXPECT_EQ(blank.artist(), "Someone");

    // A song that is not an MP3 reads no tag.
    song wav = at(tmp("x/a-b-c.wav"), v1("T", "A", "B", "", "", 0, 1));
    wav.analyizeID3();
    EXPECT_EQ(wav.getID3TagVersion(), 0);
    EXPECT_EQ(wav.title(), "C");
}

TEST_F(SongTags, FolderGuesses)
{
    // Guess mode 0 takes the artist and the album from the last two folders. Only the album comes
    // back capitalised.
    libraryMan::setGuessMode(0);
    song s;
    s.init(1, 0, "x.ogg", "x.ogg", "C:\\Music\\the band\\best of", false, "", "");
    s.guessArtistName();
    s.guessAlbumName();
    EXPECT_EQ(s.artist(), "the band");
    EXPECT_EQ(s.album(), "Best Of");
}

TEST_F(SongTags, DurationsAreMinutesAndTwoDigits)
{
    // Under a minute there is no minute digit. 245.9 seconds gives 4:05, because fractions are
    // dropped, and 4500 seconds gives 75:00 with no hours.
    EXPECT_EQ(song::durationText(45), ":45");
    EXPECT_EQ(song::durationText(245.9), "4:05");
    EXPECT_EQ(song::durationText(4500), "75:00");

    // 720,000 bytes at 128 kbit/s: 45 seconds.
    song mp3 = at(tmp("d/a.mp3"), QByteArray(300, 0) + QByteArray("\xFF\xFB\x90") + QByteArray(720000 - 303, 0));
    mp3.setDuration(false);
    EXPECT_EQ(mp3.duration(), ":45");
}

TEST_F(SongTags, CdTrackDurationComesFromItsId)
{
    // From the expected 3:42, minutes are read as hex at characters 84–85 and seconds at 82–83,
    // where 2A is 42.
    QString id(88, '0');
    id.replace(84, 2, "03");
    id.replace(82, 2, "2A");
    song s;
    s.init(1, 0, "Track01.cda", "Track01.cda", "D:\\", false, "", id);
    s.setDuration(false);
    EXPECT_EQ(s.duration(), "3:42");
    // An id too short to hold those characters gives ":00".
    s.IDnum("short");
    s.setDuration(false);
    EXPECT_EQ(s.duration(), ":00");
}

TEST_F(SongTags, UnmeasurableFilesFallBackToTheirSize)
{
    song s = at(tmp("d/x.ogg"), "not audio");
    // 7,680,000 bytes at 16,000 bytes per second (128 kbit/s) is 480 s, which displays as 8:00.
    s.fileSize(7680000);
    s.setDuration(false);
    EXPECT_EQ(s.duration(), "8:00");
}

TEST_F(SongTags, SamplesComeFromOffset4095)
{
    // From offset 4095, a 5000-byte file has 905 bytes left, so sample positions 0–904 hold file
    // bytes and the rest of the 2048 are zero.
    QByteArray bytes(5000, 'a');
    bytes[4095] = 'Z';
    song s = at(tmp("s/a.mp3"), bytes);
    const QString sample = s.getSample();
    ASSERT_EQ(sample.size(), 2048);
    EXPECT_EQ(sample[0], QChar('Z'));
    EXPECT_EQ(sample[904], QChar('a'));
    EXPECT_EQ(sample[905], QChar(0)); // past the end of the file
    song missing;
    missing.init(1, 0, "none.mp3", "none.mp3", win(tmp("s")), false, "", "");
    EXPECT_EQ(missing.getSample(), QString(2048, QChar(0)));
}

TEST_F(SongTags, PlayFindsAMovedDiscOnAnotherLetter)
{
    // The song names drive G:, but the file exists only under playerDir, which the song reaches as
    // drive e:.
    writeFile(playerDir() + "/Music/a.mp3", "x");
    song s;
    s.init(1, 0, "a.mp3", "a.mp3", "G:\\Music", false, "", "");
    EXPECT_EQ(s.findPlayableFile(), "e:\\Music\\a.mp3");
    s.play(false);
    // The title ends after "Playing: " because the song has no title set.
    EXPECT_EQ(frmMain::get()->windowTitle(), "Playing: ");
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), "e:\\Music\\a.mp3");
    EXPECT_TRUE(frmPlayer::get()->isVisible());
}

TEST_F(SongTags, PlayingAMissingFileSaysWhy)
{
    song s;
    // The song is created with the flag set and the disc name "DISC 4", so the message names the
    // file and that disc.
    s.init(1, 0, "gone.mp3", "Gone.mp3", "E:\\Music", true, "DISC 4", "");
    s.title("Gone");
    expectMsgBox("Could not play Gone (Gone.mp3)\r\nThe file cannot be located.\r\nPerhaps the disc (DISC 4)", dialogs::vbOK);
    s.play(false);
    s.offline(false);
    // Played without the player window (the game), the message names neither the song nor its disc.
    expectMsgBox("Could not play the song: the file cannot be located.", dialogs::vbOK);
    EXPECT_FALSE(s.play(true));
    EXPECT_FALSE(asked().last().contains("Perhaps"));
    EXPECT_FALSE(asked().last().contains("Gone"));
}

TEST_F(SongTags, ASwappedCdAsksBeforePlaying)
{
    // The CD's track file does not match the song's all-zero id, so playing asks first; the "No"
    // answer stops playback and the "Yes" answer lets it go ahead.
    writeFile(cdDir() + "/Track01.cda", QByteArray(44, 1));
    song s;
    s.init(1, 0, "Track01.cda", "Track01.cda", "D:\\", false, "", QString(88, '0'));
    s.title("T");
    expectMsgBox("I think you swapped discs on me", dialogs::vbNo);
    s.play(false);
    EXPECT_NE(frmMain::get()->windowTitle(), "Playing: T");
    expectMsgBox("Play anyway?", dialogs::vbYes);
    s.play(false);
    EXPECT_EQ(frmMain::get()->windowTitle(), "Playing: T");
}
