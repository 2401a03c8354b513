/*
 * The fixture every test derives from: SetUp gives the program a home, a CD folder and a player
 * folder under the test's own temporary root, routes every dialog the program asks to a queue of
 * expected questions, and puts the program's clock under the test's hand. Questions are answered
 * strictly in the order they were expected, and TearDown fails the test for each one that never
 * came, then undoes the environment, hooks and windows SetUp and the test put in place. The clock
 * helpers (fixClock, advanceClock, fastClock) replace the runtime's clock and tick source, and the
 * other helpers write and read host files, click widgets and run work as a user without rights in
 * a forked child.
 */
#include "fixture.h"
#include "support/ownFolders.h"
#include "platform/MediaPlayer.h"
#include "platform/Winsock.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "library/trashMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QDirIterator>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

QString VqTest::rootTemplate()
{
    // Set only while a test runs: a process that has it at its start was started by that test.
    const QString parent = qEnvironmentVariable(kParentRoot);
    // A stale variable naming a folder that is gone falls back to the system's temporary folder;
    // otherwise a child test's root lies inside its parent's, so it goes when the parent's does.
    if (!parent.isEmpty() && QFileInfo(parent).isDir())
        return parent + "/child-test-XXXXXX";
    return QDir::tempPath() + "/" + QCoreApplication::applicationName() + "-XXXXXX";
}

VqTest::~VqTest()
{
    // Names that are not text too, which the folder's own removal would leave behind.
    if (m_root.isValid())
        removeTree(m_root.path());
}

void VqTest::SetUp()
{
    ASSERT_TRUE(m_root.isValid());
    // Any test process started from here finds this variable, and rootTemplate nests its root in
    // this one.
    qputenv(kParentRoot, m_root.path().toLocal8Bit());
    m_home = m_root.filePath("prog");
    m_cd = m_root.filePath("cd");
    m_player = m_root.filePath("player");
    QDir().mkpath(m_home);
    QDir().mkpath(m_cd);
    QDir().mkpath(m_player);
    qputenv("VELLOQUIN_HOME", m_home.toUtf8());
    qputenv("VELLOQUIN_SETTINGS", m_root.filePath("settings.ini").toUtf8());
    // C is the host's root, and D and E point at this test's cd and player folders, each followed
    // by the kind and name the program is to see.
    qputenv("VELLOQUIN_DRIVES", QString("C=/;D=%1:CDRom:AUDIOCD;E=%2:USB:PLAYER1").arg(m_cd, m_player).toUtf8());
    // Unset so no value from the environment the tests were started in reaches the program.
    qunsetenv("VELLOQUIN_WINVER");
    MediaPlayer::setSilentBackend(true);
    Winsock::setLoopbackOnly(true);
    registry::reset();
    drives::reload();
    dialogs::setResponder([this](const dialogs::Question& q) { return respond(q); });
    // The status bar fade waits for the clock to move at every grey: each grey moves this
    // clock on by 10 ms, so a faded message takes no real time in a test.
    m_skew = 0;
    // With a skew of 0 this is the real clock until the fade hook moves it on.
    rt::setClock([this] { return QDateTime::currentDateTime().addMSecs(m_skew); });
    mainModule::setFadeHook([this](int) {
        // Once fixClock has fixed the clock, the hook moves that fixed clock; before that, it
        // moves the skew added to the real clock.
        if (m_clock.isValid())
            advanceClock(10);
        else
            m_skew += 10;
    });
}

void VqTest::TearDown()
{
    qunsetenv(kParentRoot);
    // Stopped before m_clock is cleared, since its timer moves m_clock on every 5 ms.
    stopFastClock();
    dialogs::setResponder({});
    mainModule::setFadeHook({});
    m_clock = QDateTime();
    rt::setClock({});
    rt::setTickSource({});
    turnAtEveryLook(false);
    for (const Expectation& e : m_expected)
        ADD_FAILURE() << "expected question never came: " << e.contains.toStdString();
    m_expected.clear();
    frmPlayer::unload();
    MediaPlayer::setSilentBackendPlayable(true);
    MediaPlayer::setCheckProgram(QString());
    frmMain::unload();
    frmSettings::unload();
    trashMan::reset(); // songs one test put into the trash never come back in another
    registry::reset();
}

