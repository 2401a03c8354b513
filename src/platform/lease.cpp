/*
 * Reads a process's start time from /proc to make and check run marks, and keeps leases as files
 * that are made exclusively and locked with flock. create returns the open, locked handle, which
 * is the lease until release closes it or the process ends. held tests a lease by trying a lock
 * from a second handle, and openAnywhere searches every readable /proc/<pid>/fd folder for a
 * handle on the same device and inode.
 */
#include "platform/lease.h"
#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The start of a process in clock ticks since the machine's start (the 22nd field of its stat
// line); "" when no such process runs.
QString startOf(qint64 pid)
{
    QFile f("/proc/" + QString::number(pid) + "/stat");
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray stat = f.readAll();
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return QString();
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Fields from the state on: the start time is the 20th of them.
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

}

namespace lease {

QString runMark()
{
    // Computed once, since neither part changes while the run lives. If /proc gives no start, the
    // mark ends in a bare dash, which markLives reads as no mark and so as living.
    static const QString mark = QString::number(getpid()) + "-" + startOf(getpid());
    return mark;
}

bool markLives(const QString& mark)
{
    const qsizetype dash = mark.indexOf(u'-');
    bool numberOk = false, startOk = false;
    const qint64 pid = mark.left(dash).toLongLong(&numberOk);
    mark.mid(dash + 1).toULongLong(&startOk);
    if (dash <= 0 || !numberOk || !startOk || pid <= 0)
        return true;
    const QString start = startOf(pid);
    // A missing /proc entry means the run has ended. A live process of that number but with
    // another start means the number was reused, so the marked run has ended too.
    return start.isEmpty() ? false : start == mark.mid(dash + 1);
}

int create(const QString& hostPath, const QByteArray& text)
{
    const QByteArray name = QFile::encodeName(hostPath);
    // O_EXCL makes the open fail when the file exists, so two runs can never both make the same
    // lease file.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Loops over short writes and retries on EINTR; a write of 0 bytes or any other error ends the
    // loop as a failure, and the file is removed.
    for (qsizetype done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    if (!ok) {
        ::close(fd);
        ::unlink(name.constData());
        return -1;
    }
    return fd;
}

void release(int handle)
{
    if (handle >= 0)
        ::close(handle);
}

bool held(const QString& hostPath)
{
    const QByteArray name = QFile::encodeName(hostPath);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // flock locks belong to the open file, so even this run's own lease refuses this fresh handle.
    // A shared lock that succeeds is dropped again by the close.
    const bool isHeld = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return isHeld;
}

bool openAnywhere(const QString& hostPath)
{
    struct stat file{};
    if (::stat(QFile::encodeName(hostPath).constData(), &file) != 0)
        return false;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool open = false;
    for (dirent* p = ::readdir(proc); p && !open; p = ::readdir(proc)) {
        if (p->d_name[0] < '1' || p->d_name[0] > '9')
            continue;
        const QByteArray fdFolder = QByteArray("/proc/") + p->d_name + "/fd/";
        DIR* fds = ::opendir(fdFolder.constData());
        if (!fds)
            continue;
        for (dirent* f = ::readdir(fds); f && !open; f = ::readdir(fds)) {
            struct stat target{};
            // stat follows the fd link to the file it names. A match on device and inode finds the
            // file however it was reached, and it ends both loops.
            open = f->d_name[0] != '.' && ::stat((fdFolder + f->d_name).constData(), &target) == 0 &&
                   target.st_dev == file.st_dev && target.st_ino == file.st_ino;
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return open;
}

}
