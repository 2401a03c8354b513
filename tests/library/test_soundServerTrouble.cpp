#include "libtest.h"
#include "core/frmLog.h"
#include "core/mainModule.h"
#include "mainwindow/frmPlayer.h"
#include "platform/soundThread.h"
#include "support/soundServer.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>

// The sound server of the test's own goes away (killed) or stops answering (SIGSTOP, as a stuck
// Bluetooth sink or a swap storm holds it) while the Library plays or when Play is pressed: every
// way of playing says so on the status line, what it announced goes, the window answers
// throughout, and Play plays once the server is back.
namespace {
class SoundServerTrouble : public LibTest {
protected:
    void SetUp() override
    {
        LibTest::SetUp();
        QString why;
        ASSERT_TRUE(soundServer::useRealPlayer(&why)) << why.toStdString();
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
        soundServer::resume();
        frmPlayer::unload();
        soundServer::startAgain(m_output);
        if (soundServer::outputNames() != QStringList{"vqtest"})
            soundServer::replaceOutputs("vqtest");
        LibTest::TearDown();
    }
    // A library of `count` tones of `seconds` each, "Song 1" to "Song <count>", all checkmarked.
    bool openCheckedTones(int count, double seconds)
    {
        QList<Song> songs;
        for (int i = 1; i <= count; ++i) {
            const QString name = QString("s%1.wav").arg(i);
            if (!soundServer::writeToneWav(tmp("music/" + name), seconds))
                return false;
            songs.push_back(Song{{"path", win(tmp("music"))}, {"longFilename", name}});
        }
        openSongs(songs);
        libraryMan::checkAll(true);
        return true;
    }
    static QString status() { return frmMain::get()->lbStatus->text(); }
    static bool sounding()
    {
        return frmPlayer::exists() && frmPlayer::get()->wmp->playState() == MediaPlayer::Playing;
    }
    // The checkmarked songs play: sound reaches the server and the status line says so.
    void checkedSongsPlay(const char* when)
    {
        SCOPED_TRACE(when);
        listman::startOrStopPlayback();
        EXPECT_TRUE(soundServer::waitFor([] { return sounding() && status() == "Playing 6 songs."; }, 60000))
            << "status \"" << status().toStdString() << "\"\n"
            << log().toStdString();
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::flowingStreamCount() >= 1; }, 60000))
            << "no sound reached the server";
    }
    // The player's own Play and Stop buttons.
    static QToolButton* button(const char* name)
    {
        return frmPlayer::get()->wmp->findChild<QToolButton*>(name);
    }
    QString m_output;
};

// The ways of playing a song of the Library, each pressed from the main window or the player.
struct Press {
    const char* name;
    std::function<void()> press;
};
const std::vector<Press>& everyPress()
{
    static const std::vector<Press> presses = {
        {"the checkmarked songs", [] { listman::startOrStopPlayback(); }},
        {"continuous play",
         [] {
             libraryMan::checkAll(false);
             frmMain::get()->grid->setRow(1);
             listman::startOrStopPlayback();
             libraryMan::checkAll(true);
         }},
        {"a single song", [] { listman::playSong(2); }},
        {"the player's own Play",
         [] {
             frmPlayer::get()->show();
             frmPlayer::get()->wmp->findChild<QToolButton*>("playPause")->click();
         }},
    };
    return presses;
}
}

TEST_F(SoundServerTrouble, KilledDuringACheckedSongsPlayEveryPlaySaysSoUntilItIsBack)
{
    ASSERT_TRUE(openCheckedTones(6, 3.0));
    const QString noOutput = frmPlayer::silenceMessage(MediaPlayer::Silence::NoOutput);
    checkedSongsPlay("at first");
    const auto announced = [] { return frmLog::get()->text().count("Playing 6 songs."); };
    const int announcedAtFirst = announced();

    // Killed while the first song plays: the player stops there, and the status line takes back
    // "Playing 6 songs." for why.
    ASSERT_TRUE(soundServer::kill());
    EXPECT_TRUE(soundServer::waitFor([&] { return status() == noOutput; }, 60000)) << status().toStdString();
    EXPECT_EQ(frmPlayer::get()->wmp->playState(), MediaPlayer::Stopped);
    EXPECT_EQ(frmMain::get()->windowTitle(), "Velloquin " + mainModule::progVer());

    // Every way of playing, while no server is there, says the same.
    for (const Press& p : everyPress()) {
        SCOPED_TRACE(p.name);
        frmMain::get()->lbStatus->clear();
        p.press();
        EXPECT_TRUE(soundServer::waitFor([&] { return status() == noOutput; }, 60000))
            << "status \"" << status().toStdString() << "\"\n"
            << log().toStdString();
        EXPECT_TRUE(soundServer::waitFor([] { return !libraryMan::isPlaying(); }, 60000));
        EXPECT_FALSE(sounding());
    }
    EXPECT_EQ(announced(), announcedAtFirst) << "a play was announced that never sounded";

    // Back: the next Play plays.
    ASSERT_TRUE(soundServer::startAgain(m_output));
    ASSERT_TRUE(soundServer::desktopSeesDefaultOutput(m_output));
    checkedSongsPlay("once the server is back");
    frmPlayer::get()->wmp->stop();
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, 60000));
}

