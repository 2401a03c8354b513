#include "mainWindowTest.h"
#include "core/frmLog.h"
#include "core/mainModule.h"
#include "mainwindow/frmSongDetails.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "support/desktopHandler.h"
#include "support/soundServer.h"
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <functional>

// A play, an opener or another wait lets the user act meanwhile: the window the wait started
// from may be closed, another play asked for, the exit confirmed. Through the real media
// backend with a sound system that answers late, and the desktop's real opener with a player
// that takes its time.
namespace {
class PlayWaits : public MainWindowTest {
protected:
    void TearDown() override
    {
        frmSongDetails::unload(false);
        MainWindowTest::TearDown();
    }

    // The item chosen with the mouse from its open menu.
    static void choose(QAction* item)
    {
        QMenu* menu = nullptr;
        for (QObject* o : item->associatedObjects())
            if ((menu = qobject_cast<QMenu*>(o)))
                break;
        ASSERT_TRUE(menu);
        menu->popup(QPoint(0, 0));
        QApplication::processEvents();
        click(menu, menu->actionGeometry(item).center());
    }

    // Runs `act` (a click that starts a wait) while a timer closes `window` `closeAfterMs` into
    // the wait, and then calls `closed` (which may end the wait); true when the window was
    // deleted only after the click had returned.
    static bool closeDuring(QWidget* window, int closeAfterMs, const std::function<void()>& act,
                            bool* closedDuringWait, const std::function<void()>& afterClose = {})
    {
        bool returned = false, deletedInsideClick = false;
        QObject::connect(window, &QObject::destroyed, [&returned, &deletedInsideClick] {
            deletedInsideClick = !returned;
        });
        QPointer<QWidget> w(window);
        bool closed = false;
        QTimer::singleShot(closeAfterMs, [w, &closed, &afterClose] {
            if (w) {
                w->close();
                closed = true;
            }
            if (afterClose)
                afterClose();
        });
        act();
        returned = true;
        *closedDuringWait = closed;
        soundServer::waitFor([w] { return w.isNull(); }, 10000);
        return !deletedInsideClick && w.isNull();
    }

    // A library of one song made by lame, "Song 1" in the folder m.
    void openRealSong(double seconds)
    {
        ASSERT_TRUE(soundServer::writeToneWav(tmp("tone.wav"), seconds));
        ASSERT_TRUE(soundServer::makeMp3(tmp("tone.wav"), tmp("m/Song 1.mp3")));
        openNumbered(1, win(tmp("m")));
    }
    static bool playing()
    {
        return frmPlayer::exists() && frmPlayer::get()->wmp->playState() == MediaPlayer::Playing;
    }
    QString caption() const { return "Velloquin " + mainModule::progVer(); }
    static constexpr int kWait = 60000;
};
}

TEST_F(PlayWaits, AWindowClosedWhileItsPlayWaitsForTheSoundSystemGoesOnceItsClickHasReturned)
{
    QString why;
    ASSERT_TRUE(soundServer::useRealPlayer(&why)) << why.toStdString();
    openRealSong(3.0);
    struct Case {
        const char* name;
        bool game;
        std::function<void()> click;
    };
    const Case cases[] = {
        {"the details window's play picture", false, [] { click(frmSongDetails::get()->imgPlay); }},
        {"the details window's Song > Play Song", false, [] { choose(frmSongDetails::get()->mnuSongPlay); }},
        {"the game's play picture", true, [] { click(frmNameTune::get()->imgPlay); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(soundServer::answerWhenLet(tmp("check")));
        QWidget* window = nullptr;
        if (c.game) {
            frmNameTune::resetRun();
            window = frmNameTune::get();
            window->show();
            frmNameTune::get()->activate();
        } else {
            libraryMan::showSongDetails(1);
            window = frmSongDetails::get();
            frmSongDetails::get()->txtSongDetails[9]->setText(c.name); // the mood: stored by the close
        }
        bool closedDuringWait = false;
        EXPECT_TRUE(closeDuring(window, 300, c.click, &closedDuringWait,
                                [this] { soundServer::letAnswer(tmp("check")); }))
            << "the window was deleted while its own click still ran";
        EXPECT_TRUE(closedDuringWait);
        if (c.game) {
            // The game's music ends with the game.
            EXPECT_FALSE(frmNameTune::exists());
            soundServer::waitFor([] { return !MediaPlayer::backendCheckRunning(); }, kWait);
            soundServer::waitFor([] { return false; }, 1000);
            EXPECT_FALSE(frmPlayer::exists());
            EXPECT_EQ(soundServer::streamCount(), 0);
            continue;
        }
        // The song asked for plays; the edit made in the window is kept.
        EXPECT_FALSE(frmSongDetails::exists());
        EXPECT_EQ(libraryMan::songAt(1)->mood(), c.name);
        ASSERT_TRUE(soundServer::waitFor(playing, kWait)) << debugLog().toStdString();
        EXPECT_EQ(f->windowTitle().toStdString(), "Playing: Song 1");
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::flowingStreamCount() >= 1; }, kWait));
        frmPlayer::unload();
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, kWait));
    }
}

