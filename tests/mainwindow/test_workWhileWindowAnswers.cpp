// Work that lets the window answer as it goes holds the user's commands meanwhile: what the
// work walks stays whole, a command is refused with a word, the Abort button still answers, and
// what the user types reaches the box it is typed into, in order. The mouse and keys are real
// events (QTest) on the program's windows.
#include "mainWindowTest.h"
#include "library/trashMan.h"
#include "mixdisc/mixDiscMan.h"
#include "mixdisc/frmSyncMixDisc.h"
#include "players/frmFindFile.h"
#include "moods/genreManager.h"
#include "lists/listView.h"
#include "platform/MediaPlayer.h"
#include "platform/registry.h"
#include "song/song.h"
#include "players/mp3man.h"
#include "podcasts/rssMan.h"
#include "core/toolBox.h"
#include "platform/Winsock.h"
#include "support/feedServer.h"
#include "support/fileHold.h"
#include "support/looks.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include <QCheckBox>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

using namespace dialogs;

namespace {
class WorkWhileWindowAnswers : public MainWindowTest {
protected:
    static int rowY(int row) { return row * 270 + 135; }
    // A point of the grid in twips, as a point of its viewport in pixels.
    QPoint at(int x, int y) const { return f->grid->viewport()->mapFrom(f->grid, QPoint(ui::px(x), ui::px(y))); }
    // The middle of a control of the window, as a point of the grid's viewport.
    QPoint middleOf(QWidget* w) const
    {
        return f->grid->viewport()->mapFrom(f, w->mapTo(f, w->rect().center()));
    }
    // The mouse drags from a point of the grid onto another point of the viewport.
    void drag(QPoint from, QPoint to)
    {
        QWidget* vp = f->grid->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        QTest::mouseMove(vp, from + QPoint(0, ui::px(400)));
        QTest::mouseMove(vp, to);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    }
    void dragRowToTrash(int row) { drag(at(1000, rowY(row)), middleOf(f->picTrash)); }
    // A song of the list shown dragged onto the trash and into the rows, a search typed and
    // started with Return: what the user does while the work runs.
    void userActs()
    {
        dragRowToTrash(2);
        drag(at(1000, rowY(1)), at(1000, rowY(4)));
        QTest::keyClicks(f->txtFilter, "ab");
        QTest::keyClick(f->txtFilter, Qt::Key_Return);
    }
    // The window last answered long enough ago that a step which looks at the clock turns the
    // message loop at its first look.
    static void letTheClockPass() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }
};
}

// The duplicate ID tool of a large library answers as it goes; a library command meanwhile is
// refused with a word, a song dragged to the trash stays, and the tool ends with its count.
TEST_F(WorkWhileWindowAnswers, TheDuplicateToolKeepsTheLibraryWholeWhileTheWindowAnswers)
{
    openNumbered(3000);
    libraryMan::songAt(2500)->IDnum("id7");
    int turns = 0;
    QString refusal;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        ++turns;
        f->menuClick("mnuLibNewLibrary");
        refusal = f->lbStatus->text();
        userActs();
    });
    during.start(0);
    letTheClockPass();
    f->menuClick("mnuLibFindDupID");
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(refusal, "The library's songs are still being checked. Try again when that has finished.");
    EXPECT_EQ(f->lbStatus->text(), "Found 2 songs with duplicate id numbers, view debug.log file.");
    EXPECT_EQ(f->txtFilter->text(), "ab");
    EXPECT_FALSE(libraryMan::viewInUse()); // Return started no search
    ASSERT_EQ(libraryMan::getSongCount(), 3000);
    for (int n : {1, 2, 4})
        EXPECT_EQ(libraryMan::songAt(n)->title(), "Song " + QString::number(n));
    EXPECT_FALSE(libraryMan::isDirty());
    EXPECT_TRUE(asked().isEmpty());

    // Once it has ended, the library takes commands again.
    f->menuClick("mnuLibFindDupID");
    expectMsgBox("Delete audio file as well?", vbNo);
    dragRowToTrash(2);
    EXPECT_EQ(libraryMan::getSongCount(), 2999);
}

