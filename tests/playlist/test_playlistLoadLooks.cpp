#include "playlistTest.h"
#include "support/fileLooks.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QDir>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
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
// versions loaded it: the same songs with the same details, the same lines in the log; but a
// missing file of the name of another in another folder is a song of its own, and a file the list
// names again is an entry each time, in its place.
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

// Opening a list of entries whose files are not there (a list carried over from another
// computer): each entry's file is looked at once at most (not at all when its folder is known
// not to be there), and the debug log, which gets the first few of the entries' errors and then
// their count, is opened for the lines together, not once a line.
TEST_F(LoadLooks, EachEntrysFileIsLookedAtOnceAndTheLogIsWrittenInOneGo)
{
    QDir().mkpath(tmp("here"));
    QByteArray list = "#EXTM3U\r\n";
    for (int i = 0; i < 300; ++i) {
        list += "#EXTINF:100,Song " + QByteArray::number(i) + "\r\n";
        // A third in folders that are not there, a third in a folder that is, a third in
        // folders named in another case than the folder that is.
        const QByteArray folder = i % 3 == 0 ? "gone/Album " + QByteArray::number(i % 7)
                                  : i % 3 == 1 ? QByteArray("here")
                                               : QByteArray("HERE");
        list += tmp().toUtf8() + "/" + folder + "/Song " + QByteArray::number(i) + ".mp3\r\n";
    }
    writeFile(tmp("list.m3u"), list);
    QFile::remove(home() + "/debug.log");
    fileLooks looks(tmp());
    playlistMan::loadPlaylistContents(win(tmp("list.m3u")));
    ASSERT_EQ(playlistMan::getSongCount(), 300);
    EXPECT_EQ(log().count("].  76 : Path not found\r\n"), 10);
    EXPECT_EQ(log().count("Error accessing file [...].  76 : Path not found (90 more like this in the same step, not "
                          "written one by one)\r\n"),
              1);
    int entries = 0;
    for (const auto& [path, count] : looks.looksByPath()) {
        if (!QString::fromStdString(path).endsWith(".mp3"))
            continue;
        ++entries;
        EXPECT_LE(count, 1) << path;
    }
    EXPECT_LE(entries, 200); // those in the folder that is there
    for (const auto& [path, count] : looks.opensByPath())
        EXPECT_FALSE(QString::fromStdString(path).endsWith(".mp3")) << path << " opened";
    const auto logOpens = looks.opensByPath().find(QFile::encodeName(home() + "/debug.log").toStdString());
    ASSERT_NE(logOpens, looks.opensByPath().end());
    EXPECT_LE(logOpens->second, 5); // once a second at most, not once a line
}

// A list carried over from another computer names its songs in album folders of artist folders
// that are not here, and files renamed in a folder that is: the album folders are known not to
// be there from their artist's folder, and the names missing from the folder that is there from
// its one listing, with no look at any of them of its own. The songs are the same.
TEST_F(LoadLooks, FoldersInAMissingFolderAndNamesMissingFromAListedOneAreNotLookedAtEach)
{
    QDir().mkpath(tmp("here"));
    for (int i = 0; i < 50; ++i)
        writeFile(tmp("here/Track " + QString::number(i) + ".mp3"), "x");
    QByteArray list = "#EXTM3U\r\n";
    for (int i = 0; i < 300; ++i) {
        list += tmp().toUtf8() + "/gone/Artist/Album " + QByteArray::number(i / 3) + "/Song " + QByteArray::number(i) +
                ".mp3\r\n";
        list += tmp().toUtf8() + "/here/Renamed " + QByteArray::number(i) + ".mp3\r\n";
    }
    writeFile(tmp("list.m3u"), list);
    QFile::remove(home() + "/debug.log");
    fileLooks looks(tmp());
    playlistMan::loadPlaylistContents(win(tmp("list.m3u")));
    ASSERT_EQ(playlistMan::getSongCount(), 600);
    int albums = 0, renamed = 0;
    for (const auto& [path, count] : looks.looksByPath()) {
        const QString p = QString::fromStdString(path);
        albums += p.contains("/gone/Artist/") ? count : 0;
        renamed += p.contains("/here/Renamed") ? count : 0;
    }
    EXPECT_EQ(albums, 0);
    EXPECT_LE(renamed, 2); // before the folder is listed
    for (int n = 1; n <= 600; ++n) {
        const songPtr s = playlistMan::getSongReference(n);
        EXPECT_TRUE(s->offline()) << n;
        EXPECT_EQ(s->title(), n % 2 ? "Song " + QString::number(n / 2) : "Renamed " + QString::number(n / 2 - 1)) << n;
        EXPECT_EQ(s->album(), n % 2 ? "Album " + QString::number(n / 6) : "Here") << n;
    }
    EXPECT_EQ(log().count("].  76 : Path not found\r\n"), 10);
    EXPECT_EQ(log().count("76 : Path not found (290 more like this in the same step"), 1);
}

