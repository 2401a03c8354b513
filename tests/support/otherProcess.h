#pragma once
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QThread>
#include <csignal>
#include <linux/sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The processes around a batch of the program: its command processor, the programs found by
// their command lines, and another program started at the number a process had, as the system
// may give a freed number to any program.
namespace otherProcess {

// The arguments of a process, its program first; empty when it is gone.
inline QStringList commandLine(const QString& pid)
{
    QFile f("/proc/" + pid + "/cmdline");
    QStringList args;
    if (!f.open(QIODevice::ReadOnly))
        return args;
    for (const QByteArray& a : f.readAll().split('\0'))
        if (!a.isEmpty())
            args << QString::fromLocal8Bit(a);
    return args;
}

// True while a process exists at that number (one that has ended and was not yet collected by
// its parent counts).
inline bool exists(pid_t pid) { return QFileInfo::exists("/proc/" + QString::number(pid)); }

// True while a process that has not ended names the text in its command line.
inline bool anyNames(const QString& text)
{
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit() || !commandLine(pid).join(' ').contains(text))
            continue;
        QFile stat("/proc/" + pid + "/stat");
        if (stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z "))
            return true;
    }
    return false;
}

// A copy of a program of the system ("sleep") in `folder`/bin, and its path: a process started
// through it names the folder in its command line, so that a test finds what it started, and
// not what another run of the tests beside it started under the same program's name.
inline QString ownProgram(const QString& folder, const QString& program)
{
    const QString bin = QDir(folder).absoluteFilePath("bin");
    const QString copy = bin + "/" + program;
    if (!QFileInfo::exists(copy)) {
        QDir().mkpath(bin);
        QFile::copy(QStandardPaths::findExecutable(program), copy);
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return copy;
}

// Ends (SIGKILL) every process whose command line names the text, one that holds a test's own
// folder: what a test started and left running, also when the test failed. Each is signalled
// through a handle taken on it before its command line is read, so that a number given to
// another program meanwhile is never signalled.
inline void endAllNaming(const QString& text)
{
    if (text.isEmpty())
        return;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit() || static_cast<pid_t>(pid.toLongLong()) == getpid())
            continue;
        const int handle = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid.toLongLong()), 0));
        if (handle < 0)
            continue;
        if (commandLine(pid).join(' ').contains(text))
            syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0);
        ::close(handle);
    }
}

// Ends, when it goes, every process that names the text (see endAllNaming): a test holds one
// from its start, so that nothing it started outlives it, whatever failed.
class EndsWhatNames {
public:
    explicit EndsWhatNames(QString text) : m_text(std::move(text)) {}
    ~EndsWhatNames() { endAllNaming(m_text); }
    EndsWhatNames(const EndsWhatNames&) = delete;
    EndsWhatNames& operator=(const EndsWhatNames&) = delete;

private:
    QString m_text;
};

// The command processor running a batch file of the folder; 0 when none does.
inline pid_t processorOf(const QString& folder)
{
    const QString prefix = QDir(folder).absolutePath() + "/";
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QStringList args = commandLine(pid);
        if (args.size() >= 2 && QFileInfo(args.front()).fileName() == "vqcmd" && args.back().startsWith(prefix))
            return static_cast<pid_t>(pid.toLongLong());
    }
    return 0;
}

// Starts another program ("sleep 120", leading a session and process group of its own, as a
// daemon or a terminal's shell does) at exactly that process number, once the number is free
// (the process that had it has ended and been collected, waited for `waitMs` at most). 0 when
// the number stays taken or the system does not let a number be chosen.
inline pid_t startAt(pid_t pid, int waitMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (exists(pid) && clock.elapsed() < waitMs)
        QThread::msleep(5);
    const QByteArray sleep = QStandardPaths::findExecutable("sleep").toLocal8Bit();
    if (exists(pid) || sleep.isEmpty())
        return 0;
    pid_t wanted = pid;
    clone_args args{};
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<quint64>(&wanted);
    args.set_tid_size = 1;
    const long child = syscall(SYS_clone3, &args, sizeof args);
    if (child == 0) {
        setsid();
        const char* argv[] = {sleep.constData(), "120", nullptr};
        execv(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    return child > 0 ? static_cast<pid_t>(child) : 0;
}

// True while the child started by startAt runs: neither ended nor ended by a signal.
inline bool runs(pid_t child)
{
    int status = 0;
    return waitpid(child, &status, WNOHANG) == 0;
}

// Ends the child and collects it.
inline void end(pid_t child)
{
    if (child <= 0)
        return;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
}

} // namespace otherProcess
