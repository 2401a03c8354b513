#include "mainWindowTest.h"
#include "core/mainModule.h"
#include "support/soundServer.h"
#include "platform/registry.h"
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <unistd.h>

// The player through the real media backend, to a sound server of the test's own.
namespace {
class RealPlayback : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        QString why;
        ASSERT_TRUE(soundServer::useRealPlayer(&why)) << why.toStdString();
    }

    // Every state the player reported, with the entry it was playing.
    struct Seen {
        int state, entry;
    };
    void watch(MediaPlayer* wmp)
    {
        QObject::connect(wmp, &MediaPlayer::PlayStateChange, wmp,
                         [this, wmp](int state) { seen.append({state, wmp->currentEntry()}); });
    }
    int indexOf(int state, int entry, int from = 0) const
    {
        for (int i = from; i < seen.size(); ++i)
            if (seen[i].state == state && seen[i].entry == entry)
                return i;
        return -1;
    }
    std::string history() const
    {
        std::string out = "states seen (state/entry):";
        for (const Seen& s : seen)
            out += " " + std::to_string(s.state) + "/" + std::to_string(s.entry);
        return out;
    }
    // Generous: a loaded machine decodes slowly, and the sound server takes its time.
    static constexpr int kWait = 60000;
    QVector<Seen> seen;
};
}

TEST_F(RealPlayback, AWavAndAnMp3PlayInOrderAndStopEndsTheSound)
{
    // The first long enough that its sound is seen in the server however slowly it answers.
    ASSERT_TRUE(soundServer::writeToneWav(tmp("one.wav"), 6.0));
    ASSERT_TRUE(soundServer::writeToneWav(tmp("two.wav"), 1.0));
    ASSERT_TRUE(soundServer::makeMp3(tmp("two.wav"), tmp("two.mp3"))) << "lame could not make the MP3";
    const QString playlist = appPath() + "\\~tmpPlaylist.m3u";
    writeFile(home() + "/~tmpPlaylist.m3u", (win(tmp("one.wav")) + "\r\n" + win(tmp("two.mp3")) + "\r\n").toUtf8());

    frmPlayer* p = frmPlayer::get();
    watch(p->wmp);
    bool started = false;
    ASSERT_TRUE(frmPlayer::playURL(playlist, true, [&started] { started = true; }));
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->wmp->URL(), playlist);

    // The WAV plays: its sound flows into the server.
    ASSERT_TRUE(soundServer::waitFor([&] { return indexOf(MediaPlayer::Playing, 0) >= 0; }, kWait)) << history();
    EXPECT_TRUE(started);
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::flowingStreamCount() >= 1; }, kWait))
        << "no sound reached the server";

    // It ends, and then the MP3 starts.
    ASSERT_TRUE(soundServer::waitFor([&] { return indexOf(MediaPlayer::Playing, 1) >= 0; }, kWait)) << history();
    const int ended = indexOf(MediaPlayer::MediaEnded, 0);
    ASSERT_GE(ended, 0) << history();
    EXPECT_LT(ended, indexOf(MediaPlayer::Playing, 1)) << history();
    EXPECT_FALSE(p->wmp->lastEntryFailed());
    EXPECT_TRUE(debugLog().indexOf("frmPlayer.wmp") < 0) << debugLog().toStdString();

    // Held while it plays, then stopped: the stream goes away and nothing plays after it.
    p->wmp->pause();
    ASSERT_TRUE(soundServer::waitFor([&] { return p->wmp->playState() == MediaPlayer::Paused; }, kWait)) << history();
    EXPECT_GE(soundServer::streamCount(), 1);
    frmPlayer::unload();
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, kWait))
        << "the sound goes on after Stop";
    EXPECT_FALSE(QFile::exists(home() + "/~tmpPlaylist.m3u"));
}

