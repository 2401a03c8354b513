// The library's steps over songs whose files are gone, beside a large music folder: each folder is
// listed once for a step, each missing file looked at once and logged once, and every answer is
// the one a look of its own gives.
#include "libtest.h"
#include "support/fileLooks.h"
#include "core/frmConfirm.h"
#include "core/toolBox.h"
#include "library/trashMan.h"
#include "platform/drives.h"
#include <QDir>
#include <QRegularExpression>

namespace {

class MissingLooks : public LibTest {
protected:
    static constexpr int kArtists = 200;
    QString music() const { return tmp("music"); }
    // A music folder of kArtists artist folders, each with an album of two songs.
    void makeMusic()
    {
        for (int i = 0; i < kArtists; ++i) {
            const QString album = music() + "/Artist " + QString::number(i).rightJustified(3, '0') + "/Album";
            writeFile(album + "/Track.mp3", "t");
            writeFile(album + "/Long Track Name.mp3", "long");
        }
    }
    // Songs of every kind a scan meets: in artist folders that are gone, missing from albums that
    // are there, there under another case of their folders and names, there by short names, and
    // offline.
    QList<Song> songsOfEveryKind() const
    {
        const QString m = win(music());
        QList<Song> songs;
        for (int i = 0; i < 150; ++i)
            songs << Song{{"path", m + "\\Gone " + QString::number(i) + "\\Album"}, {"longFilename", "x.mp3"}};
        for (int i = 0; i < 60; ++i) {
            const QString artist = "Artist " + QString::number(i).rightJustified(3, '0');
            songs << Song{{"path", m + "\\" + artist + "\\Album"}, {"longFilename", "Gone " + QString::number(i) + ".mp3"}};
            songs << Song{{"path", m + "\\" + artist.toUpper() + "\\album"}, {"longFilename", "TRACK.MP3"}};
            songs << Song{{"path", m + "\\" + artist + "\\Album"}, {"longFilename", "Long Track Name.mp3"},
                          {"shortFilename", i % 2 ? "LONGTR~1.MP3" : "LONGTR~2.MP3"}};
        }
        songs << Song{{"path", m + "\\ARTIST~1\\Album"}, {"longFilename", "Track.mp3"}};
        songs << Song{{"path", m + "\\Gone offline"}, {"longFilename", "x.mp3"}, {"offline", "true"}};
        return songs;
    }
    // What a look of its own says of each song's file: checkmarked when missing.
    static QList<bool> missingByOwnLooks()
    {
        QList<bool> out;
        for (int n = 1; n <= libraryMan::getSongCount(); ++n)
            out << (!at(n)->offline() && !toolBox::fileReadable(at(n)->fullFilenameWithPath(false)));
        return out;
    }
    static QList<bool> checkmarks()
    {
        QList<bool> out;
        for (int n = 1; n <= libraryMan::getSongCount(); ++n)
            out << at(n)->checked();
        return out;
    }
    static void expectEachFolderListedOnce(const fileLooks& counted)
    {
        ASSERT_GT(counted.listings(), 0);
        for (const auto& [folder, times] : counted.listingsByPath())
            EXPECT_EQ(times, 1) << folder;
    }
    QStringList logLines() const { return log().split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts); }
};

// The scan lists the music folder once, not once for each song in an artist folder that is gone;
// it checkmarks what looks of their own find missing, logs each missing song, and counts the
// errors of folders that are gone after the first few. A file put back between two scans is seen.
TEST_F(MissingLooks, TheScanListsEachFolderOnceAndFindsWhatLooksOfTheirOwnFind)
{
    makeMusic();
    openSongs(songsOfEveryKind());
    const QList<bool> expected = missingByOwnLooks();
    ASSERT_EQ(expected.count(true), 150 + 60 + 30) << "gone folders, gone files, stale short names";
    clearLog();
    {
        fileLooks counted(music());
        libraryMan::checkMissingSongs();
        expectEachFolderListedOnce(counted);
        EXPECT_EQ(counted.listingsByPath().count(music().toStdString()), 1u);
    }
    EXPECT_EQ(checkmarks(), expected);
    const QStringList lines = logLines();
    int songLines = 0, pathErrors = 0;
    for (const QString& l : lines) {
        songLines += l.contains(" does not exist");
        pathErrors += l.contains("Error accessing file [") && !l.contains(" more like this ");
    }
    EXPECT_EQ(songLines, 240) << "each missing song is logged once";
    EXPECT_EQ(pathErrors, 10);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(
        "Error accessing file [...].  76 : Path not found (140 more like this in the same step, not written one by one)"))
        << lines.last().toStdString();

    // Between scans a missing file comes back and a file that was there goes.
    writeFile(music() + "/Artist 005/Album/Gone 5.mp3", "back");
    ASSERT_TRUE(QFile::remove(music() + "/Artist 007/Album/Track.mp3"));
    const QList<bool> now = missingByOwnLooks();
    ASSERT_NE(now, expected);
    expectMsgBox("You already have song(s) checked", vbYes);
    libraryMan::checkMissingSongs();
    EXPECT_EQ(checkmarks(), now);
}

