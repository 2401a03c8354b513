#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "song/song.h"
#include "support/fixture.h"
#include "tagFixtures.h"
#include "audioFixtures.h"
#include <QMap>
#include <QSet>
#include <QProcess>

using namespace tagFixtures;

// The details a song shows from its tags, held against what python3-mutagen reads of the same
// files, in every form taggers write: both ID3v1 forms, 8-bit text, every ID3v2 version with its
// own frame ids, unsynchronisation of the whole tag or of each frame, extended headers, data
// length indicators, every text encoding, several values in one frame, genre numbers, comments
// under descriptions and languages, empty frames and frames that run past their tag, sizes and
// ids that writers got wrong, and the tags lame and ffmpeg write themselves.
namespace {

const char kReader[] = R"(
import sys
from mutagen.id3 import ID3, ID3NoHeaderError, ParseID3v1, TCON
GENRES = TCON.GENRES
sys.stdout.reconfigure(encoding='utf-8')

def fields(path, v1only):
    with open(path, 'rb') as f:
        v1only = v1only or f.read(3).upper() != b'ID3'
        f.seek(-128, 2)
        last = f.read(128)
    if v1only:
        t = ParseID3v1(last) or {}
    else:
        try:
            t = ID3(path, translate=False)
        except ID3NoHeaderError:
            return {}
    def text(v):
        s = str(v)
        # An ID3v1 tag's 8-bit text is Windows-1252; mutagen reads it as ISO-8859-1.
        return s.encode('latin1').decode('cp1252') if v1only else s
    def getall(fid):
        return [f for k, f in t.items() if k.split(':')[0] == fid]
    out = {}
    for key, fid in [('Title', 'TIT2'), ('Artist', 'TPE1'), ('Album', 'TALB'), ('TrackNum', 'TRCK'),
                     ('EncodedBy', 'TENC'), ('Copywrite', 'TCOP'), ('OriginalArtist', 'TOPE'),
                     ('Composer', 'TCOM'), ('Year', 'TYER'), ('Year', 'TDRC')]:
        frames = getall(fid)
        if frames and frames[0].text:
            out[key] = ' / '.join(text(v) for v in frames[0].text)
    comms = getall('COMM')
    if comms:
        plain = [c for c in comms if c.desc == ''] or comms
        out['Comment'] = ' / '.join(text(v) for v in plain[0].text)
    urls = getall('WXXX')
    if urls:
        out['URL'] = urls[0].url
    tcon = getall('TCON')
    if tcon:
        # A genre of the table by its number: the program spells the table's names its own way.
        out['Genre'] = ' / '.join('#%d' % GENRES.index(g) if g in GENRES else g for g in tcon[0].genres)
    return out

mode = sys.argv[1]
for path in sys.argv[2:]:
    if mode == 'v2':  # every frame of the ID3v2 tag
        for line in ID3(path, translate=False, load_v1=False).pprint().splitlines():
            print(line)
    else:
        for k, v in sorted(fields(path, mode == 'v1').items()):
            print('%s\t%s' % (k, v))
    print('--')
)";

using Fields = QMap<QString, QString>;

