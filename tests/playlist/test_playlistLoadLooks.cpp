#include "playlistTest.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QDir>
#include <QRegularExpression>
#include <sys/stat.h>

namespace {

class LoadLooks : public PlaylistTest {
protected:
    // An MP3 file with an ID3v1 tag and a few frames.
    static QByteArray taggedMp3(const QByteArray& title)
    {
        QByteArray frame(417, 0);
        frame[0] = char(0xFF), frame[1] = char(0xFB), frame[2] = char(0x90);
        QByteArray v1 = "TAG" + QByteArray(125, 0);
        v1.replace(3, title.size(), title);
        v1.replace(33, 6, "Artist");
        return frame + frame + frame + v1;
    }
    // The text with the test's own folder (host and Windows forms) written as "<tmp>".
    QString placed(QString text) const
    {
        text.replace(win(tmp()), "<tmp>");
        text.replace(tmp(), "<tmp>");
        text.replace(QDir(tmp()).dirName(), "<dir>"); // a guess from a folder's name
        return text;
    }
    // What the load made of each entry, a line a song.
    QString entries() const
    {
        QStringList out;
        for (int n = 1; n <= playlistMan::getSongCount(); ++n) {
            songPtr s = playlistMan::getSongReference(n);
            out << QStringList{QString::number(n), s->offline() ? "offline" : "online", rt::str(s->fileSize()),
                               s->storedShortFilename(), s->longFilename(), s->folder(), s->title(), s->artist(),
                               s->album(), s->duration(), QString::number(s->getID3TagVersion())}
                       .join(" | ");
        }
        return placed(out.join('\n'));
    }
    // The log without its times.
    QString logLines() const
    {
        static const QRegularExpression time("^\\d\\d:\\d\\d:\\d\\d: ", QRegularExpression::MultilineOption);
        return placed(log()).remove(time).remove('\r').trimmed();
    }
};

// A list of files of every kind a list names (found with and without the case of their names,
// missing from a folder that exists or that does not, folders, a pipe, a drive that is not
// there, relative paths, file addresses, web addresses, entries named twice) loads as earlier
// versions loaded it: the same songs with the same details, the same lines in the log.
TEST_F(LoadLooks, AListOfEveryKindOfEntryReadsAsBefore)
{
    writeFile(tmp("music/Song A.mp3"), taggedMp3("Tagged A"));
    writeFile(tmp("music/Song B.mp3"), taggedMp3("Tagged B"));
    writeFile(tmp("music/plain.mp3"), "not a song at all");
    QDir().mkpath(tmp("music/folder.mp3"));
    ASSERT_EQ(mkfifo(QFile::encodeName(tmp("music/pipe.mp3")).constData(), 0600), 0);
    const QByteArray t = tmp().toUtf8();
    writeFile(tmp("list.m3u"), "#EXTM3U\r\n"
                               "#EXTINF:10,First\r\n" +
                                   t + "/music/Song A.mp3\r\n" + t + "/MUSIC/song b.MP3\r\n" + t +
                                   "/music/missing.mp3\r\n" + t + "/gone/deeper/missing.mp3\r\n" + t +
                                   "/gone/deeper/missing.mp3\r\n" + t + "/gone/other.mp3\r\n" + t +
                                   "/music/folder.mp3\r\n" + t + "/music/pipe.mp3\r\n"
                                   "music/plain.mp3\r\n"
                                   "file://" +
                                   t + "/music/Song%20A.mp3\r\n"
                                       "Q:\\music\\nothere.mp3\r\n"
                                       "http://example.org/stream.mp3\r\n" +
                                   t + "/music/Song A.mp3\r\n");
    QFile::remove(home() + "/debug.log");
    playlistMan::loadPlaylistContents(win(tmp("list.m3u")));
    const QString now = entries() + "\n--\n" + logLines();
    EXPECT_EQ(now, QString::fromUtf8(readFile(QString(VQ_TEST_DATA) + "/playlist_looks.txt")).trimmed());
}

}
