#include "libtest.h"
#include "core/mainModule.h"
#include "mainwindow/frmPlayer.h"
#include "support/soundServer.h"
#include "platform/MediaPlayer.h"
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <functional>
#include <optional>

// Continuous playback of the Library through the real media backend, to a sound server of the
// test's own: songs that cannot be played are logged and passed over, and the program goes on.
namespace {
class RealContinuousPlayback : public LibTest {
protected:
    void SetUp() override
    {
        LibTest::SetUp();
        QString why;
        ASSERT_TRUE(soundServer::useRealPlayer(&why)) << why.toStdString();
    }
    // A library of one three-second song, "Song 1", selected in the grid.
    frmMain* openOneSong()
    {
        EXPECT_TRUE(soundServer::writeToneWav(tmp("music/one.wav"), 3.0));
        openSongs({Song{{"title", "Song 1"}, {"artist", "A"}, {"album", "B"}, {"path", win(tmp("music"))},
                        {"longFilename", "one.wav"}}});
        frmMain* m = frmMain::get();
        m->grid->setRow(0);
        return m;
    }
    // A library of `count` tones lasting `seconds` each, "Song 1" to "Song <count>" (s1.wav, ...);
    // false when a tone could not be written.
    bool openTones(int count, double seconds)
    {
        QList<Song> songs;
        for (int i = 1; i <= count; ++i) {
            const QString name = QString("s%1.wav").arg(i);
            if (!soundServer::writeToneWav(tmp("music/" + name), seconds))
                return false;
            songs.push_back(
                Song{{"title", "Song " + QString::number(i)}, {"path", win(tmp("music"))}, {"longFilename", name}});
        }
        openSongs(songs);
        return true;
    }
};
}

TEST_F(RealContinuousPlayback, ADamagedAndAMissingFileAreLoggedAndSkipped)
{
    // Random bytes named .mp3, a file that is not there, and a real song.
    QByteArray junk(40000, '\0');
    QRandomGenerator rng(20240611);
    for (char& c : junk)
        c = static_cast<char>(rng.bounded(256));
    writeFile(tmp("music/damaged.mp3"), junk);
    ASSERT_TRUE(soundServer::writeToneWav(tmp("music/good.wav"), 1.0));
    openSongs({Song{{"path", win(tmp("music"))}, {"longFilename", "damaged.mp3"}},
               Song{{"path", win(tmp("music"))}, {"longFilename", "missing.mp3"}},
               Song{{"path", win(tmp("music"))}, {"longFilename", "good.wav"}}});
    frmMain* m = frmMain::get();
    m->grid->setRow(0);

    listman::startOrStopPlayback(); // nothing checkmarked: continuous playback from the first song
    ASSERT_TRUE(libraryMan::isPlaying());
    ASSERT_TRUE(m->tmrPlayback->isActive());
    ASSERT_TRUE(frmPlayer::exists());
    MediaPlayer* wmp = frmPlayer::get()->wmp;

    // The playback watch runs on its own timer: the damaged song fails, the missing one is passed
    // over, and the real song plays.
    const bool reached = soundServer::waitFor(
        [&] { return libraryMan::getPlayingSongID() == "id3" && wmp->playState() == MediaPlayer::Playing; },
        60000);
    ASSERT_TRUE(reached) << "playing " << libraryMan::getPlayingSongID().toStdString() << ", state "
                         << wmp->playState() << "\n"
                         << log().toStdString();
    const QString logged = log();
    const QStringList failed = logged.split("\r\n").filter("Error in frmPlayer.wmp() : ");
    ASSERT_EQ(failed.size(), 1) << logged.toStdString();
    EXPECT_TRUE(failed[0].endsWith("[" + win(tmp("music")) + "\\damaged.mp3]")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("skipped, the file cannot be found [" + win(tmp("music")) + "\\missing.mp3]"))
        << logged.toStdString();
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::flowingStreamCount() >= 1; }, 60000));

    // The play button stops it: no player, no watch, no sound.
    listman::startOrStopPlayback();
    EXPECT_FALSE(libraryMan::isPlaying());
    EXPECT_FALSE(m->tmrPlayback->isActive());
    EXPECT_FALSE(frmPlayer::exists());
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, 60000));
}

