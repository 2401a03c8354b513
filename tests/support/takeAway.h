#pragma once
#include "support/fileHold.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

// A folder taken away under a program that writes into it, as a user or another program does it:
// removed ("rm -r"), or the volume mounted on it unmounted ("umount -l", which leaves the mount
// point as an empty folder of the disk below), each by a process of its own.
namespace takeAway {

// Every file and folder under a folder, as paths from it.
inline QStringList entriesUnder(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(folder.size());
    out.sort();
    return out;
}

// Takes the folder away; true when the process that did it succeeded.
inline bool folder(const QString& path, bool unmount)
{
    return QProcess::execute(unmount ? "umount" : "rm", {unmount ? "-l" : "-r", path}) == 0;
}

// Runs `work` (a sync); once the program's debug log `log` holds the command that copies `source`
// (a host path), the batch is held as it opens that file, `away` runs, and the batch goes on.
// True when `away` ran.
inline bool whileCopying(const QString& source, const QString& log, const std::function<void()>& away,
                         const std::function<void()>& work)
{
    const QString name = source.mid(source.lastIndexOf('/') + 1);
    FileHoldWhen held(source, [log, name] {
        QFile f(log);
        const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        return text.contains("Constructed sync command [") && text.contains("\\" + name + "\"");
    });
    bool done = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (done || !held.hold() || !held.hold()->waitedFor())
            return;
        done = true;
        away();
        held.hold()->release();
    });
    look.start(1);
    work();
    return done;
}

}
