#include "playlistTest.h"
#include "mainwindow/frmPlayer.h"
#include "platform/FlexGrid.h"
#include "support/soundServer.h"
#include <functional>

// The bookmark of continuous playback, through the real media backend to a sound server of the
// test's own: the first song played is bookmarked in the file as every later one is.
TEST_F(PlaylistTest, TheFirstSongOfAContinuousPlaybackIsBookmarkedAndSaved)
{
    QString why;
    ASSERT_TRUE(soundServer::useRealPlayer(&why)) << why.toStdString();
    // Stopped during the first song, however slowly the machine turns.
    ASSERT_TRUE(soundServer::writeToneWav(tmp("music/one.wav"), 20.0));
    ASSERT_TRUE(soundServer::writeToneWav(tmp("music/two.wav"), 3.0));
    // A saved list whose bookmark is on its second song.
    const QByteArray file = "#EXTM3U\r\n#EXTINF:,One\r\n#VQ_IDNUM:one\r\n#VQ_BOOKMARK:False\r\n" +
                            tmp("music/one.wav").toUtf8() + "\r\n#EXTINF:,Two\r\n#VQ_IDNUM:two\r\n#VQ_BOOKMARK:True\r\n" +
                            tmp("music/two.wav").toUtf8() + "\r\n";
    struct Start {
        const char* name;
        std::function<void()> press;
    };
    const Start starts[] = {{"the play button", [] { listman::startOrStopPlayback(); }},
                            {"the list's start", [] { playlistMan::startContinuousPlay(); }}};
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        playlistMan::reset();
        writeFile(tmp("two.m3u"), file);
        playlistMan::loadPlaylistContents(win(tmp("two.m3u")));
        ASSERT_EQ(titles(), QStringList({"One", "Two"}));
        showPlaylist();
        frmMain::get()->grid->setRow(0); // no row chosen: from the first song

        start.press();
        ASSERT_TRUE(playlistMan::continuousPlay());
        ASSERT_TRUE(frmPlayer::exists());
        MediaPlayer* wmp = frmPlayer::get()->wmp;
        ASSERT_TRUE(soundServer::waitFor([&] { return wmp->playState() == MediaPlayer::Playing; }, 60000))
            << "state " << wmp->playState();
        EXPECT_EQ(playlistMan::getPlayingSongID(), "one");

        // Stopped during the first song, the file names it.
        listman::startOrStopPlayback();
        EXPECT_FALSE(playlistMan::continuousPlay());
        EXPECT_FALSE(playlistMan::isDirty());
        playlistMan::reset();
        playlistMan::loadPlaylistContents(win(tmp("two.m3u")));
        ASSERT_EQ(playlistMan::getSongCount(), 2);
        EXPECT_TRUE(playlistMan::getSongReference(1)->bookmarked());
        EXPECT_FALSE(playlistMan::getSongReference(2)->bookmarked());
    }
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, 60000));
}