TEST_F(RealContinuousPlayback, PlayPressedAgainRightAfterTheStartStopsForGood)
{
    frmMain* m = openOneSong();
    const QString caption = "Velloquin " + mainModule::progVer();
    // Pressed again at once, a moment after the press, and a moment after the sound started.
    for (int after : {0, 300, -1, -300}) {
        SCOPED_TRACE(after);
        listman::startOrStopPlayback();
        ASSERT_TRUE(frmPlayer::exists());
        if (after < 0)
            ASSERT_TRUE(soundServer::waitFor(
                [] { return frmPlayer::get()->wmp->playState() == MediaPlayer::Playing; }, 60000));
        soundServer::waitFor([] { return false; }, std::abs(after) - (after < 0));
        listman::startOrStopPlayback();
        EXPECT_FALSE(libraryMan::isPlaying());
        EXPECT_FALSE(frmPlayer::exists());
        m->lbStatus->setText("");
        // Whatever the backend still had on its way: nothing of the stopped song shows.
        soundServer::waitFor([] { return false; }, 3000);
        EXPECT_EQ(m->windowTitle(), caption);
        EXPECT_FALSE(m->lbStatus->text().startsWith("Now Playing")) << m->lbStatus->text().toStdString();
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, 60000))
            << "the sound goes on after the stop";
    }
}

TEST_F(RealContinuousPlayback, PlayPressedAgainDuringTheNowPlayingFadeStopsForGood)
{
    mainModule::setFadeHook({}); // the status line fades on the real clock
    frmMain* m = openOneSong();
    const QString caption = "Velloquin " + mainModule::progVer();
    // Pressed again before anything was said, or while "Now Playing" fades in.
    for (const soundServer::SecondPress& p : soundServer::secondPresses()) {
        SCOPED_TRACE(p.name());
        QString statusAtStop;
        listman::startOrStopPlayback();
        ASSERT_TRUE(soundServer::pressAgain(p, [&] {
            listman::startOrStopPlayback();
            statusAtStop = m->lbStatus->text();
        }));
        EXPECT_FALSE(libraryMan::isPlaying());
        EXPECT_FALSE(frmPlayer::exists());
        // Whatever was still on its way: nothing of the stopped song is written after the stop.
        soundServer::waitFor([] { return false; }, 2000);
        EXPECT_EQ(m->windowTitle().toStdString(), caption.toStdString());
        EXPECT_EQ(m->lbStatus->text().toStdString(), statusAtStop.toStdString());
        EXPECT_FALSE(m->tmrPlayback->isActive());
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, 60000))
            << "the sound goes on after the stop";
    }
}

TEST_F(RealContinuousPlayback, PlayPressedAgainWhileThePlayerWaitsForTheSoundSystemDropsThatPlay)
{
    frmMain* m = openOneSong();
    ASSERT_TRUE(soundServer::answerWhenLet(tmp("check")));
    // The second press comes while the first still waits for the sound system's answer.
    QString statusAtSecondPress;
    QTimer::singleShot(300, [&] {
        statusAtSecondPress = m->lbStatus->text();
        listman::startOrStopPlayback();
        soundServer::letAnswer(tmp("check"));
    });
    listman::startOrStopPlayback();
    EXPECT_EQ(statusAtSecondPress, "Waiting for the sound system to answer...");
    EXPECT_FALSE(libraryMan::isPlaying());
    EXPECT_FALSE(m->tmrPlayback->isActive());
    soundServer::waitFor([] { return !MediaPlayer::backendCheckRunning(); }, 60000);
    soundServer::waitFor([] { return false; }, 1000);
    EXPECT_FALSE(frmPlayer::exists());
    EXPECT_EQ(m->windowTitle(), "Velloquin " + mainModule::progVer());
    EXPECT_EQ(soundServer::streamCount(), 0) << "the dropped play sounds";
    EXPECT_EQ(m->lbStatus->text().toStdString(), "") << "the wait's message outlives its play";

    // The program goes on as before: the next press plays, the one after it stops.
    listman::startOrStopPlayback();
    ASSERT_TRUE(soundServer::waitFor(
        [] { return frmPlayer::exists() && frmPlayer::get()->wmp->playState() == MediaPlayer::Playing; }, 60000));
    listman::startOrStopPlayback();
    EXPECT_FALSE(frmPlayer::exists());
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, 60000));
}