// A menu key refused while a tool runs sends nothing on: the item's letter that follows it (Alt+L
// N) is not typed into the search box, which has the focus, and no command runs; what is typed
// after it reaches the box.
TEST_F(WorkWhileWindowAnswers, ARefusedMenuKeyTakesTheKeysOfItsMenuWithIt)
{
    openNumbered(3000);
    f->show();
    f->activateWindow();
    f->txtFilter->setFocus();
    int turns = 0;
    QString typed;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        ++turns;
        QTest::keyClick(f->txtFilter, Qt::Key_L, Qt::AltModifier);
        QTest::keyClick(f->txtFilter, Qt::Key_Down); // moves within the menu that did not open
        QTest::keyClick(f->txtFilter, Qt::Key_N);
        QTest::keyClicks(f->txtFilter, "ab");
        typed = f->txtFilter->text();
    });
    during.start(0);
    letTheClockPass();
    f->menuClick("mnuLibFindDupID");
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(typed.toStdString(), "ab");
    EXPECT_EQ(f->txtFilter->text().toStdString(), "ab");
    EXPECT_EQ(libraryMan::getSongCount(), 3000);
    EXPECT_TRUE(asked().isEmpty()) << asked().join(" | ").toStdString();

    // Escape closes the menu that did not open: the typing after it reaches the box.
    f->txtFilter->clear();
    during.disconnect();
    QObject::connect(&during, &QTimer::timeout, [&] {
        QTest::keyClick(f->txtFilter, Qt::Key_L, Qt::AltModifier);
        QTest::keyClick(f->txtFilter, Qt::Key_Escape);
        QTest::keyClicks(f->txtFilter, "cd");
        typed = f->txtFilter->text();
    });
    during.start(0);
    letTheClockPass();
    f->menuClick("mnuLibFindDupID");
    EXPECT_EQ(typed.toStdString(), "cd");
}

// Each of the other steps that walk a list and let the window answer after each song holds the
// user's drags and Return the same way, and takes the typing. (A sort by a column turns the loop
// only on a list large enough to take its time: its own test holds the commands there.)
TEST_F(WorkWhileWindowAnswers, EveryStepThatTurnsTheLoopHoldsTheUsersCommands)
{
    const struct {
        const char* name;
        std::function<void()> work;
        int songsAfter;
        QString boxAfter; // the look for missing files shows what it found in the box at its end
    } steps[] = {
        {"the look for missing files", [] { libraryMan::checkMissingSongs(); }, 4, "checked:"},
        {"the list of the library's moods", [] { genreManager::listLibraryMoods(); }, 4, "ab"},
        {"the trash's restore", [] { trashMan::restoreAll(); }, 6, "ab"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        libraryMan::closeLibrary(false);
        openNumbered(6);
        // Two songs in the trash, for the restore.
        expectMsgBox("Delete audio file as well?", vbNo);
        libraryMan::trashSong(6);
        expectMsgBox("Delete audio file as well?", vbNo);
        libraryMan::trashSong(5);
        ASSERT_EQ(libraryMan::getSongCount(), 4);
        const qsizetype askedBefore = asked().size();
        f->txtFilter->clear();
        int turns = 0;
        QTimer during;
        during.setSingleShot(true);
        QObject::connect(&during, &QTimer::timeout, [&] {
            ++turns;
            userActs();
        });
        during.start(0);
        // The window last answered long enough ago that the step's first look at the clock
        // turns the loop (the look for missing files and the moods look at their last song too).
        letTheClockPass();
        step.work();
        EXPECT_EQ(turns, 1);
        EXPECT_EQ(f->txtFilter->text(), step.boxAfter);
        EXPECT_FALSE(libraryMan::viewInUse() && libraryMan::viewOrder().size() < step.songsAfter);
        ASSERT_EQ(libraryMan::getSongCount(), step.songsAfter);
        for (int n : {1, 2, 4})
            EXPECT_EQ(libraryMan::songAt(n)->title(), "Song " + QString::number(n));
        EXPECT_EQ(asked().size(), askedBefore) << asked().join(" / ").toStdString();
        libraryMan::clearFilter(true);
    }
}

// The mix disc's exploration of its folder holds the user's commands from its start: a song of
// the list dragged to the trash or moved stays, and the typing reaches the box.
TEST_F(WorkWhileWindowAnswers, TheMixDiscExplorationHoldsTheUsersCommands)
{
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    for (int i = 1; i <= 30; ++i)
        writeFile(playerDir() + QString("/Mix/tune %1.mp3").arg(i), QByteArray::number(i));
    mixDiscMan::reset();
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * 1048576.0);
    for (int i = 1; i <= 4; ++i) {
        song s;
        s.init(0, 1000, "Song " + QString::number(i) + ".mp3", "Song " + QString::number(i) + ".mp3", "C:\\src", false,
               "", "");
        s.title("Song " + QString::number(i));
        mixDiscMan::addSong(s, "", true);
    }
    listman::switchMode(2);
    f->txtFilter->clear();
    int turns = 0;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        ++turns;
        userActs();
    });
    during.start(0);
    mixDiscMan::exploreFolder();
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(f->txtFilter->text(), "ab");
    EXPECT_FALSE(mixDiscMan::viewOrder().size() > 0);
    ASSERT_EQ(mixDiscMan::getSongCount(), 34);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(mixDiscMan::songAt(n)->title(), "Song " + QString::number(n));
    EXPECT_TRUE(asked().isEmpty());
    listman::switchMode(0);
    mixDiscMan::reset();
}

