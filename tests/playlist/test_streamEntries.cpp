#include "playlistTest.h"
#include "mainwindow/frmPlayer.h"
#include "support/soundServer.h"
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

// A web address in another player's playlist streams from a web server of the test's own through
// the real media backend, to a sound server of the test's own.
TEST_F(PlaylistTest, AStreamLineOfAnotherPlayersPlaylistPlaysInTheBuiltInPlayer)
{
    QString why;
    ASSERT_TRUE(soundServer::useRealPlayer(&why)) << why.toStdString();
    ASSERT_TRUE(soundServer::writeToneWav(tmp("tone.wav"), 1.0));
    ASSERT_TRUE(soundServer::makeMp3(tmp("tone.wav"), tmp("tone.mp3")));
    QFile f(tmp("tone.mp3"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray mp3 = f.readAll();

    QTcpServer web;
    QStringList requests;
    ASSERT_TRUE(web.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&web, &QTcpServer::newConnection, &web, [&] {
        while (QTcpSocket* c = web.nextPendingConnection()) {
            QObject::connect(c, &QTcpSocket::readyRead, c, [&, c] {
                c->setProperty("got", c->property("got").toByteArray() + c->readAll());
                const QByteArray request = c->property("got").toByteArray();
                if (!request.contains("\r\n\r\n") || c->property("answered").toBool())
                    return;
                c->setProperty("answered", true);
                requests << request.left(request.indexOf("\r\n"));
                c->write("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                         QByteArray::number(mp3.size()) + "\r\nConnection: close\r\n\r\n" + mp3);
                c->disconnectFromHost();
            });
        }
    });
    const QString address = "http://127.0.0.1:" + QString::number(web.serverPort()) + "/radio";
    writeFile(tmp("radio.m3u"), "#EXTM3U\n#EXTINF:-1,Radio\n" + address.toUtf8() + "\n");
    playlistMan::loadPlaylistContents(win(tmp("radio.m3u")));
    ASSERT_EQ(playlistMan::getSongCount(), 1);

    playlistMan::playSong(1);
    MediaPlayer* wmp = frmPlayer::get()->wmp;
    EXPECT_EQ(wmp->URL(), address);
    ASSERT_TRUE(soundServer::waitFor([&] { return wmp->playState() == MediaPlayer::Playing; }, 60000))
        << "state " << wmp->playState();
    EXPECT_EQ(requests.value(0), "GET /radio HTTP/1.1");
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::flowingStreamCount() >= 1; }, 60000));
    ASSERT_TRUE(soundServer::waitFor([&] { return wmp->playState() == MediaPlayer::Stopped; }, 60000));
    EXPECT_FALSE(wmp->lastEntryFailed());
}
