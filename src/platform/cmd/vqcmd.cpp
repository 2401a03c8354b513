#include "platform/cmd/batch.h"
#include "platform/drives.h"
#include "platform/textfile.h"
#include <QCoreApplication>
#include <QFile>
#include <csignal>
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

// Nothing the batch started runs on after its end: what is left of the group (a program's child
// left in the background) is ended with it.
void endGroupMembers()
{
    if (getpgrp() != getpid())
        return;
    std::signal(SIGTERM, SIG_IGN);
    kill(0, SIGTERM);
}

}

// The command processor: runs one batch file, "vqcmd <batch file>".
int main(int argc, char** argv)
{
    leadOwnGroup();
    QCoreApplication app(argc, argv);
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