// The playlist's import of a folder holds the user's commands from its start: a song of the
// playlist dragged to the trash or moved stays, and the typing reaches the box.
TEST_F(WorkWhileWindowAnswers, ThePlaylistImportHoldsTheUsersCommands)
{
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    for (int i = 1; i <= 30; ++i)
        writeFile(tmp(QString("imp/tune %1.mp3").arg(i)), QByteArray::number(i));
    for (int i = 1; i <= 4; ++i) {
        song s;
        s.init(0, 1000, "Song " + QString::number(i) + ".mp3", "Song " + QString::number(i) + ".mp3", "C:\\src", false,
               "", "");
        s.title("Song " + QString::number(i));
        playlistMan::addSong(s, "false", true);
    }
    listman::switchMode(3);
    f->txtFilter->clear();
    int turns = 0;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        ++turns;
        userActs();
    });
    during.start(0);
    playlistMan::importFolder(win(tmp("imp")));
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(f->txtFilter->text(), "ab");
    ASSERT_EQ(playlistMan::getSongCount(), 34);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(playlistMan::getSongReference(n)->title(), "Song " + QString::number(n));
    EXPECT_TRUE(asked().isEmpty());
    listman::switchMode(0);
}

// The MP3 player's exploration holds the user's commands from its start, while the player is
// listed too: a song of the list dragged to the trash or moved stays, and the typing reaches the box.
TEST_F(WorkWhileWindowAnswers, ThePlayersExplorationHoldsTheUsersCommands)
{
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    for (int i = 1; i <= 30; ++i)
        writeFile(playerDir() + QString("/tune %1.mp3").arg(i), QByteArray::number(i));
    mp3man::clearSongs();
    mp3man::setDevicesForTests({"Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 1e12);
    for (int i = 1; i <= 4; ++i) {
        song s;
        s.init(0, 1000, "Song " + QString::number(i) + ".mp3", "Song " + QString::number(i) + ".mp3", "C:\\src", false,
               "", "");
        s.title("Song " + QString::number(i));
        mp3man::addSong(s, "f", true);
    }
    listman::switchMode(1);
    f->txtFilter->clear();
    int turns = 0;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        ++turns;
        userActs();
    });
    during.start(0);
    mp3man::exploreDevice(1);
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(f->txtFilter->text(), "ab");
    ASSERT_EQ(mp3man::getSongCount(), 34);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(mp3man::getSongReference(n)->title(), "Song " + QString::number(n));
    EXPECT_TRUE(asked().isEmpty());
    listman::switchMode(0);
    mp3man::clearSongs();
    mp3man::setDevicesForTests({}, {});
}

// While random songs are picked, the user's drags wait but the Abort button answers the mouse.
TEST_F(WorkWhileWindowAnswers, TheAbortButtonAnswersWhileAFillHoldsTheOtherClicks)
{
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    for (int i = 1; i <= 400; ++i)
        b += "<song>\r\n IDnum:" + QByteArray::number(100 + i) + "\r\n title:T" + QByteArray::number(i) +
             "\r\n rating:50\r\n duration:3:00\r\n size:5000000\r\n path:C:\\m\r\n longFilename:f" +
             QByteArray::number(i) + ".mp3\r\n</song>\r\n";
    writeFile(tmp("lib.vql"), b);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    frmSettings* s = frmSettings::get();
    for (QCheckBox* c : {s->chkIgnoreOffline, s->chkIgnoreSmall, s->chkIgnoreBig, s->chkIgnoreSmallMinutes,
                         s->chkIgnoreBigMinutes})
        c->setChecked(false);
    s->opnUseMoodRing[2]->setChecked(true); // "Never": the fill starts without the question
    int countAtAbort = -1;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (countAtAbort >= 0 || playlistMan::getSongCount() < 3 || f->cmdAbort->isHidden())
            return;
        countAtAbort = playlistMan::getSongCount();
        dragRowToTrash(2);
        QTest::mouseClick(f->cmdAbort, Qt::LeftButton);
    });
    presser.start(0);
    playlistMan::fillRandom();
    presser.stop();
    ASSERT_GE(countAtAbort, 3);
    EXPECT_LE(playlistMan::getSongCount(), countAtAbort + 1);
    EXPECT_LT(playlistMan::getSongCount(), 40);
    EXPECT_EQ(libraryMan::getSongCount(), 400);
    EXPECT_TRUE(f->cmdAbort->isHidden());
}