// Stopped while the checkmarked songs play, stopped before a press, and stopped as soon as it
// was started again: each press returns at once and the window goes on while the backend waits
// on the server; the status line says that the sound system does not answer; a Stop stops; once
// the server goes on, Play plays.
TEST_F(SoundServerTrouble, StoppedThePressesSaySoAndTheWindowGoesOnUntilItAnswers)
{
    ASSERT_TRUE(openCheckedTones(6, 3.0));
    const QString noAnswer = frmPlayer::silenceMessage(MediaPlayer::Silence::NoAnswer);
    enum class Server { StopsWhilePlaying, StopsWhileStopped, StartedAgainStops };
    const struct {
        const char* when;
        Server server;
        std::function<void()> press;
    } cases[] = {
        {"during a checked-songs play, Play of the checkmarked songs", Server::StopsWhilePlaying,
         [] { listman::startOrStopPlayback(); }},
        {"before a press, Play of a single song", Server::StopsWhileStopped, [] { listman::playSong(3); }},
        // The media framework's own link to the server is lost and made again meanwhile.
        {"started again after it was killed, the player's own Play", Server::StartedAgainStops, everyPress()[3].press},
        {"during a checked-songs play, continuous play", Server::StopsWhilePlaying, everyPress()[1].press},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        checkedSongsPlay("before the server stops");
        if (c.server == Server::StopsWhileStopped) {
            frmPlayer::get()->wmp->stop();
            ASSERT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, 60000));
        } else if (c.server == Server::StartedAgainStops) {
            ASSERT_TRUE(soundServer::kill());
            ASSERT_TRUE(soundServer::startAgain(m_output));
            // Stopped once the desktop has found it again: a server held before that is one the
            // desktop lists no output of, and the play rightly says that none is available.
            ASSERT_TRUE(soundServer::desktopSeesDefaultOutput(m_output));
        }
        ASSERT_TRUE(soundServer::stop());

        // The window's loop is timed from the press until its answer and for a fixed count of
        // turns after (while the media framework may try to reach the server again): it turns
        // all along, and is never held for a good part of that time, as a call into the backend
        // would hold it (the stopped server holds such a call for half a minute).
        QElapsedTimer span;
        qint64 last = 0, longest = 0;
        int turns = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = span.elapsed();
            longest = std::max(longest, now - last);
            last = now;
            ++turns;
        });
        frmMain::get()->lbStatus->clear();
        tick.start(10);
        span.start();
        c.press();
        EXPECT_TRUE(soundServer::waitFor([&] { return status() == noAnswer; }, 60000))
            << "status \"" << status().toStdString() << "\"\n"
            << log().toStdString();
        EXPECT_FALSE(sounding());
        EXPECT_TRUE(soundServer::waitFor([] { return !libraryMan::isPlaying(); }, 60000));
        const int answeredAt = turns;
        EXPECT_TRUE(soundServer::waitFor([&] { return turns >= answeredAt + 300; }, 120000));
        tick.stop();
        ASSERT_LT(longest * 4, span.elapsed())
            << "the window was held " << longest << " ms in " << span.elapsed() << " ms";
        EXPECT_EQ(status().toStdString(), noAnswer.toStdString());

        // Meanwhile another window works: the status log opens from the status line, and holds
        // what was said.
        frmLog::get()->hide();
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(frmMain::get()->lbStatus, &dbl);
        EXPECT_TRUE(frmLog::get()->isVisible());
        EXPECT_TRUE(frmLog::get()->text().contains(noAnswer));
        frmLog::get()->hide();

        // The player's own Stop and Play act at once: Play says again that no answer comes.
        // (Continuous play closed the player as it ended.)
        if (frmPlayer::exists()) {
            frmPlayer::get()->show();
            button("stop")->click();
            frmMain::get()->lbStatus->clear();
            button("playPause")->click();
            EXPECT_EQ(status().toStdString(), noAnswer.toStdString());
        }

        // The server goes on: the next Play plays, and nothing of the stalled presses sounds.
        ASSERT_TRUE(soundServer::resume());
        ASSERT_TRUE(soundServer::desktopSeesDefaultOutput(m_output));
        ASSERT_TRUE(soundServer::waitFor([] { return !soundThread::stalled(); }, 60000));
        EXPECT_FALSE(sounding());
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, 60000))
            << "a stalled press sounds once the server goes on";
        checkedSongsPlay("once the server goes on");
        frmPlayer::get()->wmp->stop();
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, 60000));
    }
}