TEST_F(RealPlayback, NameThatTunePlaysItsSongUnseenAndClosingTheGameEndsIt)
{
    ASSERT_TRUE(soundServer::writeToneWav(tmp("tone.wav"), 20.0)); // held before its end
    ASSERT_TRUE(soundServer::makeMp3(tmp("tone.wav"), tmp("m/Song 1.mp3")));
    openNumbered(1, win(tmp("m")));
    frmNameTune* g = frmNameTune::get();
    g->activate();
    g->newRound();
    ASSERT_TRUE(frmPlayer::exists());
    MediaPlayer* wmp = frmPlayer::get()->wmp;
    ASSERT_TRUE(soundServer::waitFor([&] { return wmp->playState() == MediaPlayer::Playing; }, kWait))
        << "state " << wmp->playState() << "\n"
        << debugLog().toStdString();
    EXPECT_FALSE(frmPlayer::get()->isVisible());
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::flowingStreamCount() >= 1; }, kWait));
    wmp->pause(); // held, so that only the close can end it
    ASSERT_TRUE(soundServer::waitFor([&] { return wmp->playState() == MediaPlayer::Paused; }, kWait));
    frmNameTune::unload();
    EXPECT_FALSE(frmPlayer::exists());
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, kWait))
        << "the sound goes on after the game closed";
}

TEST_F(RealPlayback, ExitWhileAPlayWaitsForTheSoundSystemEndsWithTheUsualStages)
{
    ASSERT_TRUE(soundServer::writeToneWav(tmp("tone.wav"), 3.0));
    ASSERT_TRUE(soundServer::makeMp3(tmp("tone.wav"), tmp("m/Song 1.mp3")));
    openNumbered(1, win(tmp("m")));
    libraryMan::setDirty(true);
    ASSERT_TRUE(soundServer::answerWhenLet(tmp("check")));
    // File > Exit while the song waits for the sound system's answer.
    expectMsgBox("Are you sure you wish to exit? Warnings:", dialogs::vbOK);
    QTimer::singleShot(300, f, [this] {
        f->menuItem("mnuFileExit")->trigger();
        soundServer::letAnswer(tmp("check"));
    });
    listman::playSong(1);
    ASSERT_TRUE(soundServer::waitFor([this] { return f->endStage() == 4; }, 60000)) << "stage " << f->endStage();
    EXPECT_FALSE(f->tmrEndProgram->isActive());
    EXPECT_TRUE(f->ending());
    // The stages did their work: the settings were saved and the work files went, the music too.
    EXPECT_NE(registry::getSetting("velloquin", "windows", "mainTop", "none"), "none");
    EXPECT_TRUE(debugLog().contains("Deleting temporary work files and media ...")) << debugLog().toStdString();
    EXPECT_FALSE(frmPlayer::exists());
    soundServer::waitFor([] { return !MediaPlayer::backendCheckRunning(); }, 60000);
    soundServer::waitFor([] { return false; }, 1000);
    EXPECT_FALSE(frmPlayer::exists());
    EXPECT_EQ(soundServer::streamCount(), 0) << "the song plays after the exit";
}

TEST_F(RealPlayback, ClosingTheGameWhileItsSongWaitsForTheSoundSystemEndsBoth)
{
    ASSERT_TRUE(soundServer::writeToneWav(tmp("tone.wav"), 3.0));
    ASSERT_TRUE(soundServer::makeMp3(tmp("tone.wav"), tmp("m/Song 1.mp3")));
    openNumbered(1, win(tmp("m")));
    ASSERT_TRUE(soundServer::answerWhenLet(tmp("check")));
    QPointer<frmNameTune> g = frmNameTune::get();
    g->activate();
    QTimer::singleShot(300, f, [this, g] {
        if (g)
            g->close();
        soundServer::letAnswer(tmp("check"));
    });
    g->newRound();
    EXPECT_FALSE(frmNameTune::exists());
    EXPECT_FALSE(frmPlayer::exists());
    soundServer::waitFor([] { return !MediaPlayer::backendCheckRunning(); }, 60000);
    soundServer::waitFor([] { return false; }, 1000);
    EXPECT_TRUE(g.isNull());
    EXPECT_FALSE(frmPlayer::exists());
    EXPECT_EQ(soundServer::streamCount(), 0) << "the game's song plays after the game closed";
}

