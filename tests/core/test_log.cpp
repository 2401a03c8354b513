#include "coretest.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "mainwindow/frmMain.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "support/fullDisk.h"
#include "support/looks.h"
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QElapsedTimer>
#include <QSlider>
#include <QStringEncoder>
#include <QTimer>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class DebugLog : public CoreTest {};

TEST_F(DebugLog, LevelDecidesWhatIsWritten)
{
    struct {
        int level;
        bool isError;
        bool written;
    } cases[] = {{0, false, true}, {0, true, true}, {1, false, false}, {1, true, true}, {2, false, false},
                 {2, true, false}};
    for (const auto& c : cases) {
        QFile::remove(home() + "/debug.log");
        setLogLevel(c.level);
        mainModule::debugLog("two\r\nlines", c.isError);
        EXPECT_EQ(debugLogBytes(), c.written ? QByteArray("10:20:30: two\r\nlines\r\n") : QByteArray())
            << c.level << c.isError;
    }
    QFile::remove(home() + "/debug.log");
    setLogLevel(1);
    mainModule::logError("toolBox.fileExists", "53 File not found");
    EXPECT_EQ(debugLogBytes(), "10:20:30: Error in toolBox.fileExists() : 53 File not found\r\n");
}

TEST_F(DebugLog, ALogThatCannotBeWrittenIsLeftAlone)
{
    setLogLevel(0);
    QDir().mkpath(home() + "/debug.log"); // a folder where the file should be
    mainModule::debugLog("lost", true);
    frmLog::get()->tLog("still running");
    EXPECT_TRUE(frmLog::get()->text().endsWith(": still running\r\n"));

    qputenv("VELLOQUIN_HOME", (home() + "/missing/folder").toUtf8());
    mainModule::debugLog("lost too", true);
    mainModule::setStatus("fine", false);
    EXPECT_EQ(frmMain::get()->lbStatus->text(), "fine");
}

