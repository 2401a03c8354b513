#include "support/fixture.h"
#include "support/looks.h"
#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "mainwindow/frmMain.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "support/otherProcess.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <unistd.h>
#include <array>
#include <vector>

class ThreadTest : public VqTest {
protected:
    QStringList threadFiles() const
    {
        return QDir(home()).entryList({"~*.lck", "thread*.bat"}, QDir::Files, QDir::Name);
    }
    // Polls like the callers do; gives up only on a batch that never ends.
    static bool waitForEnd(clsThread& t)
    {
        QElapsedTimer clock;
        clock.start();
        while (t.isOpen()) {
            doEvents();
            QThread::msleep(20);
            if (clock.elapsed() > 60000)
                return false;
        }
        return true;
    }
};

TEST_F(ThreadTest, ADirCommandRunsToItsEndAndLeavesOnlyItsListing)
{
    writeFile(playerDir() + "/a.mp3", "abc");
    clsThread t;
    t.launch("dir \"E:\\*.mp3\" /X /-c /on > \"" + appPath() + "\\dir.lst\"", 300);
    EXPECT_TRUE(frmMain::get()->picHourglass->isVisibleTo(frmMain::get()));
    EXPECT_EQ(frmMain::get()->picHourglass->toolTip(),
              "Thread Command:[dir \"E:\\*.mp3\" /X /-c /on > \"" + appPath() + "\\dir.lst\"] Will timeout after 300 seconds.");
    ASSERT_TRUE(waitForEnd(t));
    EXPECT_TRUE(readFile(home() + "/dir.lst").contains("              a.mp3\r\n"));
    EXPECT_EQ(threadFiles(), QStringList());
    EXPECT_FALSE(frmMain::get()->picHourglass->isVisibleTo(frmMain::get()));
}

// A disk slow to take the batch's bytes (each file's flush 200 ms here) does not hold the window:
// the loop turns while they go onto it, and the batch then runs as ever.
TEST_F(ThreadTest, TheWindowAnswersWhileTheBatchGoesOntoASlowDisk)
{
    fs::setDiskSync([](int fd) {
        QThread::msleep(200);
        return ::fdatasync(fd);
    });
    int turns = 0;
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, [&turns] { ++turns; });
    counter.start(0);
    clsThread t;
    t.launch("rem slow disk", 0);
    const int duringLaunch = turns;
    counter.stop();
    fs::setDiskSync({});
    EXPECT_GE(duringLaunch, 3);
    ASSERT_TRUE(waitForEnd(t));
    EXPECT_EQ(threadFiles(), QStringList());
}

TEST_F(ThreadTest, FilesHoldTheCommandAsGivenThenTheClosingLines)
{
    fixClock(QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)));
    clsThread a, b;
    a.launch("exit", 0); // ends before the closing lines: the lock stays
    b.launch("rem one\r\nrem two", 0);
    EXPECT_NE(a.id, b.id); // the same clock seeds the same draw; the lock file of a is refused
    EXPECT_TRUE(QRegularExpression("^\\d{8,9}36000$").match(a.id).hasMatch()) << a.id.toStdString();
    EXPECT_EQ(frmMain::get()->picHourglass->toolTip(), "Thread Command:[rem one\r\nrem two] Will never time out");
    const QString lock = appPath() + "\\~" + a.id + ".lck";
    EXPECT_EQ(readFile(home() + "/thread" + a.id + ".bat"),
              ("exit\r\n:killLockFile\r\ndel \"" + lock + "\"\r\nif exist \"" + lock + "\" (goto killLockFile)\r\n").toUtf8());
    EXPECT_EQ(readFile(home() + "/~" + a.id + ".lck"), "10:00:00\r\n");
    EXPECT_TRUE(readFile(home() + "/thread" + b.id + ".bat").startsWith("rem one\r\nrem two\r\n:killLockFile\r\n"));
}

TEST_F(ThreadTest, AnOverdueThreadAsksAndCancelCleansUp)
{
    fixClock(QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)));
    clsThread t;
    t.launch("sleep 60", 5); // a batch that hangs
    QThread::msleep(300);
    EXPECT_TRUE(t.isOpen());
    advanceClock(3000);
    EXPECT_TRUE(t.isOpen()); // looked: the lock is there, not yet overdue
    advanceClock(3000);
    expectMsgBox("I think something went wrong", dialogs::vbNo);
    EXPECT_TRUE(t.isOpen());
    EXPECT_TRUE(asked().value(asked().size() - 1).endsWith("\r\nCANCEL = Cancel the thread and move on"));
    advanceClock(4000);
    EXPECT_TRUE(t.isOpen()); // the wait counts again from the answer
    advanceClock(2000);
    expectMsgBox("I think something went wrong", dialogs::vbCancel);
    EXPECT_FALSE(t.isOpen());
    EXPECT_EQ(threadFiles(), QStringList());
}