// The desktop's sound outputs change between plays (headphones unplugged, every output gone, the
// sound server started again with another default): each Play sounds on the output the desktop
// has then, and with no output at all continuous playback stops at its first song and says why.
namespace {
class SoundOutputs : public RealContinuousPlayback {
protected:
    void TearDown() override
    {
        frmPlayer::unload();
        // The next test of this program finds the server as it was started.
        soundServer::replaceOutputs("vqtest");
        RealContinuousPlayback::TearDown();
    }
    // Play in the Music Player window, which stays open between plays, until sound reaches the
    // server; then `meanwhile` while it sounds, and Stop.
    void playsAndSounds(const char* when, const std::function<void()>& meanwhile = {})
    {
        SCOPED_TRACE(when);
        const int errorsBefore = errorLines();
        MediaPlayer* wmp = frmPlayer::get()->wmp;
        wmp->play();
        EXPECT_TRUE(soundServer::waitFor([&] { return wmp->playState() == MediaPlayer::Playing; }, 60000))
            << "state " << wmp->playState() << ", the desktop's default output " << soundServer::desktopDefaultOutput().toStdString() << "\n"
            << log().toStdString();
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::flowingStreamCount() >= 1; }, 60000))
            << "no sound reached the output " << soundServer::outputNames().join(",").toStdString();
        EXPECT_EQ(errorLines(), errorsBefore) << log().toStdString();
        if (meanwhile)
            meanwhile();
        wmp->stop();
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, 60000));
    }
    int errorLines() { return static_cast<int>(log().split("\r\n").filter("Error in frmPlayer.wmp() : ").size()); }
};
}

TEST_F(SoundOutputs, EachPlaySoundsOnTheOutputTheDesktopHasThen)
{
    // Each play is stopped long before its song ends, however slowly the server lists its sound.
    ASSERT_TRUE(openTones(12, 20.0));
    frmMain* m = frmMain::get();
    const auto openPlayer = [&] {
        ASSERT_TRUE(frmPlayer::playURL(win(tmp("music/s1.wav")), true));
        frmPlayer::get()->wmp->stop();
    };

    openPlayer();
    playsAndSounds("on the output of the start");
    ASSERT_TRUE(soundServer::replaceOutputs("headphones")) << "the outputs could not be changed";
    ASSERT_TRUE(soundServer::desktopSeesDefaultOutput("headphones"));
    playsAndSounds("after the only output went and another took its place");
    frmPlayer::unload();

    // No output at all: the first song cannot sound, and continuous playback ends there, saying why.
    ASSERT_TRUE(soundServer::replaceOutputs(""));
    ASSERT_TRUE(soundServer::desktopSeesDefaultOutput(""));
    m->grid->setRow(0);
    const int errorsBefore = errorLines();
    listman::startOrStopPlayback();
    EXPECT_TRUE(soundServer::waitFor([] { return !libraryMan::isPlaying(); }, 60000)) << log().toStdString();
    EXPECT_FALSE(m->tmrPlayback->isActive());
    EXPECT_TRUE(m->lbStatus->text().startsWith("No sound output is available: ")) << m->lbStatus->text().toStdString();
    EXPECT_LE(errorLines() - errorsBefore, 1) << "the list was run through: " << log().toStdString();

    // An output again, and later the sound server started again with another: the player that
    // stays open plays on each.
    ASSERT_TRUE(soundServer::replaceOutputs("speakers"));
    ASSERT_TRUE(soundServer::desktopSeesDefaultOutput("speakers"));
    openPlayer();
    playsAndSounds("after an output came back", [] {
        ASSERT_TRUE(soundServer::restartWithOutput("usb")) << "the sound server could not be started again";
    });
    ASSERT_TRUE(soundServer::desktopSeesDefaultOutput("usb"));
    playsAndSounds("after the sound server was started again with another output");
}