// A log another program wrote (an editor's UTF-16 with LF) takes its lines, one at a time or
// gathered, in its own code and line end.
TEST_F(DebugLog, LinesGoInTheCodeAndLineEndsOfTheLogThereBefore)
{
    setLogLevel(0);
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    writeFile(home() + "/debug.log", utf16(QStringLiteral("old\n")));
    mainModule::debugLog(QString::fromUtf8("caf\u00e9\r\nnext"));
    {
        mainModule::debugLogBatch batch;
        mainModule::debugLog("gathered");
    }
    QStringEncoder expected(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    EXPECT_EQ(debugLogBytes().toHex(' ').toStdString(),
              QByteArray(expected(QString::fromUtf8("old\n10:20:30: caf\u00e9\nnext\n10:20:30: gathered\n")))
                  .toHex(' ')
                  .toStdString());
}

// The log is held open from line to line and its form read once; when another program removed,
// replaced or wrote to it meanwhile, it is looked at again. Each line lands as a look at the file
// for each line puts it: beside the log, a copy of it takes the same lines by appendLines.
TEST_F(DebugLog, TheLogIsReadOnceAndAgainOnlyWhenAnotherProgramChangedIt)
{
    setLogLevel(0);
    const QString log = home() + "/debug.log";
    const QString copy = home() + "/copy.log";
    const auto both = [&](const QString& message) {
        mainModule::debugLog(message);
        textfile::appendLines(appPath() + "\\copy.log", textfile::splitLines("10:20:30: " + message));
    };
    const auto toBoth = [&](const QByteArray& bytes, QIODevice::OpenMode mode) {
        for (const QString& path : {log, copy}) {
            QFile f(path);
            ASSERT_TRUE(f.open(mode));
            f.write(bytes);
        }
    };
    QStringEncoder utf16(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
    const struct {
        const char* name;
        std::function<void()> change; // what another program does to the log (and its copy)
    } changes[] = {
        {"removed", [&] { QFile::remove(log), QFile::remove(copy); }},
        {"replaced by a UTF-16 file with LF", [&] { toBoth(utf16(QStringLiteral("theirs\n")), QIODevice::WriteOnly); }},
        {"a line added without its end", [&] {
             QStringEncoder inCode(QStringEncoder::Utf16BE);
             toBoth(inCode(QStringLiteral("added")), QIODevice::Append);
         }},
        {"replaced by Windows-1252 with CR", [&] { toBoth("caf\xE9\r", QIODevice::WriteOnly); }},
        {"cut short", [&] { toBoth("x", QIODevice::WriteOnly | QIODevice::Truncate); }},
    };
    const int readsBefore = textfile::Appender::opens();
    for (int i = 0; i < 200; ++i)
        both("line " + QString::number(i));
    EXPECT_EQ(textfile::Appender::opens() - readsBefore, 1) << "the log is opened and its form read once for a run of lines";
    EXPECT_EQ(readFile(log), readFile(copy));
    int changed = 0;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        c.change();
        ++changed;
        both(QString("after: ") + c.name);
        both(QString::fromUtf8("caf\u00e9 \u266a\r\ntwo lines"));
        {
            mainModule::debugLogBatch step;
            both("gathered");
        }
        EXPECT_EQ(readFile(log).toHex(' ').toStdString(), readFile(copy).toHex(' ').toStdString());
        EXPECT_EQ(textfile::Appender::opens() - readsBefore, 1 + changed);
    }
}

// A line the disk has no room for is not left cut in the log, and the next line, once there is
// room, goes in whole after the last whole one.
TEST_F(DebugLog, ALineTheDiskCannotTakeLeavesNoPartAndTheNextGoesInWhole)
{
    setLogLevel(0);
    mainModule::debugLog("first");
    const QByteArray first = "10:20:30: first\r\n";
    ASSERT_EQ(debugLogBytes(), first);
    {
        FileSizeLimit full(first.size() + 8);
        ASSERT_TRUE(full.ok());
        mainModule::debugLog("a line longer than the room that is left");
        EXPECT_EQ(debugLogBytes(), first);
    }
    mainModule::debugLog("second");
    EXPECT_EQ(debugLogBytes(), first + "10:20:30: second\r\n");
}

// A pipe named as the log, which another program reads, neither holds the start nor takes the
// log's lines: it goes as a log that cannot be opened, and the lines go to a file of its name.
TEST_F(DebugLog, APipeNamedAsTheLogGoesAtTheStartAndTheLinesGoToAFile)
{
    setLogLevel(0);
    const QByteArray log = QFile::encodeName(home() + "/debug.log");
    ASSERT_EQ(::mkfifo(log.constData(), 0600), 0);
    const int reader = ::open(log.constData(), O_RDWR | O_NONBLOCK); // a reader, so nothing waits here
    ASSERT_GE(reader, 0);
    mainModule::capDebugLog();
    mainModule::debugLog("after the pipe");
    char taken[64];
    EXPECT_LT(::read(reader, taken, sizeof taken), 0) << "the line went into the pipe";
    ::close(reader);
    struct stat st {};
    ASSERT_EQ(::stat(log.constData(), &st), 0);
    ASSERT_TRUE(S_ISREG(st.st_mode)) << "the pipe stands as the log";
    EXPECT_EQ(debugLogBytes(), "10:20:30: after the pipe\r\n");
}

// A step that meets one error for many files writes the first few of each kind and then, at its
// end, how many more there were; outside a step each is written. Other lines are all written, in
// their order.
TEST_F(DebugLog, ManyErrorsOfOneKindInAStepAreCountedAfterTheFirstFew)
{
    setLogLevel(1);
    const auto gone = [](int i) {
        mainModule::debugLogAlike("Error accessing file [C:\\gone\\" + QString::number(i) + ".mp3].  76 : Path not found",
                                  "Error accessing file [...].  76 : Path not found");
    };
    {
        mainModule::debugLogBatch step;
        for (int i = 1; i <= 25; ++i) {
            gone(i);
            mainModule::debugLog("Song File [" + QString::number(i) + "] does not exist", true);
            if (i % 10 == 0)
                mainModule::debugLogAlike("Error in x() : 13 Type mismatch", "Error in x() : 13 Type mismatch");
            mainModule::debugLogAlike("not an error", "not an error", false); // below the level: not counted
        }
    }
    QStringList expected;
    for (int i = 1; i <= 25; ++i) {
        if (i <= 10)
            expected << "10:20:30: Error accessing file [C:\\gone\\" + QString::number(i) + ".mp3].  76 : Path not found";
        expected << "10:20:30: Song File [" + QString::number(i) + "] does not exist";
        if (i % 10 == 0)
            expected << "10:20:30: Error in x() : 13 Type mismatch";
    }
    expected << "10:20:30: Error accessing file [...].  76 : Path not found (15 more like this in the same step, "
                "not written one by one)";
    EXPECT_EQ(QString::fromUtf8(debugLogBytes()).split("\r\n", Qt::SkipEmptyParts), expected);

    // The next step counts afresh, and outside a step every line is written.
    QFile::remove(home() + "/debug.log");
    {
        mainModule::debugLogBatch step;
        for (int i = 1; i <= 11; ++i)
            gone(i);
    }
    for (int i = 1; i <= 12; ++i)
        gone(i);
    EXPECT_EQ(debugLogBytes().count("76 : Path not found"), 10 + 1 + 12);
    EXPECT_EQ(debugLogBytes().count("(1 more like this in the same step"), 1);
}

class Status : public CoreTest {};

TEST_F(Status, WithoutFadingTheTextIsBlackAndRecorded)
{
    frmSettings::get()->chkNoDissolve->setChecked(true);
    int greys = 0;
    mainModule::setFadeHook([&](int) { ++greys; });
    mainModule::setStatus("first", true);
    mainModule::setStatus("second", false);
    EXPECT_EQ(greys, 0);
    QLabel* lb = frmMain::get()->lbStatus;
    EXPECT_EQ(lb->text(), "second");
    EXPECT_EQ(lb->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_EQ(frmLog::get()->text(), "\r\n---10:20:30---\r\nfirst\r\n---\r\n---10:20:30---\r\nsecond\r\n---");
}

// Notices the user did not ask for stand on the status line one after the other, each for its
// reading time, before the start's own message; after the start an answer to the user shows at
// once, and a notice that waits comes once the answer has stood.
TEST_F(Status, NoticesStandInTurnAndAWaitingOneComesAfterTheUsersAnswer)
{
    frmSettings::get()->chkNoDissolve->setChecked(true);
    QLabel* lb = frmMain::get()->lbStatus;
    const auto next = [lb](const QString& from) -> std::string {
        lookUntil([&] { return lb->text() != from; }, 400);
        return lb->text().toStdString();
    };
    mainModule::setStarting(true);
    mainModule::setNotice("one");
    mainModule::setNotice("two");
    mainModule::setStatus("the library opened", false);
    EXPECT_EQ(lb->text(), "one");
    EXPECT_EQ(next("one"), "two");
    mainModule::setStarting(false);
    mainModule::setNotice("three");
    EXPECT_EQ(lb->text(), "two");
    mainModule::setStatus("an answer", false);
    EXPECT_EQ(lb->text(), "an answer");
    EXPECT_EQ(next("an answer"), "three");
    const QString log = frmLog::get()->text();
    QStringList order;
    for (const char* said : {"one", "two", "the library opened", "three", "an answer"})
        order << QString::number(log.indexOf("\r\n" + QString(said) + "\r\n"));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), [](const QString& a, const QString& b) {
        return a.toInt() < b.toInt();
    })) << order.join(' ').toStdString();
    EXPECT_FALSE(order.contains("-1")) << order.join(' ').toStdString();
}

