#include "podcastTest.h"
#include "core/mainModule.h"
#include "mainwindow/frmPlayer.h"
#include "support/soundServer.h"
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>

// Podcast items stream from a web server of the test's own through the real media backend, to a
// sound server of the test's own.
namespace {
class RealItemPlayback : public PodcastTest {
protected:
    void SetUp() override
    {
        PodcastTest::SetUp();
        QString why;
        ASSERT_TRUE(soundServer::useRealPlayer(&why)) << why.toStdString();
        ASSERT_TRUE(m_web.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_web, &QTcpServer::newConnection, &m_web, [this] {
            while (QTcpSocket* c = m_web.nextPendingConnection()) {
                QObject::connect(c, &QTcpSocket::readyRead, c, [this, c] {
                    c->setProperty("got", c->property("got").toByteArray() + c->readAll());
                    const QByteArray request = c->property("got").toByteArray();
                    if (!request.contains("\r\n\r\n") || c->property("answered").toBool())
                        return;
                    c->setProperty("answered", true);
                    requests << request.left(request.indexOf("\r\n"));
                    // An error page served as an episode, with status 200.
                    static const QByteArray page = "<!DOCTYPE html>\n<html><body>Please sign in.</body></html>\n";
                    if (request.startsWith("GET /html.mp3 "))
                        c->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                 QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
                    else
                        c->write("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                                 QByteArray::number(mp3.size()) + "\r\nConnection: close\r\n\r\n" + mp3);
                    c->disconnectFromHost();
                });
            }
        });
    }
    QString address(const QString& path) const
    {
        return "http://127.0.0.1:" + QString::number(m_web.serverPort()) + path;
    }

    // The MP3 the server sends: a tone of the given length.
    bool makeShow(double seconds)
    {
        QFile f(tmp("show.mp3"));
        if (!soundServer::writeToneWav(tmp("show.wav"), seconds) || !soundServer::makeMp3(tmp("show.wav"), f.fileName()) ||
            !f.open(QIODevice::ReadOnly))
            return false;
        mp3 = f.readAll();
        return true;
    }

    QByteArray mp3;
    QStringList requests;

private:
    QTcpServer m_web;
};
}

TEST_F(RealItemPlayback, AnItemStreamsInThePlayerAndIsMarkedSeenOnceItPlays)
{
    // Long enough that its sound is seen in the server however slowly the server lists it.
    ASSERT_TRUE(makeShow(6.0));

    // An address where nothing answers, and a web page served as an episode: logged, nothing
    // claims it plays, and the status line says it could not be played.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString gone = "http://127.0.0.1:" + QString::number(closed.serverPort()) + "/gone.mp3";
    closed.close();
    parse(itemLines("Show", address("/show.mp3")) + itemLines("Gone", gone) + itemLines("Page", address("/html.mp3")));
    clsRssFile* show = rssMan::fileAt(1);
    ASSERT_TRUE(show && show->isNew());
    MediaPlayer* wmp = frmPlayer::get()->wmp;
    for (int n : {2, 3}) {
        clsRssFile* lost = rssMan::fileAt(n);
        SCOPED_TRACE(lost->title().toStdString());
        ASSERT_TRUE(lost->isNew());
        frmMain::get()->lbStatus->setText("Done updating RSS feeds");
        rssMan::playFile(n);
        ASSERT_TRUE(soundServer::waitFor([&] { return wmp->playState() == MediaPlayer::Stopped; }, 60000))
            << "state " << wmp->playState();
        EXPECT_TRUE(debugLog().contains("Error in frmPlayer.wmp() : ")) << debugLog().toStdString();
        EXPECT_TRUE(debugLog().contains("[" + lost->url() + "]")) << debugLog().toStdString();
        EXPECT_TRUE(lost->isNew());
        EXPECT_EQ(status(), lost->title() + " could not be played: see the log") << debugLog().toStdString();
    }

    // The real one: status, caption and NEW mark change once the sound starts, not before.
    rssMan::playFile(1);
    EXPECT_TRUE(frmPlayer::get()->isVisible());
    EXPECT_EQ(wmp->URL(), address("/show.mp3"));
    EXPECT_TRUE(show->isNew());
    EXPECT_NE(status(), "Now Playing --Show");
    ASSERT_TRUE(soundServer::waitFor([&] { return wmp->playState() == MediaPlayer::Playing; }, 60000))
        << "state " << wmp->playState() << "\n"
        << debugLog().toStdString();
    EXPECT_EQ(requests.value(requests.size() - 1), "GET /show.mp3 HTTP/1.1");
    EXPECT_EQ(status(), "Now Playing --Show");
    EXPECT_EQ(frmMain::get()->windowTitle(), "Playing: Show");
    EXPECT_FALSE(show->isNew());
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::flowingStreamCount() >= 1; }, 60000));

    // To its end: the player stops and the caption comes back.
    ASSERT_TRUE(soundServer::waitFor([&] { return wmp->playState() == MediaPlayer::Stopped; }, 60000));
    EXPECT_FALSE(wmp->lastEntryFailed());
    EXPECT_EQ(frmMain::get()->windowTitle(), "Velloquin " + mainModule::progVer());
}

