#include "mainWindowTest.h"
#include "support/looks.h"
#include "core/mainModule.h"
#include "mainwindow/frmImages.h"
#include "platform/ui.h"
#include "platform/events.h"
#include "podcasts/rssMan.h"
#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {
class PlayerAndTimers : public MainWindowTest {
protected:
    void placeMain(int left, int top, int width, int height)
    {
        f->setGeometry(ui::px(left), ui::px(top), ui::px(width), ui::px(height));
    }
};
}

TEST_F(PlayerAndTimers, PlayerGluesBelowAboveOrStaysFree)
{
    f->show();
    placeMain(495, 1005, 9990, 7995);
    const QRect g = f->frameGeometry();
    frmPlayer* p = frmPlayer::get();
    EXPECT_TRUE(p->mnuGlueBottom->isChecked());
    p->show();
    p->position();
    // Frame against frame (the desktop's frames: the desktop tests).
    EXPECT_EQ(p->frameGeometry().topLeft(), QPoint(g.x(), g.y() + g.height()));
    EXPECT_EQ(p->frameGeometry().width(), g.width());
    EXPECT_EQ(p->heightTwips(), 1560);
    EXPECT_EQ(p->wmp->width(), ui::px(p->widthTwips() - 90));

    // Glued to the top of a main window without room above it in the work area: below it, while
    // there is no room; above it once there is.
    p->mnuGlueTop->trigger();
    EXPECT_FALSE(p->mnuGlueBottom->isChecked());
    EXPECT_EQ(p->frameGeometry().top(), g.bottom() + 1);
    placeMain(495, 3000, 9990, 7995);
    const QRect lower = f->frameGeometry();
    p->position();
    EXPECT_EQ(p->frameGeometry().bottom() + 1, lower.y());

    p->mnuUnglue->trigger();
    const QPoint free = p->geometry().topLeft();
    EXPECT_EQ(p->widthTwips(), 3165);
    placeMain(1500, 1500, 9990, 7995);
    f->tmrPositionPlayer_Timer();
    EXPECT_EQ(p->geometry().topLeft(), free);
}

// When the main window moves, the glued player follows it; then, left alone, the program sleeps:
// nothing wakes it over half a second (a docking timer that kept ticking every few milliseconds
// after a move woke it hundreds of times a second).
TEST_F(PlayerAndTimers, ThePlayerFollowsAMoveAndThenTheIdleProgramSleeps)
{
    f->show();
    placeMain(495, 1005, 9990, 7995);
    frmPlayer* p = frmPlayer::get();
    p->show();
    p->position();
    const auto glued = [&] { return p->frameGeometry().topLeft() == f->frameGeometry().bottomLeft() + QPoint(0, 1); };
    ASSERT_TRUE(lookUntil(glued, 200)) << "the player never came against the main window";

    int ticks = 0;
    const QMetaObject::Connection tick = QObject::connect(f->tmrPositionPlayer, &QTimer::timeout, [&] { ++ticks; });
    // Moved by the user (or the system): the player is put back against it.
    f->move(f->pos() + QPoint(37, 23));
    QElapsedTimer waited;
    waited.start();
    waitWhile([&] { return (!glued() || ticks == 0) && waited.elapsed() < 10000; });
    EXPECT_TRUE(glued()) << "main at " << f->frameGeometry().x() << "," << f->frameGeometry().bottom() << ", player at "
                         << p->frameGeometry().x() << "," << p->frameGeometry().y();
    ASSERT_GE(ticks, 1) << "the docking timer placed it";

    ticks = 0;
    int wakeUps = 0;
    const QMetaObject::Connection awake =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++wakeUps; });
    QEventLoop idle;
    QTimer::singleShot(500, &idle, &QEventLoop::quit);
    idle.exec();
    QObject::disconnect(tick);
    QObject::disconnect(awake);
    EXPECT_EQ(ticks, 0);
    EXPECT_LT(wakeUps, 25) << wakeUps;
    EXPECT_TRUE(glued());
}

TEST_F(PlayerAndTimers, ThePositionMenuReadsOnTheBlackWindow)
{
    frmPlayer* p = frmPlayer::get();
    p->show();
    const QImage shot = p->grab().toImage();
    const QRect bar = p->menu->geometry();
    ASSERT_GT(bar.height(), 4);
    ASSERT_EQ(p->menu->actions().size(), 1);
    EXPECT_EQ(p->menu->actions()[0]->text(), "Position");
    // The caption "Position" stands out from what is behind it: a light bar with dark text.
    const QRect caption = p->menu->actionGeometry(p->menu->actions()[0]).translated(bar.topLeft());
    int light = 0, dark = 0;
    for (int y = caption.top(); y <= caption.bottom(); ++y)
        for (int x = caption.left(); x <= caption.right(); ++x) {
            const int grey = qGray(shot.pixel(x, y));
            light += grey > 160;
            dark += grey < 96;
        }
    EXPECT_GT(light, caption.width() * caption.height() / 2);
    EXPECT_GT(dark, 15);
    // The player below the menu keeps the black window.
    EXPECT_EQ(qGray(shot.pixel(p->width() - 2, p->height() - 2)), 0);
}