TEST_F(Status, FadeStepsThroughTheGreys)
{
    QList<int> greys;
    QString textWhenWhite;
    mainModule::setFadeHook([&](int g) {
        greys << g;
        if (g == 255)
            textWhenWhite = frmMain::get()->lbStatus->text();
        advanceClock(10);
    });
    frmMain::get()->lbStatus->setText("old");
    frmSettings::get()->sldFadeSpeed->setValue(20);
    mainModule::setStatus("new", true);
    QList<int> expected;
    for (int g = 0; g <= 255; g += 20)
        expected << g;
    for (int g = 255; g >= 0; g -= 20)
        expected << g;
    EXPECT_EQ(greys, expected);
    EXPECT_EQ(textWhenWhite, "new");
    EXPECT_EQ(frmMain::get()->lbStatus->palette().color(QPalette::WindowText), QColor(15, 15, 15));

    greys.clear();
    frmSettings::get()->sldFadeSpeed->setValue(10);
    mainModule::setStatus("again", true);
    EXPECT_EQ(greys.size(), 52);
    EXPECT_EQ(frmMain::get()->lbStatus->palette().color(QPalette::WindowText), QColor(5, 5, 5));
}

TEST_F(Status, AFadeRunsOnItsTimerAfterTheCallAndTheLastMessageStays)
{
    // The real clock: a grey each time it shows another value.
    mainModule::setFadeHook({});
    rt::setClock({});
    rt::setTickSource({});
    QLabel* lb = frmMain::get()->lbStatus;
    lb->setText("old");
    QStringList shown{"old"}; // every text the line showed, looked at every millisecond
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (shown.last() != lb->text())
            shown << lb->text();
    });
    look.start(1);

    // Nothing else runs inside the call, and the old text is still there when it returns.
    bool ranInside = false;
    QTimer::singleShot(0, [&ranInside] { ranInside = true; });
    mainModule::setStatus("first", true);
    EXPECT_FALSE(ranInside) << "the program ran inside the status call";
    EXPECT_EQ(lb->text().toStdString(), "old");
    // A second message while the first fades: the one given last is the one shown.
    const quint64 ticksBefore = mainModule::statusFadeTicks();
    mainModule::setStatus("second", true);
    QElapsedTimer waited;
    waited.start();
    while (!(lb->text() == "second" && lb->palette().color(QPalette::WindowText) == QColor(5, 5, 5)) &&
           waited.elapsed() < 20000)
        waitEvents(10);
    // The fade sleeps between its looks at the clock: its timer wakes it each millisecond, and
    // the clock shows another value at least every 10 ms, some 10 wakes a grey. Each of its 52
    // greys would take thousands of wakes were it to spin.
    const quint64 ticks = mainModule::statusFadeTicks() - ticksBefore;
    EXPECT_LE(ticks, 52u * 30) << ticks << " wakes over a fade of 52 greys";
    EXPECT_EQ(lb->palette().color(QPalette::WindowText), QColor(5, 5, 5));
    EXPECT_EQ(shown, QStringList({"old", "second"}));
    // Both are in the status log, in order.
    const QString log = frmLog::get()->text();
    EXPECT_LT(log.indexOf("\r\nfirst\r\n"), log.indexOf("\r\nsecond\r\n"));
    EXPECT_GE(log.indexOf("\r\nfirst\r\n"), 0);

    // A text put into the line directly while a message fades (a progress count) is newer: it
    // stays, in black.
    mainModule::setStatus("third", true);
    lb->setText("12 remaining");
    waited.restart();
    while (waited.elapsed() < 1000)
        waitEvents(10);
    EXPECT_EQ(lb->text().toStdString(), "12 remaining");
    EXPECT_EQ(lb->palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

TEST_F(Status, AMessageGivenWhileTheLastOneFadesInIsShownAndStays)
{
    // The fade goes a grey each time the clock shows another value. Here the clock moves only
    // at the look below, a hundredth of a second a turn: the look sees every grey of the fade,
    // however late the machine lets the loop turn.
    mainModule::setFadeHook({});
    const auto clock = std::make_shared<QDateTime>(QDateTime::currentDateTime());
    rt::setClock([clock] { return *clock; });
    rt::setTickSource({});
    QLabel* lb = frmMain::get()->lbStatus;
    const auto grey = [lb] { return lb->palette().color(QPalette::WindowText).red(); };
    // Early, half-way and late in the fade-in of the first message (it comes in from 255).
    for (const int below : {256, 130, 60}) {
        SCOPED_TRACE(below);
        bool given = false, fadingWhenGiven = false;
        frmSettings::get()->chkNoDissolve->setChecked(true);
        mainModule::setStatus("old", false);
        frmSettings::get()->chkNoDissolve->setChecked(false);
        mainModule::setStatus("first", true);
        // The second message comes from the event loop, as a click would, once "first" is in
        // and on its way to black, while its fade still runs.
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!given && lb->text() == "first" && grey() < below) {
                given = true;
                fadingWhenGiven = mainModule::statusFading();
                mainModule::setStatus("second", true);
            }
            *clock = clock->addMSecs(10);
        });
        look.start(1);
        QElapsedTimer waited;
        waited.start();
        while (!(given && !mainModule::statusFading()) && waited.elapsed() < 60000)
            waitEvents(10);
        look.stop();
        ASSERT_TRUE(given) << "the first message never came in";
        EXPECT_TRUE(fadingWhenGiven);
        EXPECT_FALSE(mainModule::statusFading());
        EXPECT_EQ(lb->text().toStdString(), "second");
        EXPECT_LE(grey(), 10) << "the message is not shown in (nearly) black";
        // And it stays.
        waitEvents(300);
        EXPECT_EQ(lb->text().toStdString(), "second");
    }
}