class TagsBesideAReader : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        mainModule::initGenreTable();
        writeFile(tmp("reader.py"), kReader);
    }
    void TearDown() override
    {
        frmLog::unload();
        VqTest::TearDown();
    }
    // What mutagen reads of each file, the genre names of the table by their number: of all its
    // tags, of its ID3v1 tag alone ("v1"), or every frame of its ID3v2 tag ("v2", each line a key).
    QList<Fields> reference(const QStringList& paths, const QString& mode = "all")
    {
        QProcess python;
        python.start("/usr/bin/python3", QStringList{tmp("reader.py"), mode} + paths);
        EXPECT_TRUE(python.waitForFinished(60000)) << "python3 did not run";
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        QList<Fields> all{{}};
        for (const QString& line : QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
            if (line == "--") {
                all.append(Fields());
                continue;
            }
            const qsizetype tab = line.indexOf('\t');
            QString value = line.mid(tab + 1);
            if (line.startsWith("Genre\t")) {
                QStringList names = value.split(" / ");
                for (QString& n : names)
                    if (n.startsWith('#'))
                        n = mainModule::genreName(n.mid(1).toInt());
                value = names.join(" / ");
            }
            all.last()[line.left(tab)] = value;
        }
        all.removeLast();
        return all;
    }
    // What the song shows of its tags.
    static Fields shown(const song& s)
    {
        const auto t = s.id3Tag();
        Fields f{{"Title", t.Title},       {"Artist", t.Artist},       {"Album", t.Album},
                 {"TrackNum", t.TrackNum}, {"EncodedBy", t.EncodedBy}, {"Copywrite", t.Copywrite},
                 {"OriginalArtist", t.OriginalArtist}, {"Composer", t.Composer}, {"Year", t.Year},
                 {"Comment", t.Comment},   {"URL", t.URL},             {"Genre", s.genre()}};
        f.removeIf([](const auto& kv) { return kv.value().isEmpty(); });
        return f;
    }
    song read(const QString& path, qint64 size)
    {
        const int slash = path.lastIndexOf('/');
        song s;
        s.init(7, double(size), path.mid(slash + 1), path.mid(slash + 1), win(path.left(slash)), false, "", "");
        s.genre("");
        s.analyizeID3();
        return s;
    }
};

QByteArray utf16be(const QString& s, bool bom)
{
    QByteArray b = bom ? QByteArray("\xFE\xFF") : QByteArray();
    for (QChar c : s)
        b += char(c.unicode() >> 8), b += char(c.unicode() & 0xFF);
    return b;
}

QByteArray latin1(const char* text)
{
    return QString::fromUtf8(text).toLatin1();
}

// FF followed by 00 or a byte of E0 or above gets a 00 between.
QByteArray unsynchronised(const QByteArray& b)
{
    QByteArray out;
    for (qsizetype i = 0; i < b.size(); ++i) {
        out += b[i];
        if (uchar(b[i]) == 0xFF && (i + 1 == b.size() || b[i + 1] == 0 || uchar(b[i + 1]) >= 0xE0))
            out += char(0);
    }
    return out;
}

QByteArray comm(int major, const QByteArray& language, const QByteArray& description, const QByteArray& text)
{
    return frame(major, major == 2 ? "COM" : "COMM", QByteArray(1, 0) + language + description + QByteArray(1, 0) + text);
}

} // namespace