// Play of checkmarked songs whose files are gone: each file is looked at once on each drive there
// is (not on the letters no drive has), its folder listed once, and each missing file's error
// counted after the first few, not logged for every letter tried. A file found on another drive
// plays from the first such drive, from C to Z.
TEST_F(MissingLooks, PlayingCheckedSongsWhoseFilesAreGoneLooksOnceADriveAndLogsOnce)
{
    const QString gone = tmp("gone-play");
    QList<Song> songs;
    for (int i = 0; i < 100; ++i)
        songs << Song{{"path", win(gone + "/Album")}, {"longFilename", QString::number(i) + ".mp3"}, {"checked", "true"}};
    openSongs(songs);
    // Songs 1 and 2 are on the player (E:) at the same path; song 2 also on the CD drive (D:).
    const QString rest = drives::toHost(win(gone + "/Album")).mid(1);
    writeFile(playerDir() + "/" + rest + "/0.mp3", "e");
    writeFile(playerDir() + "/" + rest + "/1.mp3", "e");
    writeFile(cdDir() + "/" + rest + "/1.mp3", "d");
    for (int n = 1; n <= 100; ++n)
        at(n)->setChecked("true");
    clearLog();
    {
        fileLooks counted("gone-play");
        libraryMan::playCheckedSongs();
        expectEachFolderListedOnce(counted);
        EXPECT_LE(counted.looks(), 100) << "a look or two for each folder, not each song's file on every drive";
    }
    EXPECT_EQ(QString::fromUtf8(readFile(home() + "/~tmpPlaylist.m3u")),
              playerDir() + "/" + rest + "/0.mp3\r\n" + cdDir() + "/" + rest + "/1.mp3\r\n");
    EXPECT_EQ(status(), "Playing 2 songs.");
    const QStringList lines = logLines();
    EXPECT_EQ(lines.filter("Error accessing file [").size(), 10 + 1) << "the first few, and the count";
    EXPECT_TRUE(lines.filter("Device unavailable").isEmpty()) << "a letter without a drive is not looked at";
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith("76 : Path not found (90 more like this in the same step, not written one by one)"))
        << lines.last().toStdString();
}

// Force durations over songs whose files are gone from a large folder that is there: the folder
// is listed once, and each song's length is what a look of its own gives (from its size).
TEST_F(MissingLooks, ForcedDurationsListAFolderTheSongsAreMissingFromOnce)
{
    makeMusic();
    QList<Song> songs;
    for (int i = 0; i < 120; ++i)
        songs << Song{{"path", win(music())}, {"longFilename", "Gone " + QString::number(i) + ".mp3"},
                      {"size", QString::number(1000000 + i * 16000)}, {"checked", "true"}};
    openSongs(songs);
    QStringList expected;
    for (int n = 1; n <= libraryMan::getSongCount(); ++n) {
        song copy(*at(n));
        copy.setDuration(false);
        expected << copy.duration();
        at(n)->setChecked("true");
    }
    clearLog();
    expectModal("", [](QWidget* w) {
        qobject_cast<frmConfirm*>(w)->close(); // the usual method
        return 0;
    });
    {
        fileLooks counted(music());
        libraryMan::forceSetDurations();
        expectEachFolderListedOnce(counted);
    }
    QStringList got;
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        got << at(n)->duration();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(logLines().filter("Error in toolbox.getMp3Duration() : 53 File not found").size(), 10 + 1);
}