TEST_F(Status, StatusLogIsEmptiedPast32000Characters)
{
    frmSettings::get()->chkNoDissolve->setChecked(true);
    const QString entry = "\r\n---10:20:30---\r\nnext\r\n---";
    frmLog::get()->setText(QString(32000, 'x'));
    mainModule::setStatus("next", false);
    EXPECT_EQ(frmLog::get()->text(), QString(32000, 'x') + entry);

    frmLog::get()->setText(QString(32001, 'x'));
    mainModule::setStatus("next", false);
    EXPECT_EQ(frmLog::get()->text(), entry);
}

// Messages said at one time are logged as the same messages said one by one, the log emptied
// past 32,000 characters between them as it would be; the last one stands on the line.
TEST_F(Status, MessagesSaidAtOneTimeAreLoggedAsOneByOne)
{
    frmSettings::get()->chkNoDissolve->setChecked(true);
    const QStringList said{"first", "second", "third"};
    for (const int before : {0, 31950, 31990, 32001}) {
        frmLog::get()->setText(QString(before, 'x'));
        for (const QString& text : said)
            mainModule::setStatus(text, false);
        const QString oneByOne = frmLog::get()->text();
        frmLog::get()->setText(QString(before, 'x'));
        mainModule::setStatuses(said, false);
        EXPECT_EQ(frmLog::get()->text(), oneByOne) << before;
        EXPECT_EQ(frmMain::get()->lbStatus->text(), "third");
    }
}