TEST_F(RealItemPlayback, AStopRightAfterTheStartIsFinal)
{
    ASSERT_TRUE(makeShow(3.0));
    parse(itemLines("Show", address("/show.mp3")));
    clsRssFile* show = rssMan::fileAt(1);
    ASSERT_TRUE(show && show->isNew());
    const QString caption = "Velloquin " + mainModule::progVer();

    // Stopped the moment it was started: by the player's Stop, or by closing the player window.
    for (const char* how : {"stop", "close"}) {
        SCOPED_TRACE(how);
        rssMan::playFile(1);
        MediaPlayer* wmp = frmPlayer::get()->wmp;
        if (QByteArray(how) == "stop")
            wmp->findChild<QToolButton*>("stop")->click();
        else
            frmPlayer::get()->close();
        frmMain::get()->lbStatus->setText("");
        // Whatever the backend still had on its way: nothing of the stopped item shows.
        soundServer::waitFor([] { return false; }, 3000);
        EXPECT_EQ(frmMain::get()->windowTitle(), caption);
        EXPECT_NE(status(), "Now Playing --Show");
        EXPECT_TRUE(show->isNew());
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, 60000))
            << "the sound goes on after the stop";
        frmPlayer::unload();
    }
}

TEST_F(RealItemPlayback, PlayPressedAgainDuringTheNowPlayingFadeStopsForGood)
{
    frmSettings::get()->chkNoDissolve->setChecked(false);
    mainModule::setFadeHook({}); // the status line fades on the real clock
    ASSERT_TRUE(makeShow(20.0)); // stopped long before its end, however slowly the machine turns
    parse(itemLines("Show", address("/show.mp3")));
    clsRssFile* show = rssMan::fileAt(1);
    ASSERT_TRUE(show);
    const QString caption = "Velloquin " + mainModule::progVer();
    // The play button with nothing checkmarked plays the list; pressed again, it stops.
    for (const soundServer::SecondPress& p : soundServer::secondPresses()) {
        SCOPED_TRACE(p.name());
        show->isNew(true);
        QString statusAtStop;
        bool newAtStop = false;
        rssMan::playCheckedFiles();
        ASSERT_TRUE(soundServer::pressAgain(p, [&] {
            rssMan::playCheckedFiles();
            statusAtStop = status();
            newAtStop = show->isNew();
        }));
        EXPECT_FALSE(rssMan::continuousPlay());
        EXPECT_FALSE(frmPlayer::exists());
        // Whatever was still on its way: nothing of the stopped item is written after the stop.
        soundServer::waitFor([] { return false; }, 2000);
        EXPECT_EQ(frmMain::get()->windowTitle().toStdString(), caption.toStdString());
        EXPECT_EQ(status().toStdString(), statusAtStop.toStdString());
        EXPECT_EQ(show->isNew(), newAtStop);
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, 60000))
            << "the sound goes on after the stop";
    }
}

// Played while the sound server is gone, an item says so as every other play does (not "could not
// be played"), keeps its NEW mark, and plays once the server is back.
namespace {
class ItemWithoutSound : public RealItemPlayback {
protected:
    void TearDown() override
    {
        frmPlayer::unload();
        soundServer::startAgain(m_output);
        RealItemPlayback::TearDown();
    }
    QString m_output = "vqtest";
};
}

TEST_F(ItemWithoutSound, PlayedWhileTheServerIsGoneItSaysSoAndPlaysOnceItIsBack)
{
    ASSERT_TRUE(makeShow(20.0)); // still playing when its sound is looked for
    parse(itemLines("Show", address("/show.mp3")));
    clsRssFile* show = rssMan::fileAt(1);
    ASSERT_TRUE(show && show->isNew());
    const QStringList outputs = soundServer::outputNames();
    ASSERT_EQ(outputs.size(), 1);
    m_output = outputs[0];
    ASSERT_TRUE(soundServer::kill());

    frmMain::get()->lbStatus->clear();
    rssMan::playFile(1);
    EXPECT_TRUE(soundServer::waitFor(
        [] { return status() == frmPlayer::silenceMessage(MediaPlayer::Silence::NoOutput); }, 60000))
        << "status \"" << status().toStdString() << "\"\n"
        << debugLog().toStdString();
    EXPECT_TRUE(show->isNew());
    EXPECT_NE(frmMain::get()->windowTitle(), "Playing: Show");

    // (The program met no server at its first play: its list of outputs may stay empty.)
    ASSERT_TRUE(soundServer::startAgain(m_output));
    rssMan::playFile(1);
    EXPECT_TRUE(soundServer::waitFor([] { return status() == "Now Playing --Show"; }, 60000))
        << "status \"" << status().toStdString() << "\"\n"
        << debugLog().toStdString();
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::flowingStreamCount() >= 1; }, 60000));
    EXPECT_FALSE(show->isNew());
}