// A search that turns the message loop takes what is typed meanwhile into its box, in order,
// and refuses the commands.
TEST_F(WorkWhileWindowAnswers, KeysTypedDuringASearchReachTheBoxInOrder)
{
    openNumbered(3000);
    const QStringList typed = {"ro", "ck", " n"};
    int turns = 0;
    QString refusal;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (turns < typed.size()) {
            QTest::keyClicks(f->txtFilter, typed[turns]);
            // The next look of the search comes after the clock has moved on.
            letTheClockPass();
        }
        if (turns == 0) {
            QTest::keyClick(f->txtFilter, Qt::Key_Return);
            libraryMan::openLibrary(win(tmp("lib.vql")));
            refusal = f->lbStatus->text();
        }
        ++turns;
    });
    during.start(0);
    f->txtFilter->clear();
    letTheClockPass();
    libraryMan::applyFilter("title", "Song 7");
    during.stop();
    EXPECT_GE(turns, typed.size());
    EXPECT_EQ(f->txtFilter->text(), "rock n");
    EXPECT_EQ(refusal, "The library is still being searched. Try again when the search has finished.");
    // 7, 70 to 79, 700 to 799.
    EXPECT_EQ(libraryMan::viewOrder().size(), 111);
}

// Shuffling a long MP3 Player list books its songs on the player again while the window
// answers: a song dragged to another row or onto the trash meanwhile stays where the shuffle
// put it, and what is typed reaches the search box. Afterwards the list takes the drags again.
TEST_F(WorkWhileWindowAnswers, AShuffleOfThePlayerListHoldsTheUsersCommandsWhileItBooksTheSongs)
{
    frmSettings::get()->chkConfirmMove->setChecked(false);
    mp3man::clearSongs();
    mp3man::setDevicesForTests({"Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 1e12);
    const int n = 2000;
    QStringList expected;
    for (int i = 1; i <= n; ++i) {
        song s;
        const QString name = "Song " + QString::number(i);
        s.init(0, 1000, name + ".mp3", name + ".mp3", "C:\\Music", false, QString(), QString());
        s.IDnum("id" + QString::number(i));
        s.title(name);
        mp3man::addSong(s, "f", true);
        expected << name;
    }
    // The order the shuffle's moves one by one leave, for the same draws.
    rt::randomize(3);
    const std::vector<int> targets = listView::shuffleTargets(n);
    for (int i = 1; i <= n; ++i) {
        const int m = targets[size_t(i)];
        expected.insert(i < m ? m - 2 : m - 1, expected.takeAt(i - 1));
    }
    listman::switchMode(1);
    f->txtFilter->clear();
    int turns = 0;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        ++turns;
        userActs();
    });
    during.start(0);
    letTheClockPass();
    rt::randomize(3);
    f->menuClick("mnuMp3Shuffle");
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(f->txtFilter->text(), "ab");
    EXPECT_FALSE(mp3man::viewInUse()); // Return started no search
    ASSERT_EQ(mp3man::getSongCount(), n);
    QStringList titles;
    for (int k = 1; k <= n; ++k)
        titles << mp3man::getSongReference(k)->title();
    EXPECT_EQ(titles.join(", ").toStdString(), expected.join(", ").toStdString());

    dragRowToTrash(2);
    EXPECT_EQ(mp3man::getSongCount(), n - 1);
    mp3man::clearSongs();
    mp3man::setDevicesForTests({}, {});
}

// The end of a song that comes while a step walks the library and lets the window answer waits
// for the step's end, as the user's commands do: the next song starts at the first tick after it.
TEST_F(WorkWhileWindowAnswers, TheEndOfASongDuringAStepMovesOnOnlyAfterIt)
{
    writeFile(tmp("m/Song 1.mp3"), "x");
    writeFile(tmp("m/Song 2.mp3"), "x");
    openNumbered(3000, win(tmp("m")));
    f->grid->setRow(0);
    libraryMan::startPlayback();
    MediaPlayer* wmp = frmPlayer::get()->wmp;
    ASSERT_EQ(libraryMan::getPlayingSongID(), "id1");
    wmp->simulatePlayState(MediaPlayer::MediaEnded);
    int turns = 0;
    QString playingInStep;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        ++turns;
        f->tmrPlayback_Timer();
        playingInStep = libraryMan::getPlayingSongID();
    });
    during.start(0);
    letTheClockPass();
    f->menuClick("mnuLibFindDupID");
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(playingInStep, "id1");
    EXPECT_EQ(f->lbStatus->text(), "Found 0 songs with duplicate id numbers, what a relief!");
    f->tmrPlayback_Timer();
    EXPECT_EQ(libraryMan::getPlayingSongID(), "id2");
    EXPECT_EQ(wmp->URL(), win(tmp("m")) + "\\Song 2.mp3");
    libraryMan::stopPlayback();
}