// The media check says "no output" only when the sound server says so (it is not there, or it
// has no output), never because it answered late: a server that stands still past the wait of
// its own client library is asked again, and once it answers the built-in player can play. A
// "no output" said of outputs that changed while the check ran is asked again too.
namespace {
class SoundCheck : public RealContinuousPlayback {
protected:
    void TearDown() override
    {
        soundServer::resume();
        soundServer::startAgain("vqtest");
        if (soundServer::outputNames() != QStringList{"vqtest"})
            soundServer::replaceOutputs("vqtest");
        MediaPlayer::forgetBackendCheck();
        RealContinuousPlayback::TearDown();
    }
    // The check made afresh, its answer waited for (at most `ms`).
    static std::optional<std::pair<bool, QString>> checkAfresh(int ms)
    {
        MediaPlayer::forgetBackendCheck();
        auto answer = std::make_shared<std::optional<std::pair<bool, QString>>>();
        MediaPlayer::checkBackend([answer](bool canPlay, const QString& why) { *answer = std::pair(canPlay, why); });
        soundServer::waitFor([answer] { return answer->has_value(); }, ms);
        return *answer;
    }
};
}

TEST_F(SoundCheck, NoOutputIsWhatTheServerAnswersHoweverLongItTakes)
{
    // No output on the server.
    ASSERT_TRUE(soundServer::replaceOutputs(""));
    auto answer = checkAfresh(120000);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->first);
    EXPECT_EQ(answer->second.toStdString(), "no audio output device was found");
    ASSERT_TRUE(soundServer::replaceOutputs("vqtest"));

    // No server at all.
    ASSERT_TRUE(soundServer::kill());
    answer = checkAfresh(120000);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->first);
    EXPECT_TRUE(answer->second.startsWith("no sound server answers (")) << answer->second.toStdString();
    ASSERT_TRUE(soundServer::startAgain("vqtest"));

    // A server that stands still for longer than its client library waits (30 s): no answer
    // meanwhile, and sound once it goes on. (A client that waits on the server all along keeps
    // the tests' server from ending itself for want of clients.)
    QProcess listener;
    listener.start("pactl", {"--client-name=vqlistener", "subscribe"});
    ASSERT_TRUE(listener.waitForStarted(60000));
    ASSERT_TRUE(soundServer::waitFor(
        [] {
            QProcess clients;
            clients.start("pactl", {"list", "clients"});
            return clients.waitForFinished(60000) && clients.readAll().contains("\"vqlistener\"");
        },
        60000));
    ASSERT_TRUE(soundServer::stop());
    MediaPlayer::forgetBackendCheck();
    auto late = std::make_shared<std::optional<std::pair<bool, QString>>>();
    MediaPlayer::checkBackend([late](bool canPlay, const QString& why) { *late = std::pair(canPlay, why); });
    soundServer::waitFor([late] { return late->has_value(); }, 40000);
    EXPECT_FALSE(late->has_value()) << "answered while the server stood still: " << late->value().second.toStdString();
    ASSERT_TRUE(soundServer::resume());
    EXPECT_TRUE(soundServer::waitFor([late] { return late->has_value(); }, 120000));
    ASSERT_TRUE(late->has_value());
    EXPECT_TRUE(late->value().first) << late->value().second.toStdString();
    listener.kill();
    listener.waitForFinished(60000);
}

TEST_F(SoundCheck, NoOutputSaidOfOutputsThatChangedMeanwhileIsAskedAgain)
{
    // A check that takes its time: its first run answers "no output" once the test lets it,
    // every later run answers as the real check does.
    ASSERT_TRUE(soundServer::replaceOutputs(""));
    ASSERT_TRUE(soundServer::desktopSeesDefaultOutput(""));
    const QString script = tmp("check.sh");
    writeFile(script, ("#!/bin/sh\nif [ ! -e '" + tmp("ran") + "' ]; then touch '" + tmp("ran") +
                       "'; while [ ! -e '" + tmp("go") + "' ]; do sleep 0.05; done\n"
                       "  echo no audio output device was found; exit 2; fi\nexec '" VQ_BIN_DIR "/vqplaycheck'\n")
                          .toUtf8());
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    MediaPlayer::setCheckProgram(script);
    MediaPlayer::forgetBackendCheck();
    auto answer = std::make_shared<std::optional<std::pair<bool, QString>>>();
    MediaPlayer::checkBackend([answer](bool canPlay, const QString& why) { *answer = std::pair(canPlay, why); });
    ASSERT_TRUE(soundServer::waitFor([this] { return QFile::exists(tmp("ran")); }, 60000));
    // An output comes while the check runs.
    ASSERT_TRUE(soundServer::replaceOutputs("speakers"));
    ASSERT_TRUE(soundServer::desktopSeesDefaultOutput("speakers"));
    writeFile(tmp("go"), "");
    ASSERT_TRUE(soundServer::waitFor([answer] { return answer->has_value(); }, 120000));
    EXPECT_TRUE(answer->value().first) << answer->value().second.toStdString();

    // A "no output" kept from before is asked again once the outputs changed.
    ASSERT_TRUE(soundServer::replaceOutputs(""));
    ASSERT_TRUE(soundServer::desktopSeesDefaultOutput(""));
    MediaPlayer::forgetBackendCheck();
    QString why;
    EXPECT_FALSE(MediaPlayer::backendCanPlay(&why));
    ASSERT_TRUE(soundServer::replaceOutputs("speakers"));
    ASSERT_TRUE(soundServer::desktopSeesDefaultOutput("speakers"));
    EXPECT_TRUE(MediaPlayer::backendCanPlay(&why)) << why.toStdString();
}