void VqTest::playerReachesEnd()
{
    frmPlayer::get()->wmp->simulatePlayState(MediaPlayer::MediaEnded);
    frmMain::get()->tmrPlayback_Timer();
}

QString VqTest::appPath() const { return win(m_home); }

QString VqTest::tmp(const QString& rel) const
{
    return rel.isEmpty() ? m_root.path() : m_root.filePath(rel);
}

QString VqTest::win(const QString& hostPath) { return drives::toWindows(hostPath); }

void VqTest::expectMsgBox(const QString& contains, int answer)
{
    m_expected.push_back({dialogs::Kind::MsgBox, contains, answer, {}});
}
void VqTest::expectMsgBox(const QString& contains, std::function<int()> answerWhenAsked)
{
    m_expected.push_back({dialogs::Kind::MsgBox, contains, 0, [answerWhenAsked](QWidget*) { return answerWhenAsked(); }});
}
void VqTest::expectInputBox(const QString& contains, const QString& answer)
{
    m_expected.push_back({dialogs::Kind::InputBox, contains, answer, {}});
}
void VqTest::expectOpenFile(const QString& contains, const QString& answer)
{
    m_expected.push_back({dialogs::Kind::OpenFile, contains, answer, {}});
}
void VqTest::expectSaveFile(const QString& contains, const QString& answer)
{
    m_expected.push_back({dialogs::Kind::SaveFile, contains, answer, {}});
}
void VqTest::expectModal(const QString& contains, std::function<int(QWidget*)> act)
{
    m_expected.push_back({dialogs::Kind::Modal, contains, 0, std::move(act)});
}

QVariant VqTest::respond(const dialogs::Question& q)
{
    m_asked << q.text;
    const bool isText = q.kind == dialogs::Kind::InputBox || q.kind == dialogs::Kind::OpenFile ||
                        q.kind == dialogs::Kind::SaveFile;
    // What a dismissed dialog gives: an empty string for the text dialogs, vbCancel for a message
    // box, 0 for a modal window.
    const QVariant refuse = isText ? QVariant(QString()) : QVariant(q.kind == dialogs::Kind::MsgBox ? dialogs::vbCancel : 0);
    if (m_expected.empty()) {
        ADD_FAILURE() << "unexpected question: " << q.text.toStdString();
        return refuse;
    }
    // A question that does not match still uses up the expectation at the front, so the next
    // question is compared against the one after it.
    Expectation e = m_expected.front();
    m_expected.pop_front();
    if (e.kind != q.kind || !q.text.contains(e.contains)) {
        ADD_FAILURE() << "question \"" << q.text.toStdString() << "\" does not match the expected \""
                      << e.contains.toStdString() << "\"";
        return refuse;
    }
    // An answer function wins over the stored answer, and it is called only when the question
    // comes.
    if (e.act)
        return e.act(q.window);
    // A modal window with nothing to do is closed with 0.
    if (e.kind == dialogs::Kind::Modal)
        return 0;
    return e.answer;
}

void VqTest::fixClock(const QDateTime& t)
{
    m_clock = t;
    const QDateTime start = t;
    rt::setClock([this] { return m_clock; });
    // Ticks count from 1000000 at the moment the clock is fixed and move with it: after
    // advanceClock(250) the tick source gives 1000250.
    rt::setTickSource([this, start] { return start.msecsTo(m_clock) + 1000000; });
}

// Meant for after fixClock; an invalid m_clock stays invalid however far it is moved.
void VqTest::advanceClock(int msecs) { m_clock = m_clock.addMSecs(msecs); }

void VqTest::fastClock()
{
    fixClock(QDateTime(QDate(2025, 5, 6), QTime(9, 0, 0)));
    // Only the clock is fixed here; the tick source goes back to the runtime's own.
    rt::setTickSource({});
    m_fastTick = std::make_unique<QTimer>();
    // Every 5 ms of the event loop the clock moves 1 s, about 200 s of program time per real
    // second, and only while the event loop runs.
    QObject::connect(m_fastTick.get(), &QTimer::timeout, [this] { advanceClock(1000); });
    m_fastTick->start(5);
}

void VqTest::stopFastClock() { m_fastTick.reset(); }

void VqTest::writeFile(const QString& hostPath, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(hostPath).absolutePath());
    QFile f(hostPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << hostPath.toStdString();
    f.write(bytes);
}