TEST_F(TagsBesideAReader, WhatTheSongShowsIsWhatTheReaderReads)
{
    const QByteArray audio = mpegFrames(20);
    // Version 2.2: three-letter ids, a picture among the texts.
    const QByteArray v22 = tag(2, textFrame(2, "TT2", "Old Title") + textFrame(2, "TP1", "Old Artist") +
                                      frame(2, "PIC", QByteArray(1, 0) + "JPG" + char(3) + QByteArray(1, 0) +
                                                          QByteArray("\xFF\xD8TT2\x00\x00\x05TP1", 13)) +
                                      textFrame(2, "TAL", "Old Album") + textFrame(2, "TYE", "1987") +
                                      textFrame(2, "TCO", "(13)") + textFrame(2, "TRK", "3/12") +
                                      comm(2, "eng", "", "Said in 2.2") + textFrame(2, "TEN", "Encoder"));
    // Version 2.3 unsynchronised as a whole, with an extended header; texts whose bytes need it.
    const QByteArray body23 = be32(6) + QByteArray(6, 0) + textFrame(3, "TIT2", latin1("ÿé ÿ")) +
                              textFrame(3, "TPE1", utf16le("Ünsynced \u00FF\u00FE"), 1) +
                              comm(3, "fra", "", latin1("Commentaire ÿà")) + QByteArray(20, 0);
    // (The reader reads as far past the tag as its extended header is long: padding after it
    // keeps the sound's bytes out of what it resynchronises.)
    const QByteArray v23 = "ID3" + QByteArray("\x03\x00\xC0", 3) + synchsafe(unsynchronised(body23).size()) +
                           unsynchronised(body23) + QByteArray(16, 0);
    // Packed frames: 2.3 with the unpacked size first, 2.4 behind its data
    // length indicator; a 2.4 extended header, the whole 2.4 tag flagged unsynchronised.
    const QByteArray title = QByteArray(1, 0) + "Packed title";
    const QByteArray artist = QByteArray(1, 3) + "Packed \xC3\xA4rtist";
    const QByteArray packed23 = tag(3, frame(3, "TIT2", be32(title.size()) + qCompress(title).mid(4), char(0x80)) +
                                           textFrame(3, "TALB", "After"));
    const QByteArray frames24 =
        frame(4, "TPE1", unsynchronised(synchsafe(artist.size()) + qCompress(artist).mid(4)), 0x09) +
        frame(4, "TALB", unsynchronised(QByteArray(1, 0) + latin1("Alb\u00FF"))) +
        frame(4, "TIT2", unsynchronised(QByteArray(1, 0) + latin1("\u00FF\u00E0\u00FF")));
    const QByteArray packed24 = "ID3" + QByteArray("\x04\x00\xC0", 3) + synchsafe(6 + frames24.size()) +
                                synchsafe(6) + QByteArray("\x01\x00", 2) + frames24 + QByteArray(16, 0);
    // Version 2.4: each frame unsynchronised on its own, behind its data length indicator.
    auto unsyncFrame = [](const QByteArray& id, const QByteArray& data) {
        return frame(4, id, synchsafe(data.size()) + unsynchronised(data), 0x03);
    };
    const QByteArray v24 = tag(4, unsyncFrame("TIT2", QByteArray(1, 1) + utf16le("Per frame \u00FF\u00E0")) +
                                      textFrame(4, "TPE1", "Plain") + unsyncFrame("TALB", QByteArray(1, 0) + latin1("Ålbum ÿÿ")) +
                                      textFrame(4, "TDRC", "2004-05-06"));
    // Every text encoding, several values in one 2.4 frame.
    const QByteArray encodings =
        tag(4, textFrame(4, "TIT2", latin1("Café Façade")) + textFrame(4, "TPE1", utf16le("Little End \u20AC"), 1) +
                   textFrame(4, "TALB", utf16be("Big End \u0416", true), 1) +
                   textFrame(4, "TCOM", utf16be("No Mark \u00E9", false), 2) +
                   textFrame(4, "TENC", QString("Ünïcødé \u2713").toUtf8(), 3) +
                   textFrame(4, "TOPE", QByteArray("First\0Second\0Third", 18), 0) +
                   textFrame(4, "TCOP", QByteArray("Un\0D\xC3\xA9ux", 8), 3) +
                   textFrame(4, "TCON", utf16le("13") + QByteArray(2, 0) + utf16le("Jazz"), 1));
    // Comments under languages and descriptions, a URL, empty frames, a frame past its tag.
    const QByteArray comments = tag(3, comm(3, "eng", "iTunNORM", " 0000044E 00000061") +
                                           comm(3, "deu", "", "Der Kommentar") +
                                           frame(3, "WXXX", QByteArray(1, 0) + "Home" + QByteArray(1, 0) +
                                                                "http://example.com/a") +
                                           frame(3, "TALB", QByteArray()) + textFrame(3, "TIT2", "") +
                                           textFrame(3, "TPE1", "Kept"));
    const QByteArray pastTheTag = tag(3, textFrame(3, "TIT2", "Before") + "TPE1" + be32(5000) + QByteArray(2, 0) +
                                             QByteArray(1, 0) + "Lost", 0, 0);
    const QByteArray pastBody = unsynchronised(textFrame(3, "TIT2", latin1("ÿé")) + "TPE1" + be32(5000) +
                                               QByteArray(3, 0) + latin1("Lost ÿé"));
    const QByteArray pastTheUnsynchronisedTag = "ID3" + QByteArray("\x03\x00\x80", 3) + synchsafe(pastBody.size()) +
                                                pastBody;
    auto footed = [&audio](const QByteArray& frames) {
        const QByteArray t = tag(4, frames, 0x10, 0);
        return t + "3DI" + t.mid(3, 7) + audio;
    };
    // Sizes as some writers get them wrong: the tag's as a plain number, version 2.3 frames'
    // sync-safe. The reader is asked about the file as its writer meant it.
    const QByteArray long23 = textFrame(3, "TIT2", QByteArray(150, 'T')) + textFrame(3, "TPE1", "Artist after") +
                              QByteArray(40, 0);
    const QByteArray plainTagSize = "ID3" + QByteArray("\x03\x00\x00", 3) + be32(long23.size()) + long23;
    const QByteArray meantTagSize = "ID3" + QByteArray("\x03\x00\x00", 3) + synchsafe(long23.size()) + long23;
    auto long23Frames = [](int major) {
        return frame(major, "TIT2", QByteArray(1, 0) + QByteArray(200, 'S')) + textFrame(major, "TPE1", "Then artist");
    };
    QByteArray safeFrames23 = tag(4, long23Frames(4));
    safeFrames23[3] = 3;
    // Ids that are none: a frame of junk, an id with a blank, ids of version 2.2 left in a 2.3 tag.
    const QByteArray oddIds = tag(3, textFrame(3, "TIT2", "T") + frame(3, "X\x01YZ", "junk") +
                                         textFrame(3, "TIT ", "Blank") + textFrame(3, "TPE1", "After them"));
    const QByteArray oldIds = tag(3, QByteArray("TT2\0", 4) + be32(6) + QByteArray(3, 0) + "Title" +
                                         QByteArray("TAL\0", 4) + be32(6) + QByteArray(3, 0) + "Album" +
                                         textFrame(3, "TPE1", "Artist") + textFrame(3, "TYER", "1999"));
    // Extended headers with a checksum; a frame that declares far more than the file holds.
    const QByteArray ext23Body = be32(10) + QByteArray("\x80\x00", 2) + be32(0) + be32(0x12345678) +
                                 textFrame(3, "TIT2", "Checked") + QByteArray(10, 0);
    const QByteArray ext24Body = synchsafe(12) + QByteArray("\x01\x20\x05", 3) + QByteArray(5, 0) +
                                 textFrame(4, "TIT2", "Checked too") + QByteArray(10, 0);
    // Tags as the encoders write them of a second of silence.
    QByteArray wav = audioFixtures::wav(176400, 176400);
    wav.remove(wav.indexOf("LIST"), 12); // a chunk too short for ffmpeg
    wav.replace(4, 4, audioFixtures::le32(wav.size() - 8));
    writeFile(tmp("silence.wav"), wav);
    auto written = [this](const QString& program, const QStringList& arguments) {
        QFile::remove(tmp("written.mp3"));
        QProcess p;
        p.start(program, arguments + QStringList{tmp("written.mp3")});
        EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString() << " did not run";
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return readFile(tmp("written.mp3"));
    };
    const QByteArray lameWide = written("lame", {"--silent", "-b", "64", "--id3v2-only", "--id3v2-utf16", "--tt",
                                                 "Wide T\u00EFtle \u20AC", "--ta", "Wide \u00C4rtist", "--tl", "Wide Album",
                                                 "--ty", "2002", "--tc", "Wide comment", "--tn", "4/9", "--tg", "Rock",
                                                 tmp("silence.wav")});
    auto ffmpeg = [&](const QStringList& options) {
        return written("ffmpeg", QStringList{"-v", "error", "-i", tmp("silence.wav"), "-c:a", "libmp3lame", "-b:a", "64k"} +
                                     options +
                                     QStringList{"-metadata", "title=FF T\u00EFtle \u20AC", "-metadata",
                                                 "artist=FF \u00C4rtist", "-metadata", "album=FF Album", "-metadata",
                                                 "date=2003", "-metadata", "track=6/10", "-metadata", "genre=Jazz",
                                                 "-metadata", "composer=FF Composer", "-metadata", "copyright=FF Copy",
                                                 "-metadata", "encoded_by=FF Enc"});
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray meant = {}; // what the reader reads instead, when not empty
    } cases[] = {
        {"ID3v1.1, a track", audio + v1("V1 Title", "V1 Artist", "V1 Album", "1999", "Short comment", 7, 17)},
        {"ID3v1.0, a comment of 30", audio + v1("T", "A", "B", "2001", "A comment that fills its room.", 'm', 255)},
        {"ID3v1, 8-bit text", audio + v1("Caf\xE9 \x80 \x93q\x94", "\xC5ngstr\xF6m", "Stra\xDF" "e", "1999",
                                         "\x85 and \xA9", 3, 13)},
        {"ID3v2.2", v22 + audio},
        {"ID3v2.3, unsynchronised, extended header", v23 + audio},
        {"ID3v2.4, frames unsynchronised with lengths", v24 + audio},
        {"every encoding", encodings + audio},
        {"ID3v2.3, packed frames", packed23 + audio},
        {"ID3v2.4, unsynchronised, a packed frame, extended header", packed24 + audio},
        {"ID3v2.4 with a footer, a plain frame size",
         footed(frame(4, "TIT2", QByteArray(1, 0) + QByteArray(200, 't')).replace(4, 4, be32(201)) +
                textFrame(4, "TPE1", "Then"))},
        {"two tags in a row", tag(3, textFrame(3, "TIT2", "First")) + tag(3, textFrame(3, "TIT2", "Second")) + audio},
        {"TCON (13)", tag(3, textFrame(3, "TCON", "(13)")) + audio},
        {"TCON 13", tag(4, textFrame(4, "TCON", "13")) + audio},
        {"TCON 2000, a name", tag(4, textFrame(4, "TCON", "2000")) + audio},
        {"TCON 255", tag(4, textFrame(4, "TCON", "255")) + audio},
        {"TCON (13)(17)", tag(3, textFrame(3, "TCON", "(13)(17)")) + audio},
        {"TCON (RX)", tag(3, textFrame(3, "TCON", "(RX)")) + audio},
        {"TCON a name", tag(3, textFrame(3, "TCON", "Trip-Hop Fusion")) + audio},
        {"comments, a URL and empty frames", comments + audio},
        {"a frame past its tag", pastTheTag + audio},
        {"a frame past its tag, unsynchronised", pastTheUnsynchronisedTag + audio},
        {"ID3v2 over ID3v1", tag(3, textFrame(3, "TIT2", "V2")) + audio + v1("V1", "Artist", "", "", "", 2, 0)},
        {"lame's tag in UTF-16", lameWide},
        {"ffmpeg's version 2.4 tag", ffmpeg({})},
        {"ffmpeg's version 2.3 tag", ffmpeg({"-id3v2_version", "3"})},
        {"TRCK 3/12 over an ID3v1 track", tag(3, textFrame(3, "TRCK", "3/12")) + audio + v1("a", "b", "c", "", "", 5, 1)},
        {"a tag size written as a plain number", plainTagSize + audio, meantTagSize + audio},
        {"version 2.3 frame sizes written sync-safe", safeFrames23 + audio, tag(3, long23Frames(3)) + audio},
        {"frame ids that are none", oddIds + audio},
        {"version 2.2 ids in a 2.3 tag", oldIds + audio},
        {"a 2.3 extended header with a checksum", "ID3" + QByteArray("\x03\x00\x40", 3) + synchsafe(ext23Body.size()) +
                                                      ext23Body + audio},
        {"a 2.4 extended header with a checksum", "ID3" + QByteArray("\x04\x00\x40", 3) + synchsafe(ext24Body.size()) +
                                                      ext24Body + audio},
        {"a frame declaring far more than the file",
         tag(3, textFrame(3, "TIT2", "Title") + "TPE1" + be32(0x7FFFFFFF) + QByteArray(3, 0) + "Huge") + audio},
        {"a frame of size 0 in 2.4", tag(4, frame(4, "TIT2", QByteArray()) + textFrame(4, "TPE1", "After empty")) + audio},
        {"UTF-16 without a byte-order mark, and ended", tag(3, textFrame(3, "TIT2", utf16le("No mark").mid(2), 1) +
                                                             textFrame(3, "TPE1", utf16le("Ended") + QByteArray(2, 0), 1) +
                                                             textFrame(3, "TALB", utf16be("Big \u0416", true), 1)) + audio},
    };
    QStringList paths, meantPaths;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        paths << tmp(QString("t/%1.mp3").arg(i));
        writeFile(paths.last(), cases[i].bytes);
        meantPaths << tmp(QString("t/%1meant.mp3").arg(i));
        writeFile(meantPaths.last(), cases[i].meant.isEmpty() ? cases[i].bytes : cases[i].meant);
    }
    const QList<Fields> expected = reference(meantPaths);
    ASSERT_EQ(expected.size(), paths.size());
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_FALSE(expected[i].isEmpty()) << "the reader found no tag";
        const Fields ours = shown(read(paths[i], cases[i].bytes.size()));
        for (const QString& key : QSet<QString>(ours.keyBegin(), ours.keyEnd()) + QSet<QString>(expected[i].keyBegin(), expected[i].keyEnd()))
            EXPECT_EQ(ours.value(key).toStdString(), expected[i].value(key).toStdString()) << key.toStdString();
    }
}