// The players' scan, every few seconds, lists a player's songs anew: a tick that comes while the
// MP3 Player list's page is made (a step that walks the list and lets the window answer) waits
// for its end, so the page has the songs the list had when it began.
TEST_F(WorkWhileWindowAnswers, ThePlayersScanWaitsWhileAStepHoldsTheCommands)
{
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    for (int i = 1; i <= 30; ++i)
        writeFile(playerDir() + QString("/tune %1.mp3").arg(i), QByteArray::number(i));
    mp3man::clearSongs();
    mp3man::setDevicesForTests({"Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 1e12);
    const int n = 2000;
    for (int i = 1; i <= n; ++i) {
        song s;
        const QString name = "Song " + QString::number(i);
        s.init(0, 1000, name + ".mp3", name + ".mp3", "C:\\Music", false, QString(), QString());
        s.IDnum("id" + QString::number(i));
        s.title(name);
        mp3man::addSong(s, "f", true);
    }
    listman::switchMode(1);
    // The scan falls due at every turn of the loop.
    f->tmrScanMp3Device->setInterval(0);
    f->tmrScanMp3Device->start();
    int turns = 0, countInStep = -1;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        ++turns;
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        countInStep = mp3man::getSongCount();
    });
    expectMsgBox("The file was created, would you like to view it now?", vbNo);
    during.start(0);
    letTheClockPass();
    mp3man::exportHTML(win(tmp("mp3.html")), {"title"});
    f->tmrScanMp3Device->stop();
    f->tmrScanMp3Device->setInterval(5000);
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(countInStep, n);
    const QByteArray page = readFile(tmp("mp3.html"));
    EXPECT_EQ(page.count("<tr"), n + 2); // the heading's rows and the songs'
    EXPECT_FALSE(page.contains("tune 1"));
    // The next tick lists the player.
    mp3man::scanDevicesOnTick();
    EXPECT_EQ(mp3man::getSongCount(), n + 30);
    listman::switchMode(0);
    mp3man::clearSongs();
    mp3man::setDevicesForTests({}, {});
}

// The code that asks a question walks its list again once it is answered, and a sync walks the
// MP3 Player list from its start to its end: a tick of the players' scan that falls due while a
// box is up, or while a sync waits for the user to find a song's file, waits too, and the first
// tick after them lists the player.
TEST_F(WorkWhileWindowAnswers, ThePlayersScanWaitsWhileAQuestionIsUp)
{
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    frmSettings::get()->chkShowBat->setChecked(false);
    for (int i = 1; i <= 3; ++i)
        writeFile(playerDir() + QString("/tune %1.mp3").arg(i), QByteArray::number(i));
    const auto findFileUp = [] { return frmFindFile::exists() && frmFindFile::get()->isVisible(); };
    const struct {
        const char* name;
        std::function<void()> ask;
        std::function<void()> answer;
    } questions[] = {
        {"a message box", [] { dialogs::msgBox("The batch has ended."); },
         [] { qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->button(QMessageBox::Ok)->click(); }},
        {"the sync's locate-file window", [] { mp3man::syncMP3(); }, [] { frmFindFile::get()->lbc_Click(1); }},
    };
    // The real windows, answered by their buttons' own code: a scan that ran meanwhile would hold
    // the mouse.
    dialogs::setResponder({});
    for (const auto& q : questions) {
        SCOPED_TRACE(q.name);
        mp3man::clearSongs();
        mp3man::setDevicesForTests({"Standard"}, {});
        mp3man::setDeviceSpaceForTests(1, 1e12);
        song lost; // a song of the list whose file the sync does not find
        lost.init(0, 200, "lost.mp3", "lost.mp3", "C:\\nowhere", false, "A", "");
        lost.title("lost");
        mp3man::addSong(lost, "t", true);
        // The scan falls due at every turn of the loop.
        f->tmrScanMp3Device->setInterval(0);
        f->tmrScanMp3Device->start();
        int turns = 0, countWhileUp = -1;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!QApplication::activeModalWidget() && !findFileUp())
                return;
            if (++turns < 5)
                return;
            user.stop();
            countWhileUp = mp3man::getSongCount();
            q.answer();
        });
        user.start(0);
        q.ask();
        user.stop();
        f->tmrScanMp3Device->stop();
        f->tmrScanMp3Device->setInterval(5000);
        EXPECT_EQ(turns, 5);
        EXPECT_EQ(countWhileUp, 1);
        EXPECT_EQ(mp3man::getSongCount(), 1);
        mp3man::scanDevicesOnTick();
        EXPECT_EQ(mp3man::getSongCount(), 4);
    }
    mp3man::clearSongs();
    mp3man::setDevicesForTests({}, {});
}