// The log lines a load gathers go to the log while it runs, each once and in order, and the count
// of the entries' errors past the first few at its end: those of a load that gathers more than
// one write takes, and those of a load that runs longer than a second (the machine stalls once,
// early in it).
TEST_F(LoadLooks, TheLogLinesALongLoadGathersAreWrittenEachOnce)
{
    const struct {
        const char* how;
        int entries;
        bool stall;
    } loads[] = {
        {"over a write of lines", 2000, false},
        {"over a second", 300, true},
    };
    showPlaylist(); // the list grows on screen, and the window answers as it is drawn
    for (const auto& load : loads) {
        SCOPED_TRACE(load.how);
        playlistMan::reset();
        QByteArray list;
        for (int i = 0; i < load.entries; ++i)
            list += tmp().toUtf8() + "/gone/Song " + QByteArray::number(i) + ".mp3\r\n";
        writeFile(tmp("list.m3u"), list);
        QFile::remove(home() + "/debug.log");
        bool stalled = false, writtenMeanwhile = false;
        QTimer stall, look;
        stall.setSingleShot(true);
        QObject::connect(&stall, &QTimer::timeout, [&stalled] {
            QThread::msleep(1100);
            stalled = true;
        });
        QObject::connect(&look, &QTimer::timeout, [&] {
            writtenMeanwhile = writtenMeanwhile || readFile(home() + "/debug.log").contains("\\Song 0.mp3]");
        });
        if (load.stall) {
            stall.start(0);
            look.start(0);
        }
        playlistMan::loadPlaylistContents(win(tmp("list.m3u")));
        look.stop();
        ASSERT_EQ(playlistMan::getSongCount(), load.entries);
        EXPECT_EQ(stalled, load.stall);
        if (load.stall)
            EXPECT_TRUE(writtenMeanwhile); // at the first turn after the second
        QStringList logged;
        for (const QString& line : logLines().split('\n'))
            if (line.contains("76 : Path not found"))
                logged << line;
        ASSERT_EQ(logged.size(), 10 + 1);
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(logged[i], "Error accessing file [<tmp>\\gone\\Song " + QString::number(i) +
                                     ".mp3].  76 : Path not found")
                << i;
        EXPECT_EQ(logged.last(), "Error accessing file [...].  76 : Path not found (" +
                                     QString::number(load.entries - 10) +
                                     " more like this in the same step, not written one by one)");
    }
}

}
// A sort by length of a playlist whose files are gone (each song's length looked for in its
// file) lists their folders once for the sort, not once a song, and orders them as before.
TEST_F(LoadLooks, ASortByLengthListsEachFolderOnce)
{
    for (int i = 0; i < 200; ++i)
        writeFile(tmp("music/other " + QString::number(i) + ".mp3"), "x");
    QByteArray m3u;
    for (int i = 0; i < 600; ++i)
        m3u += tmp("music/gone/song " + QString::number(i) + ".mp3").toUtf8() + "\n";
    writeFile(tmp("gone.m3u"), m3u);
    playlistMan::loadPlaylistContents(win(tmp("gone.m3u")));
    ASSERT_EQ(playlistMan::getSongCount(), 600);
    {
        fileLooks counted(tmp("music"));
        playlistMan::sortByColumn("Time");
        ASSERT_GT(counted.listings(), 0);
        for (const auto& [folder, times] : counted.listingsByPath())
            EXPECT_EQ(times, 1) << folder;
    }
    // Songs of one length keep their numbers' order as text, as the sort has it.
    QVector<int> inOrder;
    for (int n = 1; n <= 600; ++n)
        inOrder << n;
    std::stable_sort(inOrder.begin(), inOrder.end(), [](int a, int b) { return QString::number(a) < QString::number(b); });
    EXPECT_EQ(playlistMan::viewOrder(), inOrder);
}