// What is said while the status log's window is hidden is in its box once it shows, as in a box
// that saw each message come; while hidden, the messages cost no layout of the box: it is not
// changed until it shows.
TEST_F(Status, MessagesSaidWhileTheLogIsHiddenAreInItsBoxWhenItShows)
{
    frmSettings::get()->chkNoDissolve->setChecked(true);
    frmLog* log = frmLog::get();
    const auto box = [log] { return log->txtLog->toPlainText().replace("\n", "\r\n"); };
    int boxChanges = 0;
    const QMetaObject::Connection counting = QObject::connect(
        log->txtLog->document(), &QTextDocument::contentsChanged, log, [&boxChanges] { ++boxChanges; });
    // A scan's counts: 100 turns of 20 messages, the log emptied past 32,000 characters between
    // them; the changes of the box they made.
    const auto say = [&boxChanges] {
        const int before = boxChanges;
        for (int turn = 0; turn < 100; ++turn) {
            QStringList said;
            for (int k = 0; k < 20; ++k)
                said << QString::number(turn * 20 + k) + " scanned.  0 missing so far...";
            mainModule::setStatuses(said, false);
        }
        return boxChanges - before;
    };
    log->setText(QString());
    log->show();
    EXPECT_GE(say(), 100);
    const QString seenComing = box();
    EXPECT_EQ(seenComing, log->text());
    log->hide();
    log->setText(QString());
    EXPECT_EQ(say(), 0);
    log->show();
    EXPECT_EQ(box(), log->text());
    EXPECT_EQ(box(), seenComing);
    QObject::disconnect(counting);
    log->hide();
}

TEST_F(Status, RunningReportRestartsPast32699Characters)
{
    setLogLevel(0);
    const QString line = "10:20:30: synced 3 songs\r\n";
    frmLog::get()->setText(QString(32699 - line.size(), 'x'));
    frmLog::get()->tLog("synced 3 songs");
    EXPECT_EQ(frmLog::get()->text().size(), 32699);

    frmLog::get()->setText(QString(32690, 'x'));
    frmLog::get()->tLog("synced 3 songs");
    EXPECT_EQ(frmLog::get()->text(), line);
    EXPECT_EQ(debugLogBytes(), QByteArray("10:20:30: synced 3 songs\r\n").repeated(2));
}

TEST_F(Status, TipsGoRoundInOrderAfterARandomStart)
{
    frmSettings::get()->chkNoDissolve->setChecked(true);
    mainModule::showTip(false);
    const int first = mainModule::lastTipIndex();
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 31);
    EXPECT_EQ(frmMain::get()->lbStatus->text(), "Tip:" + mainModule::tipText(first));
    mainModule::showTip(true);
    EXPECT_EQ(mainModule::lastTipIndex(), first == 31 ? 1 : first + 1);

    while (mainModule::lastTipIndex() != 31)
        mainModule::showTip(true);
    mainModule::showTip(true);
    EXPECT_EQ(mainModule::lastTipIndex(), 1);
    EXPECT_EQ(frmMain::get()->lbStatus->text(),
              "Tip:Click the speaker to play checked songs or drag a song onto the button to play it.");

    registry::saveSetting("velloquin", "general", "makerWebSite", "http://maker.example");
    EXPECT_EQ(mainModule::tipText(28), "Find video tutorials on a video-sharing site: http://maker.example");
    for (int i = 1; i <= 31; ++i)
        EXPECT_FALSE(mainModule::tipText(i).isEmpty()) << i;
}

TEST_F(Status, StatusBarOpensTheLogAndShowsTheNextTip)
{
    frmSettings::get()->chkNoDissolve->setChecked(true);
    QLabel* lb = frmMain::get()->lbStatus;
    frmMain::get()->show();
    const QPointF at(2, 2);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, lb->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(lb, &dbl);
    EXPECT_TRUE(frmLog::get()->isVisible());

    mainModule::showTip(true);
    const int before = mainModule::lastTipIndex();
    QMouseEvent right(QEvent::MouseButtonPress, at, lb->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(lb, &right);
    EXPECT_EQ(mainModule::lastTipIndex(), before == 31 ? 1 : before + 1);
}