// While a feed is fetched (its wait lets the window answer), a command that would start another
// fetch or change the feeds list is refused with a word: the fetch ends with its own feed's
// items, and the list holds that one feed.
TEST_F(WorkWhileWindowAnswers, AFeedsCommandDuringAFetchIsRefused)
{
    rssMan::reset();
    toolBox::saveFileType(1, "mp3");
    toolBox::reloadFileTypes();
    QTcpServer server; // answers only when the test says
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QPointer<QTcpSocket> conn;
    QByteArray request;
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        ++connections;
        conn = server.nextPendingConnection();
        QObject::connect(conn, &QTcpSocket::readyRead, conn, [&] { request += conn->readAll(); });
    });
    const QString refusal = "The RSS feeds are still being fetched. Try again when that has finished.";
    const char* commands[] = {"mnuRssAddFeed", "mnuRssOpenFeedsList", "mnuRssNewFeedsList", "mnuRssManageFeeds"};
    QStringList said;
    bool acted = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (acted || !conn || !request.endsWith("\r\n\r\n"))
            return;
        acted = true;
        for (const char* c : commands) {
            f->lbStatus->clear();
            f->menuClick(c);
            said << QString(c) + ": " + f->lbStatus->text();
        }
        conn->write("HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml\r\n\r\n<rss><channel><title>Show</title>"
                    "<item><title>Show 1</title><enclosure url=\"http://h/1.mp3\" length=\"100\" type=\"audio/mpeg\"/>"
                    "</item></channel></rss>\n");
        conn->disconnectFromHost();
    });
    user.start(10);
    rssMan::addFeed("http://127.0.0.1:" + QString::number(server.serverPort()) + "/show.xml");
    user.stop();
    ASSERT_TRUE(acted);
    QStringList expected;
    for (const char* c : commands)
        expected << QString(c) + ": " + refusal;
    EXPECT_EQ(said.join("\n"), expected.join("\n"));
    EXPECT_EQ(connections, 1);
    EXPECT_EQ(rssMan::getFeedCount(), 1);
    ASSERT_EQ(rssMan::getFileCount(), 1);
    EXPECT_EQ(rssMan::fileAt(1)->title(), "Show 1");
    EXPECT_EQ(f->lbStatus->text(), "Done updating RSS feeds");
    EXPECT_TRUE(asked().isEmpty());
    // Once it has ended, the commands answer again.
    expectInputBox("Enter the URL of the .xml file", "");
    f->menuClick("mnuRssAddFeed");
    rssMan::reset();
}

// A feed's reply that ends while the RSS list's page is made (a step that walks the list and
// lets the window answer) is read into the list only after the page: the page has the items the
// list had when it began, and the fetch then adds the feed's items.
TEST_F(WorkWhileWindowAnswers, AFeedsReplyEndingDuringAStepIsReadAfterIt)
{
    const auto feed = [](const QString& show, int n) {
        QByteArray body = "<rss><channel><title>" + show.toUtf8() + "</title>\n";
        for (int i = 1; i <= n; ++i)
            body += "<item><title>" + show.toUtf8() + " " + QByteArray::number(i) + "</title><enclosure url=\"http://h/" +
                    show.toUtf8() + QByteArray::number(i) + ".mp3\" length=\"100\" type=\"audio/mpeg\"/></item>\n";
        return "HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml\r\n\r\n" + body + "</channel></rss>\n";
    };
    toolBox::saveFileType(1, "mp3");
    toolBox::reloadFileTypes();
    FeedServer first;
    ASSERT_TRUE(first.listening());
    first.reply = feed("Old", 3000);
    rssMan::addFeed(first.address("/old.xml"));
    ASSERT_EQ(rssMan::getFileCount(), 3000) << f->lbStatus->text().toStdString();

    // The second feed's server answers only when the test says.
    QTcpServer second;
    ASSERT_TRUE(second.listen(QHostAddress::LocalHost, 0));
    QPointer<QTcpSocket> conn;
    QByteArray request;
    QObject::connect(&second, &QTcpServer::newConnection, [&] {
        conn = second.nextPendingConnection();
        QObject::connect(conn, &QTcpSocket::readyRead, conn, [&] { request += conn->readAll(); });
    });
    bool exported = false;
    int turns = 0, countInStep = -1;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        ++turns;
        conn->write(feed("New", 5));
        conn->disconnectFromHost();
        // The connection's end reaches the program while the page is made.
        lookUntil([] { return rssMan::netRSS()->State() == Winsock::sckClosed; }, 200);
        countInStep = rssMan::getFileCount();
    });
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (exported || !conn || !request.endsWith("\r\n\r\n"))
            return;
        exported = true;
        expectMsgBox("The file was created, would you like to view it now?", vbNo);
        during.start(0);
        letTheClockPass();
        rssMan::exportHTML(win(tmp("rss.html")), {"title"});
    });
    user.start(10);
    rssMan::addFeed("http://127.0.0.1:" + QString::number(second.serverPort()) + "/new.xml");
    user.stop();
    ASSERT_TRUE(exported);
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(countInStep, 3000);
    const QByteArray page = readFile(tmp("rss.html"));
    EXPECT_EQ(page.count("<tr"), 3002); // the heading's rows and the items'
    EXPECT_TRUE(page.contains("Old 3000"));
    EXPECT_FALSE(page.contains("New 1"));
    EXPECT_EQ(rssMan::getFileCount(), 3005);
}