TEST_F(PlayerAndTimers, ClosingThePlayerDeletesTheTemporaryPlaylistAndResetsTheCaption)
{
    writeFile(tmp("a.mp3"), "x");
    writeFile(tmp("b.mp3"), "x");
    const QString a = win(tmp("a.mp3")), b = win(tmp("b.mp3"));
    writeFile(home() + "/~tmpPlaylist.m3u", (a + "\r\n" + b + "\r\n").toUtf8());
    frmPlayer* p = frmPlayer::get();
    p->wmp->setURL(appPath() + "\\~tmpPlaylist.m3u");
    EXPECT_EQ(p->wmp->entries(), QStringList({a, b}));
    EXPECT_EQ(p->wmp->playState(), MediaPlayer::Playing);
    f->setWindowTitle("Playing: a");
    p->close();
    EXPECT_FALSE(frmPlayer::exists());
    EXPECT_FALSE(QFile::exists(home() + "/~tmpPlaylist.m3u"));
    EXPECT_EQ(f->windowTitle(), "Velloquin " + mainModule::progVer());

    // Created anew: glued to the bottom again; a stop at the end of a song resets the caption.
    p = frmPlayer::get();
    EXPECT_TRUE(p->mnuGlueBottom->isChecked());
    p->wmp->setURL(a);
    f->setWindowTitle("Playing: one");
    p->wmp->simulatePlayState(MediaPlayer::MediaEnded);
    EXPECT_EQ(p->wmp->playState(), MediaPlayer::Stopped);
    EXPECT_EQ(f->windowTitle(), "Velloquin " + mainModule::progVer());
}