// The ID3v1 tag the program writes on a copy is read by the reference reader as the song's
// details, 8-bit text too; the ID3v2 tag and sound before it stay as they were, and the song
// read again from the copy shows what it was written from.
TEST_F(TagsBesideAReader, TheTagWrittenOnACopyReadsAsTheSongAndKeepsTheOtherTags)
{
    frmSettings* settings = frmSettings::get();
    settings->chkDisableID3v2->setChecked(false);
    settings->chkWriteID3v1->setChecked(true);
    settings->chkTrackNumID3->setChecked(false);
    const QByteArray v2 = tag(3, textFrame(3, "TIT2", "Tagged title") + textFrame(3, "TPE1", utf16le("Tagged \u00C4rtist"), 1) +
                                     frame(3, "APIC", QByteArray(1, 0) + "image/png" + QByteArray(2, 0) + char(3) +
                                                          QByteArray(1, 0) + QByteArray(2000, char(0x89))) +
                                     comm(3, "eng", "", "Kept comment") + textFrame(3, "TCON", "(13)"));
    const QByteArray audio = mpegFrames(20);
    const struct {
        const char* name;
        QByteArray before; // what the copy holds before its ID3v1 tag
        QByteArray oldV1;
    } cases[] = {
        {"sound alone", audio, QByteArray()},
        {"an ID3v2 tag, an ID3v1 tag to write over", v2 + audio, v1("Old", "Old", "Old", "1900", "Old", 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = playerDir() + "/Music/copy.mp3";
        writeFile(path, c.before + c.oldV1);
        writeFile(tmp("before.mp3"), c.before + c.oldV1);
        // The song's year comes from its own file's tag.
        const QByteArray source = tag(3, textFrame(3, "TYER", "1999")) + audio;
        writeFile(tmp("src/x.mp3"), source);
        song s;
        s.init(5, double(source.size()), "x.mp3", "x.mp3", win(tmp("src")), false, "", "");
        s.analyizeID3();
        s.IDnum("4711");
        s.title("Caf\u00E9 \u20AC Song");
        s.artist("\u00C5ngstr\u00F6m");
        s.album("Album");
        s.genre("Rock");
        s.copyFilename("copy.mp3");
        s.copyPath("E:\\Music\\");
        s.outputDevice(1);
        ASSERT_TRUE(s.updateID3AfterSync());
        const QByteArray written = readFile(path);
        EXPECT_EQ(written.left(c.before.size()), c.before);
        EXPECT_EQ(written.size(), c.before.size() + 128);

        const QList<Fields> v1Read = reference({path}, "v1");
        ASSERT_EQ(v1Read.size(), 1);
        const Fields meant{{"Title", s.title()},   {"Artist", s.artist()}, {"Album", "Album"},
                           {"Year", "1999"},       {"Genre", "Rock"},      {"Comment", "vlqnID:4711"}};
        for (const QString& key : meant.keys())
            EXPECT_EQ(v1Read[0].value(key).toStdString(), meant.value(key).toStdString()) << key.toStdString();
        // The reader finds every frame of the ID3v2 tag as it found it before.
        if (c.before.startsWith("ID3")) {
            const QList<Fields> frames = reference({tmp("before.mp3"), path}, "v2");
            ASSERT_EQ(frames.size(), 2);
            EXPECT_EQ(frames[0].size(), 5);
            EXPECT_EQ(frames[1].keys(), frames[0].keys());
        }

        // Opened again, the copy shows the details it was written from.
        song again;
        again.init(6, double(written.size()), "copy.mp3", "copy.mp3", "E:\\Music", false, "", "");
        again.analyizeID3();
        EXPECT_EQ(again.IDnum(), "4711");
        if (!c.before.startsWith("ID3")) {
            EXPECT_EQ(again.title(), s.title());
            EXPECT_EQ(again.artist(), s.artist());
            EXPECT_EQ(again.genre(), "Rock");
        }
    }
}