// The mix disc's sync lets the window answer while the user looks for a song's file in the
// locate-file window: the song dragged to the trash meanwhile is not copied once its file is
// found, and a sync cancelled meanwhile copies nothing more.
TEST_F(WorkWhileWindowAnswers, ASongLookedForDuringASyncIsCopiedOnlyIfTheSyncAndTheSongStillStand)
{
    const struct {
        const char* name;
        std::function<void()> meanwhile;
        int songsAfter;
        bool otherCopied;
        QString statusAfter;
    } cases[] = {
        {"the song dragged to the trash", [this] { dragRowToTrash(1); }, 1, true, "Songs copied to Mix Disc folder"},
        {"the sync cancelled", [] { QTest::mouseClick(frmSyncMixDisc::get()->lbc[1], Qt::LeftButton); }, 2, false,
         "Mix Disc sync was cancelled before it was completed"},
    };
    frmSettings::get()->chkShowBat->setChecked(false);
    writeFile(tmp("found/lost.mp3"), "1");
    writeFile(tmp("src/kept.mp3"), "2");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(playerDir() + "/Mix").removeRecursively();
        QDir().mkpath(playerDir() + "/Mix");
        mixDiscMan::reset();
        mixDiscMan::setOutputFolder("E:\\Mix");
        mixDiscMan::setDiscCapacity(100 * 1048576.0);
        for (const auto& [title, folder] : {std::pair<QString, QString>{"lost", "C:\\nowhere"}, {"kept", win(tmp("src"))}}) {
            song s;
            s.init(0, 1, title + ".mp3", title + ".mp3", folder, false, "", "");
            s.title(title);
            mixDiscMan::addSong(s, "", true);
        }
        listman::switchMode(2);
        bool acted = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (acted || !frmFindFile::exists() || !frmFindFile::get()->isVisible())
                return;
            acted = true;
            c.meanwhile();
            // The user finds the file: its folder typed over the one the window shows, and Return.
            QTest::keyClick(frmFindFile::get()->txtPath, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(frmFindFile::get()->txtPath, win(tmp("found")));
            QTest::keyClick(frmFindFile::get()->txtPath, Qt::Key_Return);
        });
        user.start(10);
        mixDiscMan::syncMixDisc();
        user.stop();
        EXPECT_TRUE(acted);
        EXPECT_FALSE(mixDiscMan::syncRunning());
        EXPECT_EQ(f->lbStatus->text(), c.statusAfter);
        EXPECT_FALSE(QFile::exists(playerDir() + "/Mix/lost.mp3"));
        EXPECT_EQ(QFile::exists(playerDir() + "/Mix/kept.mp3"), c.otherCopied);
        EXPECT_EQ(mixDiscMan::getSongCount(), c.songsAfter);
    }
    listman::switchMode(0);
    mixDiscMan::reset();
}

// The same for the MP3 Player's sync: a song dragged to the trash while the user looks for its
// file is not copied to the player once its file is found, and one dragged to another place in
// the list is copied to the target of the place it has now (the player names its copies by their
// place in the list).
TEST_F(WorkWhileWindowAnswers, ASongChangedWhileItsFileIsLookedForIsCopiedAsItStandsNow)
{
    const struct {
        const char* name;
        std::function<void()> meanwhile;
        QStringList titlesAfter;
        QStringList filesAfter; // on the player, each with the song it holds
    } cases[] = {
        {"the song dragged to the trash", [this] { dragRowToTrash(1); }, {"kept"}, {"0001.mp3 kept"}},
        {"the song dragged below the other", [this] { drag(at(1000, rowY(1)), at(1000, rowY(3))); },
         {"kept", "lost"}, {"0001.mp3 kept", "0002.mp3 lost"}},
    };
    frmSettings::get()->chkShowBat->setChecked(false);
    frmSettings::get()->chkConfirmMove->setChecked(false);
    writeFile(tmp("found/lost.mp3"), QByteArray(200, 'x'));
    writeFile(tmp("src/kept.mp3"), QByteArray(200, 'y'));
    clsMP3DeviceType numbered;
    numbered.name("Numbered");
    numbered.fileNamingMethod(1); // the copy's name is its place in the list
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(playerDir()).removeRecursively();
        QDir().mkpath(playerDir());
        mp3man::clearSongs();
        mp3man::setDevicesForTests({"Numbered"}, {numbered});
        mp3man::setDeviceSpaceForTests(1, 100 * 1048576.0);
        for (const auto& [title, folder] :
             {std::pair<QString, QString>{"lost", "C:\\nowhere"}, {"kept", win(tmp("src"))}}) {
            song s;
            s.init(0, 200, title + ".mp3", title + ".mp3", folder, false, "A", "");
            s.title(title);
            mp3man::addSong(s, "t", true);
        }
        listman::switchMode(1);
        bool acted = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (acted || !frmFindFile::exists() || !frmFindFile::get()->isVisible())
                return;
            acted = true;
            c.meanwhile();
            QTest::keyClick(frmFindFile::get()->txtPath, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(frmFindFile::get()->txtPath, win(tmp("found")));
            QTest::keyClick(frmFindFile::get()->txtPath, Qt::Key_Return);
        });
        user.start(10);
        mp3man::syncMP3();
        user.stop();
        EXPECT_TRUE(acted);
        EXPECT_FALSE(mp3man::syncRunning());
        EXPECT_EQ(f->lbStatus->text(), "Songs copied to MP3 Player");
        QStringList titles;
        for (int n = 1; n <= mp3man::getSongCount(); ++n)
            titles << mp3man::getSongReference(n)->title();
        EXPECT_EQ(titles.join(", "), c.titlesAfter.join(", "));
        QStringList files;
        for (const QString& name : QDir(playerDir()).entryList(QDir::Files, QDir::Name)) {
            const QByteArray bytes = readFile(playerDir() + "/" + name);
            files << name + (bytes.startsWith('x') ? " lost" : bytes.startsWith('y') ? " kept" : " ?");
        }
        EXPECT_EQ(files.join(", "), c.filesAfter.join(", "));
    }
    listman::switchMode(0);
    mp3man::clearSongs();
    mp3man::setDevicesForTests({}, {});
}

