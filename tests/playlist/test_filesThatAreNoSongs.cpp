#include "playlistTest.h"
#include "mainwindow/frmSongDetails.h"
#include "platform/FlexGrid.h"
#include "platform/MediaPlayer.h"
#include "platform/binfile.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Watches a named pipe: should anything open it for reading (and so wait for a writer), a writer
// comes after five seconds and lets it go, and the test fails instead of hanging. A reader that
// looks without waiting is gone long before then.
class PipeWatch {
public:
    explicit PipeWatch(const QString& pipe)
        : m_thread([this, name = QFile::encodeName(pipe)] {
              for (int i = 0; i < 500 && !m_done; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              while (!m_done) {
                  const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) {
                      m_opened = true;
                      ::close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {
    }
    ~PipeWatch() { stop(); }
    // True when something waited on the pipe for a writer.
    bool stop()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_opened;
    }

private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_opened{false};
    std::thread m_thread;
};

class FilesThatAreNoSongs : public PlaylistTest {
protected:
    QString makePipe(const QString& rel)
    {
        const QString pipe = tmp(rel);
        QDir().mkpath(QFileInfo(pipe).path());
        EXPECT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        return pipe;
    }
};

} // namespace

// A pipe named by a playlist line, shown in the Playlist as the list opens: the grid draws its
// row (and with it the length) without opening the pipe, and the list can be saved.
TEST_F(FilesThatAreNoSongs, APipeInAPlaylistIsDrawnWithoutWaitingAndTheListSaves)
{
    const QString pipe = makePipe("music/pipe.mp3");
    writeFile(tmp("music/after.mp3"), "12345");
    writeFile(tmp("pipe.m3u"),
              "#EXTM3U\n#EXTINF:1,Pipe\n" + pipe.toUtf8() + "\n" + tmp("music/after.mp3").toUtf8() + "\n");
    frmMain* f = frmMain::get();
    showPlaylist();
    f->show();
    QApplication::processEvents();

    PipeWatch watch(pipe);
    expectOpenFile("Open Playlist", win(tmp("pipe.m3u")));
    f->menuItem("mnuPlaylistOpen")->trigger();
    f->grid->repaint(); // the rows as the user sees them
    QApplication::processEvents();
    ASSERT_EQ(playlistMan::getSongCount(), 2);
    const QString row = f->grid->textMatrix(1, 3) + "|" + f->grid->textMatrix(1, 5);
    playlistMan::savePlaylist();
    EXPECT_FALSE(watch.stop()) << "the pipe was opened and waited on";

    // The length is the estimate from the size, as for any file that cannot be read.
    EXPECT_EQ(row.toStdString(), "Pipe|5:12");
    EXPECT_FALSE(playlistMan::isDirty());
    EXPECT_TRUE(readFile(tmp("pipe.m3u")).contains("\n" + pipe.toUtf8() + "\n")); // its own line ends
    EXPECT_TRUE(log().contains("Error in toolbox.getMp3Duration() : 75 Path/File access error")) << log().toStdString();
}

// Every other reader of a song file refuses a pipe, socket or device the same way: the length,
// the tags, the Time sort, the HTML export, the details window and the player's own check.
TEST_F(FilesThatAreNoSongs, EveryReaderOfASongFileRefusesAPipeWithoutWaiting)
{
    const QString pipe = makePipe("m/pipe.mp3");
    const QString wavPipe = makePipe("m/pipe.wav");
    struct Case {
        const char* reader;
        QString file; // the pipe the song names
        std::function<void()> read;
        std::function<void()> check;
    };
    auto addSong = [](const QString& hostFile) {
        song s = makeSong("Piped", "idpipe", win(QFileInfo(hostFile).path()), QFileInfo(hostFile).fileName(), 320000);
        playlistMan::addSong(s, "false", true);
        return playlistMan::getSongReference(1);
    };
    MediaPlayer player;
    QStringList playerErrors;
    QObject::connect(&player, &MediaPlayer::Error, [&](const QString& e) { playerErrors << e; });
    const QList<Case> cases{
        {"an MP3 length", pipe, [&] { addSong(pipe)->setDuration(false); },
         [] { EXPECT_EQ(playlistMan::getSongReference(1)->duration().toStdString(), ":20"); }},
        {"another format's length", wavPipe, [&] { addSong(wavPipe)->setDuration(false); },
         [] { EXPECT_EQ(playlistMan::getSongReference(1)->duration().toStdString(), ":20"); }},
        {"the tags", pipe, [&] { addSong(pipe)->analyizeID3(); },
         [] { EXPECT_EQ(playlistMan::getSongReference(1)->getID3TagVersion(), 0); }},
        {"the Time sort", pipe,
         [&] {
             addSong(pipe);
             song other = makeSong("Other", "idother");
             playlistMan::addSong(other, "false", true);
             playlistMan::sortByColumn("Time");
         },
         [] { EXPECT_EQ(playlistMan::getSongCount(), 2); }},
        {"the HTML export", pipe,
         [&] {
             addSong(pipe);
             expectMsgBox("would you like to view it now?", dialogs::vbNo);
             playlistMan::exportHTML(win(tmp("out.html")), {"Title", "Length"});
         },
         [&] { EXPECT_TRUE(readFile(tmp("out.html")).contains(":20")); }},
        {"the details window", pipe,
         [&] {
             addSong(pipe);
             playlistMan::showSongDetails(1);
         },
         [] {
             EXPECT_EQ(frmSongDetails::get()->lblDuration->text().toStdString(), ":20");
             frmSongDetails::unload(false);
         }},
        {"the player's own check", pipe, [&] { player.setURL(win(pipe)); },
         [&] {
             EXPECT_EQ(player.playState(), MediaPlayer::Stopped);
             EXPECT_EQ(playerErrors, QStringList{"file not found [" + win(pipe) + "]"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        playlistMan::reset();
        PipeWatch watch(c.file);
        c.read();
        EXPECT_FALSE(watch.stop()) << "the pipe was opened and waited on";
        c.check();
    }
    playlistMan::reset();
}

// A huge download of zeros named .mp3, shown in the Playlist: drawing its row does not walk its
// gigabytes looking for a frame. Its length is unknown, so the row shows the estimate from the
// size, as for any file that cannot be read.
TEST_F(FilesThatAreNoSongs, AHugeFileWithoutFramesIsDrawnWithoutWalkingItsBytes)
{
    constexpr qint64 kSize = qint64(3) << 30;
    QDir().mkpath(tmp("m"));
    QFile zeros(tmp("m/zeros.mp3"));
    ASSERT_TRUE(zeros.open(QIODevice::WriteOnly));
    ASSERT_TRUE(zeros.resize(kSize)); // sparse: no disk taken
    zeros.close();
    frmMain* f = frmMain::get();
    const quint64 before = binfile::bytesReadFromFiles();
    song s = makeSong("Zeros", "idzeros", win(tmp("m")), "zeros.mp3", double(kSize));
    playlistMan::addSong(s, "false", true);
    showPlaylist();
    f->show();
    f->grid->repaint();
    QApplication::processEvents();
    const quint64 read = binfile::bytesReadFromFiles() - before;

    EXPECT_EQ(f->grid->textMatrix(1, 3).toStdString(), "Zeros");
    EXPECT_EQ(f->grid->textMatrix(1, 5).toStdString(), "3355:26"); // 8 x size / 128 kbit/s
    // A few megabytes looked at for a frame, not the file's 3 GB.
    EXPECT_LT(read, quint64(64) << 20) << read << " bytes read";
}
