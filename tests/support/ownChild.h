#pragma once
#include <QFile>
#include <QProcess>
#include <sys/syscall.h>
#include <unistd.h>

// Signals to a program the test started, sent only while it is provably the test's own child:
// a process that has ended has no number (QProcess gives 0, and a signal to 0 would reach the
// test's whole process group, the test runner with it), and a number collected may already be
// another program's.
namespace ownChild {

// The parent of a process, from /proc; 0 when it is gone.
inline pid_t parentOf(pid_t pid)
{
    QFile stat("/proc/" + QString::number(pid) + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // "pid (name) state ppid ...": the name may hold anything, so read after its last ")".
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? pid_t(fields.at(1).toLongLong()) : 0;
}

// Sends the signal to the program while it runs and is this process's child; false otherwise.
inline bool signal(const QProcess& program, int number)
{
    const pid_t pid = pid_t(program.processId());
    if (program.state() != QProcess::Running || pid <= 0)
        return false;
    // The descriptor names one process for good: once it is known to be this process's child,
    // the signal can reach no other.
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return false;
    const bool sent = parentOf(pid) == getpid() && syscall(SYS_pidfd_send_signal, fd, number, nullptr, 0) == 0;
    ::close(fd);
    return sent;
}

}