// The game's round starts once the player has its song: a click on the answer picture while the
// player waits for the sound system is refused, so the round does not start with its answer shown.
TEST_F(PlayWaits, TheGamesRoundWaitingForItsSongStartsWithItsAnswerHidden)
{
    QString why;
    ASSERT_TRUE(soundServer::useRealPlayer(&why)) << why.toStdString();
    openRealSong(3.0);
    ASSERT_TRUE(soundServer::answerWhenLet(tmp("check")));
    frmNameTune::resetRun();
    frmNameTune* game = frmNameTune::get();
    game->show();
    game->activate();
    bool clickedDuringWait = false;
    QTimer::singleShot(300, [&clickedDuringWait, this] {
        if (frmNameTune::exists()) {
            click(frmNameTune::get()->imgResult);
            clickedDuringWait = true;
        }
        soundServer::letAnswer(tmp("check"));
    });
    click(game->imgPlay);
    EXPECT_TRUE(clickedDuringWait);
    ASSERT_TRUE(frmNameTune::exists());
    EXPECT_EQ(game->txtTitle->text(), "") << "the answer was shown";
    EXPECT_TRUE(game->tmrTick->isActive());
    EXPECT_EQ(game->points(), 30);
    frmNameTune::unload();
}

TEST_F(PlayWaits, AWindowClosedWhileTheDesktopsOpenerTakesItsTimeGoesOnceItsClickHasReturned)
{
    shell::setOpener({});
    DesktopHandler desktop(tmp("desktop"));
    writeFile(tmp("m/Song 1.mp3"), "1");
    writeFile(tmp("kind.htm"), "<html></html>");
    ASSERT_TRUE(desktop.registerFor(tmp("m/Song 1.mp3")));
    ASSERT_TRUE(desktop.registerFor(tmp("kind.htm")));
    desktop.setDelay(3); // a player and a browser that take three seconds to come up
    frmSettings::get()->opnSongPlayer[1]->setChecked(true);
    openNumbered(1, win(tmp("m")));

    // The details window's play picture: the song goes to the desktop's player.
    libraryMan::showSongDetails(1);
    frmSongDetails::get()->txtSongDetails[9]->setText("Calm");
    bool closedDuringWait = false;
    EXPECT_TRUE(closeDuring(frmSongDetails::get(), 300, [] { click(frmSongDetails::get()->imgPlay); },
                            &closedDuringWait))
        << "the details window was deleted while its own click still ran";
    EXPECT_TRUE(closedDuringWait);
    EXPECT_EQ(desktop.arguments(), QStringList{tmp("m/Song 1.mp3")});
    EXPECT_EQ(f->windowTitle().toStdString(), "Playing: Song 1");
    EXPECT_EQ(libraryMan::songAt(1)->mood(), "Calm");

    // The export window's Export: the page is made and shown in the browser.
    registry::saveSetting("velloquin", "export", "activeField0", "Title");
    frmExport* e = frmExport::get();
    e->show();
    e->txtHTMLfile->setText(win(tmp("out.htm")));
    expectMsgBox("The file was created, would you like to view it now?", dialogs::vbYes);
    closedDuringWait = false;
    EXPECT_TRUE(closeDuring(e, 300, [e] { click(e->lbc[1]); }, &closedDuringWait))
        << "the export window was deleted while its own click still ran";
    EXPECT_TRUE(closedDuringWait);
    EXPECT_FALSE(frmExport::exists());
    EXPECT_EQ(desktop.arguments().value(1), tmp("out.htm"));
}