namespace {
class SoundServerGone : public RealContinuousPlayback {
protected:
    void SetUp() override
    {
        RealContinuousPlayback::SetUp();
        // The server's output is named as the desktop's list of outputs has it (a list that an
        // earlier server's restart in this process may have left behind).
        const QString listed = soundServer::desktopDefaultOutput();
        m_output = listed.isEmpty() ? QString("vqtest") : listed;
        if (soundServer::outputNames() != QStringList{m_output})
            ASSERT_TRUE(soundServer::replaceOutputs(m_output));
        ASSERT_TRUE(soundServer::desktopSeesDefaultOutput(m_output));
    }
    void TearDown() override
    {
        frmPlayer::unload();
        soundServer::startAgain(m_output);
        if (soundServer::outputNames() != QStringList{"vqtest"})
            soundServer::replaceOutputs("vqtest");
        RealContinuousPlayback::TearDown();
    }
    int errorLines() { return static_cast<int>(log().split("\r\n").filter("Error in frmPlayer.wmp() : ").size()); }
    QString m_output;
};
}

// The sound server goes away while continuous playback plays (killed, or started again at once):
// the play stops at the song that was playing, says that no sound output is available and logs
// that song alone, not the rest of the list; the next Play once a server is there sounds.
TEST_F(SoundServerGone, ThePlayStopsAtItsSongAndPlayGoesOnOnceTheServerIsBack)
{
    // The server goes while the first song plays, however slowly it lists its sound.
    ASSERT_TRUE(openTones(12, 20.0));
    frmMain* m = frmMain::get();
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "started again at once" : "killed, and started again later");
        m->grid->setRow(0);
        listman::startOrStopPlayback();
        ASSERT_TRUE(soundServer::waitFor(
            [] { return frmPlayer::exists() && frmPlayer::get()->wmp->playState() == MediaPlayer::Playing; }, 60000))
            << log().toStdString();
        ASSERT_TRUE(soundServer::waitFor([] { return soundServer::flowingStreamCount() >= 1; }, 60000));
        const int errorsBefore = errorLines();
        if (restarted)
            ASSERT_TRUE(soundServer::restartWithOutput(m_output));
        else
            ASSERT_TRUE(soundServer::kill());
        EXPECT_TRUE(soundServer::waitFor([] { return !libraryMan::isPlaying(); }, 60000)) << log().toStdString();
        EXPECT_FALSE(m->tmrPlayback->isActive());
        EXPECT_TRUE(m->lbStatus->text().startsWith("No sound output is available: ")) << m->lbStatus->text().toStdString();
        EXPECT_EQ(errorLines() - errorsBefore, 1) << "the list was run through: " << log().toStdString();
        if (!restarted)
            ASSERT_TRUE(soundServer::startAgain(m_output));

        // Play again: it sounds.
        m->grid->setRow(0);
        listman::startOrStopPlayback();
        EXPECT_TRUE(soundServer::waitFor(
            [] { return frmPlayer::exists() && frmPlayer::get()->wmp->playState() == MediaPlayer::Playing; }, 60000))
            << log().toStdString();
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::flowingStreamCount() >= 1; }, 60000))
            << "no sound reached the output";
        listman::startOrStopPlayback();
        EXPECT_FALSE(libraryMan::isPlaying());
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, 60000));
    }
}