TEST_F(ThreadTest, AWaitAcrossMidnightIsNotOverdueAndAgeZeroNeverAsks)
{
    fixClock(QDateTime(QDate(2024, 3, 1), QTime(23, 59, 58)));
    clsThread t;
    t.launch("sleep 60", 5);
    clsThread never;
    never.launch("sleep 60", 0);
    QThread::msleep(300);
    EXPECT_TRUE(t.isOpen());
    EXPECT_TRUE(never.isOpen());
    for (int i = 0; i < 4; ++i) { // 23:59:59, 00:00:00, 00:00:01, 00:00:02
        advanceClock(1000);
        EXPECT_TRUE(t.isOpen());
        EXPECT_TRUE(never.isOpen());
    }
    advanceClock(3600 * 1000);
    expectMsgBox("I think something went wrong", dialogs::vbCancel);
    EXPECT_FALSE(t.isOpen());
    EXPECT_TRUE(never.isOpen());
    EXPECT_EQ(threadFiles().size(), 2); // the other thread's lock and batch
    never.stop();
}

// The wait learns that the batch ended when it ends, not at the next whole second: with the
// clock standing still, the lock file's going is what ends it.
TEST_F(ThreadTest, TheWaitEndsWhenTheBatchEndsNotAtTheNextSecond)
{
    fixClock(QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)));
    clsThread t;
    ASSERT_TRUE(t.launch("rem nothing to do", 300));
    // A count of looks bounds only a wait that never ends.
    EXPECT_TRUE(lookUntil([&] { return !t.isOpen(); }, 600));
    EXPECT_EQ(threadFiles(), QStringList());
    EXPECT_FALSE(frmMain::get()->picHourglass->isVisibleTo(frmMain::get()));
    EXPECT_EQ(rt::timeText(), "10:00:00");
}

// A batch whose command processor ends before the batch's last line (an "exit" in it, or the
// processor killed, or its window closed) leaves its lock file: the wait ends all the same, at
// the processor's end and not at the next second, and says why.
TEST_F(ThreadTest, TheWaitEndsWhenTheProcessorEndsWithoutItsLastLine)
{
    const otherProcess::EndsWhatNames leftovers(tmp()); // whatever fails, nothing of it runs on
    const QString sleep = otherProcess::ownProgram(tmp(), "sleep"); // named by this test's folder
    fixClock(QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)));
    for (const QString& command : {QString("exit"), "\"" + win(sleep) + "\" 59.7"}) {
        SCOPED_TRACE(command.toStdString());
        clsThread t;
        ASSERT_TRUE(t.launch(command, 0));
        if (command != "exit") { // killed from outside, once what it runs has started
            pid_t processor = 0;
            lookUntil([&] {
                return (processor = otherProcess::processorOf(home())) != 0 && otherProcess::anyNames(sleep + " 59.7");
            }, 1000, 10);
            ASSERT_GT(processor, 0);
            ASSERT_TRUE(otherProcess::anyNames(sleep + " 59.7"));
            kill(processor, SIGKILL);
        }
        EXPECT_TRUE(lookUntil([&] { return !t.isOpen(); }, 600)); // looks bound only a wait that never ends
        EXPECT_TRUE(t.lost());
        EXPECT_FALSE(t.stopped());
        EXPECT_TRUE(QString::fromUtf8(readFile(home() + "/debug.log"))
                        .contains("Error in clsThread.isOpen() : the command processor ended before its batch did: [" +
                                  command + "]"));
        EXPECT_EQ(threadFiles(), QStringList());
        EXPECT_FALSE(frmMain::get()->picHourglass->isVisibleTo(frmMain::get()));
        EXPECT_EQ(rt::timeText(), "10:00:00");
        EXPECT_FALSE(otherProcess::anyNames(sleep + " 59.7")); // what it ran went with it
    }
}

// A batch whose lock file went while its command processor runs on (it is at its last lines on a
// busy machine, or someone else removed the file) has ended only once its processor has: the
// wait is not cut short by any clock, nothing of the batch is ended, and the batch counts as
// whole when its processor ends well.
TEST_F(ThreadTest, ABatchWhoseLockFileWentAwayIsWaitedForUntilItsProcessorEnds)
{
    const otherProcess::EndsWhatNames leftovers(tmp()); // whatever fails, nothing of it runs on
    const QString sleep = otherProcess::ownProgram(tmp(), "sleep"); // named by this test's folder
    fixClock(QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)));
    clsThread t;
    ASSERT_TRUE(t.launch("sh -c \"'" + sleep + "' 59.3; echo done > '" + tmp("done") + "'\"", 0));
    ASSERT_TRUE(lookUntil([&] { return otherProcess::anyNames(sleep + " 59.3"); }, 600));
    ASSERT_TRUE(QFile::remove(home() + "/~" + t.id + ".lck"));
    for (int look = 0; look < 4; ++look) {
        advanceClock(6000);
        EXPECT_TRUE(t.isOpen()) << "the wait ended by the clock while the batch's processor ran";
    }
    EXPECT_TRUE(otherProcess::anyNames(sleep + " 59.3")) << "what the batch ran was ended";
    EXPECT_FALSE(t.lost());

    // What it runs ends: the batch runs its last lines, its processor ends, and so does the wait.
    otherProcess::endAllNaming(sleep + " 59.3");
    EXPECT_TRUE(lookUntil([&] { return !t.isOpen(); }, 600)); // looks bound only a wait that never ends
    EXPECT_FALSE(t.lost());
    EXPECT_FALSE(t.stopped());
    EXPECT_EQ(readFile(tmp("done")), "done\n");
    EXPECT_EQ(otherProcess::processorOf(home()), 0);
    EXPECT_FALSE(QString::fromUtf8(readFile(home() + "/debug.log")).contains("Error in clsThread"));
    EXPECT_EQ(threadFiles(), QStringList());
}

