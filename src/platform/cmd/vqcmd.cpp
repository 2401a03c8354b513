#include "platform/cmd/batch.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/textfile.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <vector>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The command processor leads a process group of its own, with every program its batch starts:
// the program that started it ends the whole group through it (Stop, Exit, a lost display),
// also a program's own children that outlive it (a shell's). Under a terminal it leads one
// already (the terminal made it a session leader).
void leadOwnGroup()
{
    if (getpgrp() == getpid())
        return;
    if (setsid() < 0)
        setpgid(0, 0);
}

// True while the process is a live member of this process's group (not yet ended: a zombie has
// ended).
bool member(pid_t pid)
{
    QFile f("/proc/" + QString::number(pid) + "/stat");
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    const QList<QByteArray> fields = close < 0 ? QList<QByteArray>() : stat.mid(close + 2).split(' ');
    if (fields.size() < 3 || fields[0].startsWith('Z') || fields[0].startsWith('X'))
        return false;
    return pid_t(fields[2].toLongLong()) == getpid();
}

// The other live members of this process's group.
std::vector<pid_t> otherMembers()
{
    std::vector<pid_t> members;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const pid_t pid = pid_t(name.toLongLong(&isNumber));
        if (isNumber && pid != getpid() && member(pid))
            members.push_back(pid);
    }
    return members;
}

// Nothing the batch started runs on after its end: what is left of the group (a program's child
// left in the background) is ended before the command processor ends, so the program that waits
// for the processor finds nothing of the batch running once it has ended.
void endGroupMembers()
{
    if (getpgrp() != getpid() || otherMembers().empty())
        return;
    std::signal(SIGTERM, SIG_IGN);
    kill(0, SIGTERM);
    for (int look = 0; look < 200 && !otherMembers().empty(); ++look)
        usleep(10000);
    // Each is signalled through a descriptor taken before it is found in the group again, so a
    // member that ended meanwhile, and whose number went to another program, is not reached.
    for (const pid_t pid : otherMembers()) {
        const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (handle < 0)
            continue;
        if (member(pid))
            syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0);
        close(handle);
    }
}

}

// The command processor: runs one batch file, "vqcmd <batch file>".
int main(int argc, char** argv)
{
    // A file size limit (a shell's "ulimit -f", a quota) is a write that fails, as on a full disk:
    // the file is left as it was and errorlevel says so, instead of the processor ending halfway.
    Batch::programsFileSizeSignal(std::signal(SIGXFSZ, SIG_IGN));
    leadOwnGroup();
    QCoreApplication app(argc, argv);
    fs::keepFolderIndexes();
    if (argc < 2) {
        std::fprintf(stderr, "usage: vqcmd <batch file>\n");
        return 2;
    }
    QString path = QString::fromLocal8Bit(argv[1]);
    if (path.size() >= 2 && path.at(1) == ':')
        path = drives::toHost(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vqcmd: cannot read %s\n", argv[1]);
        return 2;
    }
    Batch batch(textfile::splitLines(textfile::decode(f.readAll())));
    f.close();
    const int code = batch.run();
    endGroupMembers();
    return code;
}