// Restore All and Empty Trash over songs whose files are gone from a large music folder: each
// folder is listed once for the whole run, not once for each song (a song taken back reads its
// length from its file, the emptying looks for each marked file), and what they leave is what the
// one-by-one runs left: the library in its old order, every file named as not found.
TEST_F(MissingLooks, TheTrashsRunsOverGoneFilesListEachFolderOnce)
{
    makeMusic();
    QList<Song> songs;
    for (int i = 0; i < 120; ++i)
        songs << Song{{"path", win(music()) + "\\Gone " + QString::number(i) + "\\Album"}, {"longFilename", "x.mp3"}, {"duration", ""}};
    for (int i = 0; i < 60; ++i)
        songs << Song{{"duration", ""}, {"path", win(music()) + "\\Artist " + QString::number(i).rightJustified(3, '0') + "\\Album"},
                      {"longFilename", "Gone " + QString::number(i) + ".mp3"}};
    songs << Song{{"path", win(music())}, {"longFilename", "kept.mp3"}};
    openSongs(songs);
    const QString before = order();
    const auto trashAllButTheLast = [this] {
        for (int n = 1; n < libraryMan::getSongCount(); ++n)
            at(n)->setChecked("true");
        expectMsgBox("Delete audio files as well", vbYes);
        libraryMan::trashCheckedSongs();
        ASSERT_EQ(trashMan::getCount(), 180);
        ASSERT_TRUE(trashMan::hasFilesToDelete());
    };
    trashAllButTheLast();
    clearLog();
    {
        fileLooks counted(music());
        trashMan::restoreAll();
        expectEachFolderListedOnce(counted);
    }
    EXPECT_EQ(trashMan::getCount(), 0);
    EXPECT_EQ(order(), before);
    // Each song's length looked for in its file that is gone: the first few errors, then a count.
    EXPECT_EQ(logLines().filter("Error in toolbox.getMp3Duration() : 53 File not found").size(), 10 + 1);

    trashAllButTheLast();
    expectMsgBox("These files were not found:", vbOK);
    {
        fileLooks counted(music());
        trashMan::emptyTrash();
        expectEachFolderListedOnce(counted);
    }
    EXPECT_EQ(trashMan::getCount(), 0);
    EXPECT_EQ(status(), "Trash emptied: 0 files deleted, 180 not found");
    EXPECT_EQ(libraryMan::getSongCount(), 1);
}

// Checkmarked songs whose artist folders are gone, sent to the playlist: the music folder is
// listed once for the send, not once a song, and each entry is offline as a look of its own
// finds its file.
TEST_F(MissingLooks, SendingCheckedSongsListsTheirFolderOnce)
{
    makeMusic();
    QList<Song> songs;
    for (int i = 0; i < 120; ++i)
        songs << Song{{"path", win(music()) + "\\Gone " + QString::number(i) + "\\Album"},
                      {"longFilename", "x" + QString::number(i) + ".mp3"}, {"offline", "false"}, {"checked", "true"}};
    songs << Song{{"path", win(music()) + "\\Artist 007\\Album"}, {"longFilename", "Track.mp3"},
                  {"offline", "false"}, {"checked", "true"}};
    openSongs(songs);
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        at(n)->setChecked("true");
    playlistMan::reset();
    {
        fileLooks counted(music());
        libraryMan::sendSongsToAnotherMode(3, 1);
        expectEachFolderListedOnce(counted);
    }
    ASSERT_EQ(playlistMan::getSongCount(), 121);
    for (int n = 1; n <= playlistMan::getSongCount(); ++n) {
        const songPtr s = playlistMan::getSongReference(n);
        EXPECT_EQ(s->offline(), !toolBox::fileReadable(s->fullFilenameWithPath(false))) << n;
    }
    EXPECT_FALSE(playlistMan::getSongReference(121)->offline());
}

}

// The search for a song by a block of its content over songs whose files are gone lists each
// folder once, not once a song; and a block of zero bytes alone (the sample of a file that cannot
// be read) names no song, even one whose file holds such a block where the search compares.
TEST_F(MissingLooks, ContentSearchListsEachFolderOnceAndAZeroBlockNamesNoSong)
{
    makeMusic();
    writeFile(music() + "/Artist 000/Album/Padded.mp3", QByteArray(12000, '\0'));
    QList<Song> songs = songsOfEveryKind();
    songs << Song{{"path", win(music()) + "\\Artist 000\\Album"}, {"longFilename", "Padded.mp3"}};
    openSongs(songs);
    EXPECT_EQ(libraryMan::findSongIDByContent(QString(2048, QChar(0))), "");
    {
        fileLooks counted(music());
        EXPECT_EQ(libraryMan::findSongIDByContent(QString(2048, QChar('q'))), "");
        expectEachFolderListedOnce(counted);
    }
    // A block that file holds is still found.
    QByteArray marked(12000, '\0');
    marked.replace(100, 2048, QByteArray(2048, 'm'));
    writeFile(music() + "/Artist 000/Album/Padded.mp3", marked);
    EXPECT_EQ(libraryMan::findSongIDByContent(QString(2048, QChar('m'))), at(libraryMan::getSongCount())->IDnum());
}