TEST_F(PlayerAndTimers, PlaybackWatchAnimatesAndAsksForTheNextSongWhenStopped)
{
    QList<int> frames;
    for (int i = 0; i < 20; ++i) {
        f->tmrPlayback_Timer();
        for (int k = 1; k <= 3; ++k)
            if (f->picPlay->picture().cacheKey() == frmImages::get()->imgPlay[static_cast<size_t>(k)].cacheKey())
                frames << k;
    }
    // The first second shows frame 1 seven times; then three, five and two per second.
    EXPECT_EQ(frames.mid(0, 10), QList<int>({1, 1, 1, 1, 1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(frames.mid(10, 10).count(1), 3);
    EXPECT_EQ(frames.mid(10, 10).count(2), 5);
    EXPECT_EQ(frames.mid(10, 10).count(3), 2);

    frmPlayer* p = frmPlayer::get();
    p->wmp->setURL("C:\\one.mp3");
    p->wmp->simulatePlayState(MediaPlayer::Paused);
    clearLog();
    f->tmrPlayback_Timer();
    EXPECT_FALSE(debugLog().contains("isPlaying")); // paused: no next song
}

TEST_F(PlayerAndTimers, TimersHaveTheirIntervals)
{
    EXPECT_EQ(f->tmrEndProgram->interval(), 50);
    EXPECT_FALSE(f->tmrEndProgram->isActive());
    EXPECT_EQ(f->tmrPlayback->interval(), 100);
    EXPECT_FALSE(f->tmrPlayback->isActive());
    EXPECT_EQ(f->tmrPositionPlayer->interval(), 2);
    EXPECT_FALSE(f->tmrPositionPlayer->isActive()); // it runs once after a move
    EXPECT_EQ(f->tmrScanMp3Device->interval(), 5000);
    EXPECT_EQ(f->tmrScroll[0]->interval(), 250);
    EXPECT_EQ(f->tmrMouseScroll->interval(), 10);
}

TEST_F(PlayerAndTimers, ShutDownLeavesTheUsersFilesWhateverThePodcastTemporaryFolderIs)
{
    // Folders the setting might name (the program folder, the import folder, a music folder, a
    // drive root, a folder of its own), each holding a file of the user's.
    writeFile(home() + "/ripTemp/track01.wav", "x");
    const QStringList folders = {home(), tmp("import"), tmp("music/Artist/Album"), playerDir(), tmp("rsstemp")};
    for (const QString& folder : folders)
        writeFile(folder + "/users.mp3", "mine");
    // Downloads noted in the temporary folder; one of them has since been replaced by the user.
    writeFile(tmp("rsstemp/ep1.mp3"), "episode");
    writeFile(tmp("rsstemp/ep2.mp3"), "episode");
    rssMan::recordTempDownload(win(tmp("rsstemp/ep1.mp3")));
    rssMan::recordTempDownload(win(tmp("rsstemp/ep2.mp3")));
    writeFile(tmp("rsstemp/ep2.mp3"), "the user's own version");
    // A download over a file that no download of ours had put there is not noted.
    writeFile(tmp("rsstemp/older.mp3"), "episode");
    rssMan::recordTempDownload(win(tmp("rsstemp/older.mp3")), false);

    frmSettings::get()->txtRssTempPath->setText(win(home())); // the program folder itself
    for (int i = 0; i < 3; ++i)
        f->runEndStage();
    for (const QString& folder : folders)
        EXPECT_EQ(readFile(folder + "/users.mp3"), "mine") << folder.toStdString();
    EXPECT_FALSE(QFile::exists(tmp("rsstemp/ep1.mp3")));
    EXPECT_EQ(readFile(tmp("rsstemp/ep2.mp3")), "the user's own version");
    EXPECT_TRUE(QFile::exists(tmp("rsstemp/older.mp3")));
    EXPECT_FALSE(QFile::exists(home() + "/ripTemp/track01.wav"));
    EXPECT_TRUE(rssMan::deleteTempDownloads().isEmpty()); // nothing is left noted
}

TEST_F(PlayerAndTimers, AnEmptyPodcastTemporaryFolderDeletesNothingElsewhere)
{
    frmSettings::get()->txtRssTempPath->setText("");
    writeFile(home() + "/keep.txt", "x");
    for (int i = 0; i < 3; ++i)
        f->runEndStage();
    EXPECT_TRUE(QFile::exists(home() + "/keep.txt"));
    EXPECT_EQ(f->endStage(), 3);
}

TEST_F(PlayerAndTimers, OneEndOfASongStartsExactlyOneNextSong)
{
    // Song 2 has no file: passing over it lets the message loop run, and a tick of the watch that
    // falls due meanwhile must not start a song of its own.
    writeFile(tmp("m/Song 1.mp3"), "x");
    writeFile(tmp("m/Song 3.mp3"), "x");
    openNumbered(3, win(tmp("m")));
    f->grid->setRow(0);
    libraryMan::startPlayback();
    MediaPlayer* wmp = frmPlayer::get()->wmp;
    ASSERT_EQ(wmp->URL(), win(tmp("m")) + "\\Song 1.mp3");
    wmp->simulatePlayState(MediaPlayer::MediaEnded);
    QMetaObject::invokeMethod(f, [this] { f->tmrPlayback_Timer(); }, Qt::QueuedConnection);
    f->tmrPlayback_Timer();
    QApplication::processEvents();
    EXPECT_EQ(libraryMan::getPlayingSongID(), "id3");
    EXPECT_EQ(wmp->URL(), win(tmp("m")) + "\\Song 3.mp3");
    libraryMan::stopPlayback();
}

TEST_F(PlayerAndTimers, ClosingThePlayerWindowEndsContinuousPlayback)
{
    writeFile(tmp("m/Song 1.mp3"), "x");
    openNumbered(2, win(tmp("m")));
    libraryMan::startPlayback();
    ASSERT_TRUE(f->tmrPlayback->isActive());
    frmPlayer::get()->close();
    f->tmrPlayback_Timer();
    EXPECT_FALSE(libraryMan::isPlaying());
    EXPECT_FALSE(f->tmrPlayback->isActive());
    EXPECT_FALSE(frmPlayer::exists());
    EXPECT_EQ(f->picPlay->picture().cacheKey(), frmImages::get()->imgPlay[0].cacheKey());
}

TEST_F(PlayerAndTimers, SongsThatCannotBePlayedAreSkippedUntilTenInARowFail)
{
    for (int i = 1; i <= 12; ++i)
        writeFile(tmp("m/Song " + QString::number(i) + ".mp3"), "x");
    openNumbered(12, win(tmp("m")));
    f->grid->setRow(0);
    libraryMan::startPlayback();
    MediaPlayer* wmp = frmPlayer::get()->wmp;

    // A song that plays to its end breaks a run of failures.
    wmp->simulateError("damaged");
    f->tmrPlayback_Timer();
    playerReachesEnd();
    EXPECT_EQ(libraryMan::getPlayingSongID(), "id3");
    for (int i = 0; i < 9; ++i) {
        wmp->simulateError("damaged");
        f->tmrPlayback_Timer();
        ASSERT_TRUE(libraryMan::isPlaying()) << i;
    }
    EXPECT_EQ(libraryMan::getPlayingSongID(), "id12");
    EXPECT_EQ(debugLog().count("Error in frmPlayer.wmp() : damaged ["), 10);
    wmp->simulateError("damaged");
    f->tmrPlayback_Timer();
    EXPECT_FALSE(libraryMan::isPlaying());
    EXPECT_FALSE(f->tmrPlayback->isActive());
    EXPECT_EQ(f->lbStatus->text(),
              "Continuous playback stopped: 10 songs in a row could not be played (see the debug log).");
}