QByteArray VqTest::readFile(const QString& hostPath)
{
    QFile f(hostPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

double VqTest::processCpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    // User and system time together: 1 s 500000 µs of user time and 250000 µs of system time give
    // 1.75.
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// The widget's centre: a 100 by 40 widget is clicked at (50, 20).
void VqTest::click(QWidget* w) { click(w, QPointF(w->width() / 2.0, w->height() / 2.0)); }

void VqTest::click(QWidget* w, const QPointF& at)
{
    // The press reports the left button as held; the release that follows reports no button held.
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void VqTest::writeWriteOnlyFile(const QString& hostPath, const QByteArray& bytes)
{
    writeFile(hostPath, bytes);
    ::chmod(QFile::encodeName(hostPath).constData(), 0200);
}

bool VqTest::asUserWithoutRights(const std::function<void()>& work)
{
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    if (root) {
        // The test's folder and everything in it become the user's (the folders above it, the
        // system's temporary folder, stay as they are).
        const QByteArray top = QFile::encodeName(tmp());
        // Each lchown runs before `&& given` is checked, so every entry is changed even after one
        // fails, and given ends true only if all succeeded.
        bool given = ::lchown(top.constData(), kNobody, kNobody) == 0;
        QDirIterator it(tmp(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            given = ::lchown(QFile::encodeName(it.next()).constData(), kNobody, kNobody) == 0 && given;
        if (!given) {
            ADD_FAILURE() << "the test's folder could not be given to the user without rights: " << std::strerror(errno);
            return false;
        }
    }
    // What the child says: 'p' its checks held, 'f' one failed, 'u' it could not be the user,
    // 'r' it could not reach the test's folder; then the system's error number.
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe to the child: " << std::strerror(errno);
        return false;
    }
    // Flushed before fork, so text still buffered is not written twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        char outcome = 'p';
        int error = 0;
        // Groups and the group id are given up before the user id, since after setuid the process
        // may no longer change them.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            outcome = 'u';
            error = errno;
        } else if (::access(QFile::encodeName(tmp()).constData(), R_OK | W_OK | X_OK) != 0) {
            outcome = 'r';
            error = errno;
        } else {
            work();
            for (const Expectation& e : m_expected)
                ADD_FAILURE() << "expected question never came (as the user without rights): " << e.contains.toStdString();
            // Failures recorded in the child stay in the child; its outcome byte is how the parent
            // learns of them.
            outcome = HasFailure() ? 'f' : 'p';
        }
        std::fflush(stdout);
        std::fflush(stderr);
        // One byte of outcome, then the error number; _exit ends the child without running the
        // parent's exit handlers or static destructors.
        [[maybe_unused]] ssize_t n = ::write(fds[1], &outcome, 1);
        n = ::write(fds[1], &error, sizeof error);
        ::_exit(0);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        ADD_FAILURE() << "no child process: " << std::strerror(errno);
        return false;
    }
    char outcome = 0;
    int error = 0;
    // A child that died before it wrote closes the pipe, so the reads come up short and told stays
    // false.
    const bool told = ::read(fds[0], &outcome, 1) == 1 && ::read(fds[0], &error, sizeof error) == ssize_t(sizeof error);
    ::close(fds[0]);
    int status = 0;
    // A wait cut short by a signal is retried until the child is reaped.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!told || !WIFEXITED(status)) {
        ADD_FAILURE() << "the child that ran as the user without rights ended without its answer"
                      << (WIFSIGNALED(status) ? " (signal " + std::to_string(WTERMSIG(status)) + ")" : std::string());
        return false;
    }
    // GTEST_SKIP returns from the function it is written in, so it sits in a lambda; the test is
    // marked skipped and this function still returns false.
    const auto skip = [](const std::string& why) { GTEST_SKIP() << why; };
    switch (outcome) {
    case 'u':
        skip("the system does not let this test's child process be a user without root rights (" +
             std::string(std::strerror(error)) + ")");
        return false;
    case 'r':
        skip("the user without root rights cannot reach the test's folder " + tmp().toStdString() +
             " (a folder above it is closed to it: " + std::string(std::strerror(error)) + ")");
        return false;
    case 'f':
        ADD_FAILURE() << "a check made as the user without rights failed (above)";
        // The work ran, so true; its own failures were already reported by the child, and this one
        // marks the test failed here too.
        return true;
    default:
        return true;
    }
}
