#include "playlistTest.h"
#include "mainwindow/frmPlayer.h"
#include "support/soundServer.h"
#include "support/feedServer.h"
#include <QFile>

// A web address in another player's playlist streams from a web server of the test's own through
// the real media backend, to a sound server of the test's own.
TEST_F(PlaylistTest, AStreamLineOfAnotherPlayersPlaylistPlaysInTheBuiltInPlayer)
{
    QString why;
    ASSERT_TRUE(soundServer::useRealPlayer(&why)) << why.toStdString();
    // Long enough that its sound is seen in the server however slowly the server lists it.
    ASSERT_TRUE(soundServer::writeToneWav(tmp("tone.wav"), 6.0));
    ASSERT_TRUE(soundServer::makeMp3(tmp("tone.wav"), tmp("tone.mp3")));
    QFile f(tmp("tone.mp3"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray mp3 = f.readAll();

    FeedServer web;
    ASSERT_TRUE(web.listening());
    web.reply = FeedServer::withLength(mp3, "audio/mpeg");
    const QString address = web.address("/radio");
    writeFile(tmp("radio.m3u"), "#EXTM3U\n#EXTINF:-1,Radio\n" + address.toUtf8() + "\n");
    playlistMan::loadPlaylistContents(win(tmp("radio.m3u")));
    ASSERT_EQ(playlistMan::getSongCount(), 1);

    playlistMan::playSong(1);
    MediaPlayer* wmp = frmPlayer::get()->wmp;
    EXPECT_EQ(wmp->URL(), address);
    ASSERT_TRUE(soundServer::waitFor([&] { return wmp->playState() == MediaPlayer::Playing; }, 60000))
        << "state " << wmp->playState();
    ASSERT_FALSE(web.requests.isEmpty());
    EXPECT_TRUE(web.requests.first().startsWith("GET /radio HTTP/1.1\r\n"));
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::flowingStreamCount() >= 1; }, 60000));
    ASSERT_TRUE(soundServer::waitFor([&] { return wmp->playState() == MediaPlayer::Stopped; }, 60000));
    EXPECT_FALSE(wmp->lastEntryFailed());
}