// The syncs let the window answer while a song's file is copied: a song dragged to the trash
// meanwhile leaves no copy on the player or in the mix disc's folder (the next look there would
// list it again), and its own file stays.
TEST_F(WorkWhileWindowAnswers, ASongTrashedWhileItIsCopiedLeavesNoCopy)
{
    const struct {
        const char* name;
        int mode;
        std::function<void(song&)> add;
        std::function<void()> sync;
        std::function<int()> count;
        QString copy;
    } lists[] = {
        {"the MP3 Player", 1,
         [](song& s) {
             mp3man::setDevicesForTests({"Standard"}, {});
             mp3man::setDeviceSpaceForTests(1, 100 * 1048576.0);
             mp3man::addSong(s, "t", true);
         },
         [] { mp3man::syncMP3(); }, [] { return mp3man::getSongCount(); }, "gone.mp3"},
        {"the mix disc", 2,
         [](song& s) {
             mixDiscMan::reset();
             mixDiscMan::setOutputFolder("E:\\Mix");
             mixDiscMan::setDiscCapacity(100 * 1048576.0);
             mixDiscMan::addSong(s, "", true);
         },
         [] { mixDiscMan::syncMixDisc(); }, [] { return mixDiscMan::getSongCount(); }, "Mix/gone.mp3"},
    };
    frmSettings::get()->chkShowBat->setChecked(false);
    frmSettings::get()->chkConfirmMove->setChecked(false);
    writeFile(tmp("src/gone.mp3"), QByteArray(200, 'x'));
    QDir().mkpath(playerDir() + "/Mix");
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        clearLog();
        song s;
        s.init(0, 200, "gone.mp3", "gone.mp3", win(tmp("src")), false, "A", "");
        s.title("gone");
        l.add(s);
        listman::switchMode(l.mode);
        // The copy waits for its source until the user has acted.
        FileHoldWhen held(tmp("src/gone.mp3"), [this] { return debugLog().contains("Constructed sync command ["); });
        bool acted = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (acted || !held.hold() || !held.hold()->waitedFor())
                return;
            acted = true;
            dragRowToTrash(1);
            held.hold()->release();
        });
        user.start(1);
        l.sync();
        user.stop();
        EXPECT_TRUE(acted);
        EXPECT_FALSE(mp3man::syncRunning());
        EXPECT_FALSE(mixDiscMan::syncRunning());
        EXPECT_EQ(l.count(), 0);
        EXPECT_FALSE(QFile::exists(playerDir() + "/" + l.copy));
        EXPECT_TRUE(QFile::exists(tmp("src/gone.mp3")));
        trashMan::reset();
    }
    listman::switchMode(0);
    mp3man::clearSongs();
    mp3man::setDevicesForTests({}, {});
    mixDiscMan::reset();
}

// The library's menu of a right click lets the window answer before it is shown: a switch to
// another list meanwhile shows no library menu over that list's rows.
TEST_F(WorkWhileWindowAnswers, TheLibrarysMenuIsNotShownOverAListSwitchedToMeanwhile)
{
    openNumbered(3);
    listman::switchMode(0);
    QTimer::singleShot(0, f, [] { listman::switchMode(3); });
    f->gridMouseDown(2, 0, 1000, rowY(1));
    EXPECT_EQ(listman::getMode(), 3);
    EXPECT_TRUE(asked().isEmpty());
    listman::switchMode(0);
}