// Stopped in the middle of a song (the song playing, or held paused and then played on): the play
// ends there, the status line says that the sound system does not answer, and the caption is the
// program's again; nothing of the list goes on meanwhile, and Play says the same again; once the
// server goes on, Play plays.
TEST_F(SoundServerTrouble, StoppedInTheMiddleOfASongThePlaySaysSoAndPlayGoesOnOnceItAnswers)
{
    ASSERT_TRUE(openCheckedTones(6, 12.0));
    const QString noAnswer = frmPlayer::silenceMessage(MediaPlayer::Silence::NoAnswer);
    const QString caption = "Velloquin " + mainModule::progVer();
    const struct {
        const char* how;
        std::function<void()> press;
        bool pausedFirst;
    } cases[] = {
        {"the checkmarked songs", [] { listman::startOrStopPlayback(); }, false},
        {"continuous play", everyPress()[1].press, false},
        {"the checkmarked songs, paused and played on while it is stopped", [] { listman::startOrStopPlayback(); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        c.press();
        ASSERT_TRUE(soundServer::waitFor([] { return sounding() && soundServer::flowingStreamCount() >= 1; }, 60000))
            << log().toStdString();
        if (c.pausedFirst) {
            button("playPause")->click();
            ASSERT_TRUE(soundServer::waitFor(
                [] { return frmPlayer::get()->wmp->playState() == MediaPlayer::Paused; }, 60000));
        }
        ASSERT_TRUE(soundServer::stop());
        if (c.pausedFirst)
            button("playPause")->click();

        // Said soon after the song's time stood still: the player lets it stand about five of
        // its looks (a second each, however slowly a busy machine turns them), and three times
        // that many pass without a word only when nothing watches it.
        int looks = 0;
        const auto stillLooks = [&] {
            if (frmPlayer::exists())
                looks = std::max(looks, frmPlayer::get()->wmp->stillLooks());
            return looks;
        };
        ASSERT_TRUE(soundServer::waitFor([&] { return status() == noAnswer || stillLooks() > 15; }, 60000) &&
                    status() == noAnswer)
            << "not said after " << looks << " looks at the song standing still: status \""
            << status().toStdString() << "\", state "
            << (frmPlayer::exists() ? frmPlayer::get()->wmp->playState() : -1) << "\n"
            << log().toStdString();
        EXPECT_FALSE(sounding());
        EXPECT_EQ(frmMain::get()->windowTitle().toStdString(), caption.toStdString());
        EXPECT_TRUE(soundServer::waitFor([] { return !libraryMan::isPlaying(); }, 60000));
        // Nothing goes on while the server is held: the play stays ended, and Play again says so.
        soundServer::waitFor([] { return false; }, 2000);
        EXPECT_FALSE(sounding());
        EXPECT_EQ(status().toStdString(), noAnswer.toStdString());
        frmMain::get()->lbStatus->clear();
        c.press();
        EXPECT_TRUE(soundServer::waitFor([&] { return status() == noAnswer; }, 60000))
            << "again: status \"" << status().toStdString() << "\"";
        EXPECT_TRUE(soundServer::waitFor([] { return !libraryMan::isPlaying(); }, 60000));
        EXPECT_FALSE(sounding());

        // The server goes on: nothing of the ended play sounds, and the next Play plays.
        ASSERT_TRUE(soundServer::resume());
        ASSERT_TRUE(soundServer::waitFor([] { return !soundThread::stalled(); }, 60000));
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, 60000))
            << "the ended play sounds once the server goes on";
        EXPECT_FALSE(sounding());
        c.press();
        EXPECT_TRUE(soundServer::waitFor([] { return sounding() && soundServer::flowingStreamCount() >= 1; }, 60000))
            << "no sound once the server goes on\n"
            << log().toStdString();
        libraryMan::stopPlayback();
        frmPlayer::unload();
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, 60000));
    }
}