TEST_F(RealPlayback, ThePlayersOwnStopWhileAPlayWaitsForTheSoundSystemDropsThatPlay)
{
    ASSERT_TRUE(soundServer::writeToneWav(tmp("tone.wav"), 3.0));
    ASSERT_TRUE(soundServer::makeMp3(tmp("tone.wav"), tmp("m/Song 1.mp3")));
    openNumbered(1, win(tmp("m")));
    ASSERT_TRUE(soundServer::answerWhenLet(tmp("check")));
    // The Music Player window is open while the sound system has not answered yet.
    frmPlayer* p = frmPlayer::get();
    p->show();
    QPointer<frmPlayer> window(p);
    QToolButton* stop = p->wmp->findChild<QToolButton*>("stop");
    ASSERT_NE(stop, nullptr);
    watch(p->wmp);

    // The song is played, and while it waits the user presses the player's own Stop.
    QString statusAtStop;
    QTimer::singleShot(300, stop, [&] {
        statusAtStop = f->lbStatus->text();
        stop->click();
        soundServer::letAnswer(tmp("check"));
    });
    listman::playSong(1);
    EXPECT_EQ(statusAtStop, "Waiting for the sound system to answer...");
    soundServer::waitFor([] { return !MediaPlayer::backendCheckRunning(); }, 60000);
    soundServer::waitFor([] { return false; }, 1500);

    // The window stays, stopped; the song never started and nothing of it is said.
    ASSERT_FALSE(window.isNull());
    ASSERT_TRUE(frmPlayer::exists());
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->wmp->playState(), MediaPlayer::Stopped) << history();
    EXPECT_EQ(indexOf(MediaPlayer::Playing, 0), -1) << history();
    EXPECT_EQ(soundServer::streamCount(), 0) << "the stopped play sounds";
    EXPECT_EQ(f->windowTitle(), "Velloquin " + mainModule::progVer());
    EXPECT_EQ(f->lbStatus->text().toStdString(), "") << "the wait's message outlives its play";

    // The next play plays in the same window.
    listman::playSong(1);
    EXPECT_TRUE(soundServer::waitFor([&] { return p->wmp->playState() == MediaPlayer::Playing; }, kWait)) << history();
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::flowingStreamCount() >= 1; }, kWait));
    stop->click();
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, kWait))
        << "the sound goes on after Stop";
}

TEST_F(RealPlayback, ASongWhoseNameIsNotTextPlaysAsItself)
{
    ASSERT_TRUE(soundServer::writeToneWav(tmp("tone.wav"), 20.0)); // stopped before its end
    const QByteArray raw = tmp("t").toUtf8() + "\xe9.wav";
    struct Removed {
        QByteArray path;
        ~Removed() { ::unlink(path.constData()); } // Qt's own removal passes over such a name
    } removed{raw};
    ASSERT_EQ(::rename(tmp("tone.wav").toUtf8().constData(), raw.constData()), 0);
    const QString playlist = appPath() + "\\~tmpPlaylist.m3u";
    writeFile(home() + "/~tmpPlaylist.m3u", (win(tmp("t")) + QChar(0xF0E9) + ".wav\r\n").toUtf8());

    frmPlayer* p = frmPlayer::get();
    watch(p->wmp);
    ASSERT_TRUE(frmPlayer::playURL(playlist, true, [] {}));
    ASSERT_TRUE(soundServer::waitFor([&] { return indexOf(MediaPlayer::Playing, 0) >= 0; }, kWait)) << history();
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::flowingStreamCount() >= 1; }, kWait))
        << "no sound reached the server";
    EXPECT_FALSE(p->wmp->lastEntryFailed());
    frmPlayer::unload();
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, kWait));
}