TEST_F(PlayWaits, TheWaitingMessageGoesWhenTheWaitEnds)
{
    QString why;
    ASSERT_TRUE(soundServer::useRealPlayer(&why)) << why.toStdString();
    mainModule::setFadeHook({}); // the status line fades on the real clock
    ASSERT_TRUE(soundServer::writeToneWav(tmp("tone.wav"), 3.0));
    ASSERT_TRUE(soundServer::makeMp3(tmp("tone.wav"), tmp("m/Song 1.mp3")));
    QByteArray junk(40000, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 7919) % 251);
    writeFile(tmp("m/Song 2.mp3"), junk);
    openNumbered(2, win(tmp("m")));
    const QString waiting = "Waiting for the sound system to answer...";

    // The song waits, starts, and is stopped while "Now Playing" still fades in.
    for (int ms : {0, 50, 150}) {
        SCOPED_TRACE(ms);
        ASSERT_TRUE(soundServer::answerWhenLet(tmp("check")));
        QString seenWhileWaiting;
        QTimer::singleShot(300, [&] {
            seenWhileWaiting = f->lbStatus->text();
            soundServer::letAnswer(tmp("check"));
        });
        listman::playSong(1);
        ASSERT_EQ(seenWhileWaiting.toStdString(), waiting.toStdString());
        ASSERT_TRUE(soundServer::waitFor(playing, kWait)) << debugLog().toStdString();
        soundServer::waitFor([] { return false; }, ms);
        frmPlayer::unload();
        soundServer::waitFor([] { return !mainModule::statusFading(); }, kWait);
        soundServer::waitFor([] { return false; }, 500);
        EXPECT_NE(f->lbStatus->text().toStdString(), waiting.toStdString());
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, kWait));
    }

    // A damaged file, played once the wait ends: it fails, and nothing waits any more.
    ASSERT_TRUE(soundServer::answerWhenLet(tmp("check")));
    QTimer::singleShot(300, [this] { soundServer::letAnswer(tmp("check")); });
    listman::playSong(2);
    ASSERT_TRUE(soundServer::waitFor(
        [] { return frmPlayer::exists() && frmPlayer::get()->wmp->playState() == MediaPlayer::Stopped; }, kWait));
    soundServer::waitFor([] { return !mainModule::statusFading(); }, kWait);
    EXPECT_TRUE(debugLog().contains("Song 2.mp3]")) << debugLog().toStdString();
    EXPECT_NE(f->lbStatus->text().toStdString(), waiting.toStdString());
}

TEST_F(PlayWaits, APlayWaitsForASoundSystemThatTakesLongerThanAFewSeconds)
{
    QString why;
    ASSERT_TRUE(soundServer::useRealPlayer(&why)) << why.toStdString();
    openRealSong(3.0);
    // A media framework that starts slowly: the check answers after forty turns of a tenth of a
    // second (four seconds or more). Meanwhile the window answers and says what it waits for.
    ASSERT_TRUE(soundServer::answerWhenLet(tmp("check")));
    int ticks = 0;
    QStringList said;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (++ticks == 40)
            soundServer::letAnswer(tmp("check"));
        if (said.isEmpty() || said.last() != f->lbStatus->text())
            said << f->lbStatus->text();
    });
    tick.start(100);
    listman::playSong(1);
    tick.stop();
    EXPECT_FALSE(MediaPlayer::backendCheckRunning()) << "the play gave up before the check answered";
    EXPECT_GE(ticks, 40) << "the play returned before the check was let answer";
    EXPECT_EQ(said, QStringList{"Waiting for the sound system to answer..."}) << said.join(" | ").toStdString();
    ASSERT_TRUE(soundServer::waitFor(playing, kWait)) << debugLog().toStdString();
    EXPECT_EQ(f->windowTitle().toStdString(), "Playing: Song 1");
    EXPECT_FALSE(debugLog().contains("cannot play")) << debugLog().toStdString();
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::flowingStreamCount() >= 1; }, kWait));
    frmPlayer::unload();
    EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, kWait));
}

TEST_F(PlayWaits, AMessageGivenWhileAPlayWaitsStaysWhenTheWaitEnds)
{
    QString why;
    ASSERT_TRUE(soundServer::useRealPlayer(&why)) << why.toStdString();
    openRealSong(3.0);
    // The wait ends with the sound system's answer, or with the player's Stop.
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "answered");
        ASSERT_TRUE(soundServer::answerWhenLet(tmp("check")));
        bool said = false;
        QTimer::singleShot(300, [&] {
            said = f->lbStatus->text() == "Waiting for the sound system to answer...";
            mainModule::setStatus("Something else", false);
            if (stopped)
                frmPlayer::get()->wmp->stop();
            soundServer::letAnswer(tmp("check"));
        });
        listman::playSong(1);
        EXPECT_TRUE(said);
        EXPECT_EQ(f->lbStatus->text().toStdString(), "Something else");
        if (!stopped)
            EXPECT_TRUE(soundServer::waitFor(playing, kWait)) << debugLog().toStdString();
        frmPlayer::unload();
        EXPECT_TRUE(soundServer::waitFor([] { return soundServer::streamCount() == 0; }, kWait));
    }
}

