/*
 * Finds the program folder: VELLOQUIN_HOME when set, else the binary's folder. hostPath gives it
 * as a clean absolute host path, and Path turns that into a Windows path.
 */
#include "platform/appPath.h"
#include "platform/drives.h"
#include <QCoreApplication>
#include <QDir>

namespace App {

QString hostPath()
{
    QString home = qEnvironmentVariable("VELLOQUIN_HOME");
    if (home.isEmpty())
        home = binDir();
    return QDir::cleanPath(QDir(home).absolutePath());
}

QString Path()
{
    QString p = drives::toWindows(hostPath());
    // "D:\Music\\" becomes "D:\Music", and "C:\" becomes "C:".
    while (p.size() > 3 && p.endsWith('\\'))
        p.chop(1);
    if (p.size() == 3 && p.endsWith('\\')) // "C:\" stays a root, the program adds "\" itself
        p.chop(1);
    return p;
}

QString binDir()
{
    // Without an application object, falls back to the current directory.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

}