// A plugin script ends as its last program did, or as its own "exit" says; a program that is
// not there, and a batch ended from outside, are told apart. Nothing of the result is left.
TEST_F(ThreadTest, APluginScriptEndsAsItsLastProgramOrItsExitSays)
{
    using R = clsThread::Result;
    const std::vector<std::pair<QString, R>> cases{
        {"rem nothing runs", R::Done},
        {"sh -c \"exit 3\"", R::Failed},
        {"sh -c \"exit 3\"\r\nrem a line after it", R::Failed},
        {"sh -c \"exit 3\"\r\ntrue", R::Done},
        {"sh -c \"kill -9 $$\"", R::Failed},
        {"exit 2\r\ntrue", R::Failed},
        {"sh -c \"exit 3\"\r\nexit 0", R::Done},
        {"sh -c \"exit 3\"\r\nexit", R::Failed},
        {"true\r\nif not errorlevel 1 exit /b 7\r\nrem never", R::Failed},
        {"true\r\nIF ERRORLEVEL 1 (exit 0)\r\nfalse", R::Failed},
        {"no-such-program-of-ours", R::NotFound},
        {"sh -c \"kill -9 $PPID\"", R::Unknown}, // the batch itself is ended
    };
    for (const auto& [script, result] : cases) {
        SCOPED_TRACE(script.toStdString());
        clsThread t;
        ASSERT_TRUE(t.launchScript(script, 0));
        ASSERT_TRUE(waitForEnd(t));
        EXPECT_EQ(t.scriptResult(), result);
        EXPECT_EQ(QDir(home()).entryList({"~pluginResult*"}, QDir::Files), QStringList());
    }
}

// A sync's batches: the first holds one song; each next one what the last one's pace copies in
// about a second, at most eight times and at least half the last one's, by songs and by bytes.
TEST(BatchPace, EachBatchHoldsWhatTheLastOnesPaceCopiesInASecond)
{
    constexpr qint64 MB = 1048576;
    batchPace first;
    EXPECT_FALSE(first.full(0, 0));
    EXPECT_TRUE(first.full(1, 10));
    EXPECT_TRUE(first.full(0, 4 * MB)); // one large song fills it by its bytes
    EXPECT_FALSE(first.full(0, 4 * MB - 1));
    struct Case {
        const char* what;
        std::vector<std::array<qint64, 3>> ran; // songs, bytes, ms of each batch before
        size_t holds, holdsNot;                 // songs the next batch is full at, and not at
        qint64 bytesFull;                       // bytes it is full at
    };
    const Case cases[] = {
        {"fast small copies grow eightfold", {{1, 16384, 20}}, 8, 7, 4 * MB},
        {"and again", {{1, 16384, 20}, {8, 131072, 25}}, 64, 63, 5 * MB},
        {"up to what runs in a second", {{1, 16384, 20}, {8, 131072, 25}, {64, MB, 200}}, 320, 319, 5 * MB},
        {"a slow batch halves the next", {{1, 16384, 20}, {8, 131072, 25}, {64, MB, 9000}}, 32, 31, 4 * MB},
        {"never below one song", {{1, 100, 60000}}, 1, 0, 4 * MB},
        {"large songs by their bytes", {{1, 4 * MB, 20}, {8, 32 * MB, 100}}, 64, 63, 256 * MB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        batchPace p;
        for (const auto& r : c.ran)
            p.ran(static_cast<size_t>(r[0]), r[1], r[2]);
        EXPECT_TRUE(p.full(c.holds, 0));
        EXPECT_FALSE(p.full(c.holdsNot, 0));
        EXPECT_TRUE(p.full(0, c.bytesFull));
        EXPECT_FALSE(p.full(0, c.bytesFull - 1));
    }
    // A pace that stays fast reaches the most songs a batch holds, and stays there.
    batchPace fast;
    for (int i = 0; i < 10; ++i)
        fast.ran(100000, 100000, 1);
    EXPECT_TRUE(fast.full(16384, 0));
    EXPECT_FALSE(fast.full(16383, 0));
}