TEST_F(PlayWaits, TheCaptionNamesTheLastSongAskedWhateverOrderTheOpenersEndIn)
{
    shell::setOpener({});
    DesktopHandler desktop(tmp("desktop"));
    writeFile(tmp("m/Song 1.mp3"), "1");
    writeFile(tmp("m/Song 2.mp3"), "2");
    ASSERT_TRUE(desktop.registerFor(tmp("m/Song 1.mp3")));
    frmSettings::get()->opnSongPlayer[1]->setChecked(true);
    openNumbered(2, win(tmp("m")));

    // Song 1 goes to a player that takes four seconds; Song 2 is asked for as soon as that player
    // has it, and its own player comes up sooner or later than the first.
    for (double second : {0.3, 6.0}) {
        SCOPED_TRACE(second);
        f->setWindowTitle(caption());
        desktop.setDelay(4);
        const qsizetype handed = desktop.arguments().size();
        bool secondAsked = false, secondReturned = false;
        QTimer ask;
        ask.setInterval(20);
        QObject::connect(&ask, &QTimer::timeout, [&] {
            if (desktop.arguments().size() <= handed)
                return;
            ask.stop();
            desktop.setDelay(second);
            secondAsked = true;
            listman::playSong(2);
            secondReturned = true;
        });
        ask.start();
        listman::playSong(1);
        ASSERT_TRUE(soundServer::waitFor([&] { return secondReturned; }, kWait))
            << (secondAsked ? "Song 2's play never returned" : "Song 1 never reached its player");
        EXPECT_EQ(f->windowTitle().toStdString(), "Playing: Song 2");
        EXPECT_EQ(f->lbStatus->text().toStdString(), "Now Playing Artist-Album-Song 2");
    }
    EXPECT_EQ(desktop.arguments(), QStringList({tmp("m/Song 1.mp3"), tmp("m/Song 2.mp3"), tmp("m/Song 1.mp3"),
                                                tmp("m/Song 2.mp3")}));
}

TEST_F(PlayWaits, AfterTheExitIsConfirmedNothingStartsAndGoodbyeIsTheLastWord)
{
    QString why;
    ASSERT_TRUE(soundServer::useRealPlayer(&why)) << why.toStdString();
    mainModule::setFadeHook({}); // "Goodbye!" fades in on the real clock, and the end waits for it
    frmSettings::get()->chkNoDissolve->setChecked(false);
    ASSERT_TRUE(soundServer::writeToneWav(tmp("tone.wav"), 3.0));
    ASSERT_TRUE(soundServer::makeMp3(tmp("tone.wav"), tmp("m/Song 1.mp3")));
    ASSERT_TRUE(soundServer::makeMp3(tmp("tone.wav"), tmp("m/Song 2.mp3")));
    openNumbered(2, win(tmp("m")));
    libraryMan::checkAll(true);
    f->show();

    // Exit (nothing unsaved: no question), then Play while "Goodbye!" fades in, pressed with
    // the mouse and asked by the code, and a message given meanwhile.
    // The fade's length follows the clock's steps (short in the first hours of the day): the
    // press comes as soon as the first stage has put "Goodbye!" up, not after a fixed while.
    bool pressed = false;
    QTimer::singleShot(0, f, [this] { f->menuItem("mnuFileExit")->trigger(); });
    QTimer press;
    press.setInterval(1);
    QObject::connect(&press, &QTimer::timeout, f, [this, &pressed, &press] {
        if (f->endStage() < 1)
            return;
        press.stop();
        click(f->picPlay);
        libraryMan::playCheckedSongs();
        mainModule::setStatus("Something else", false);
        pressed = true;
    });
    press.start();
    ASSERT_TRUE(soundServer::waitFor([this] { return f->endStage() == 4 && !f->tmrEndProgram->isActive(); }, kWait))
        << "stage " << f->endStage();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(f->lbStatus->text().toStdString(), "Goodbye!");
    EXPECT_FALSE(frmLog::get()->text().contains("Playing 2 songs.")) << frmLog::get()->text().toStdString();
    EXPECT_FALSE(frmPlayer::exists());
    soundServer::waitFor([] { return false; }, 1000);
    EXPECT_EQ(soundServer::streamCount(), 0) << "a song plays after the exit was confirmed";
    EXPECT_EQ(f->lbStatus->text().toStdString(), "Goodbye!");
}
