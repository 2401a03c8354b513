#include "core/toolBox.h"
#include "core/mainModule.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace toolBox {

// ---- Known file types

// ---- Text tools and path guessers

// ---- File tools

namespace {
QString g_lastFoundDrive;

struct fileError {
    int number = 0; // 0: none
    QString text;
};

// Why a file cannot be opened for reading, as the old file errors name it.
fileError openError(const QString& path)
{
    const QString h = fs::host(path);
    if (path.isEmpty() || h.isEmpty()) {
        if (path.size() >= 2 && path[1] == ':')
            return {68, "Device unavailable"};
        return {52, "Bad file name or number"};
    }
    const QFileInfo fi(h);
    if (fi.isDir())
        return {75, "Path/File access error"};
    if (!fi.exists())
        return fi.dir().exists() ? fileError{53, "File not found"} : fileError{76, "Path not found"};
    QFile f(h);
    if (!f.open(QIODevice::ReadOnly))
        return {70, "Permission denied"};
    return {};
}
}

bool fileExists(const QString& path)
{
    const fileError e = openError(path);
    if (e.number == 0) {
        if (path.size() >= 2 && path[1] == ':')
            g_lastFoundDrive = path.left(1);
        return true;
    }
    if (e.number != 53)
        mainModule::debugLog("Error accessing file [" + path + "].  " + QString::number(e.number) + " : " + e.text, true);
    return false;
}

QString lastFoundDrive()
{
    return g_lastFoundDrive;
}

bool killAndConfirm(const QString& path)
{
    fs::remove(path);
    doEvents();
    const fileError e = openError(path);
    if (e.number == 0)
        return false;
    if (e.number == 53)
        return true;
    mainModule::logError("toolBox.killAndConfirm", QString::number(e.number) + " " + e.text);
    return false;
}

void removeEmptyFolders(const QString& folder)
{
    // C:\a\b\c removes C:\a\b\c, then C:\a\b\, then C:\a\; a folder that stays keeps its parents.
    QString path = folder;
    for (int i = path.size() - 1; i >= 0; --i) {
        if (path[i] != '\\')
            continue;
        fs::removeDir(path);
        path = path.left(i + 1);
    }
}

QString getFileExtension(const QString& name)
{
    const int p = name.lastIndexOf('.');
    return p < 0 ? name : name.mid(p + 1);
}

bool verifyFileSize(const QString& path, double size)
{
    const fileError e = openError(path);
    if (e.number != 0) {
        mainModule::logError("toolBox.verifyFileSize", QString::number(e.number) + " " + e.text);
        return false;
    }
    return static_cast<double>(fs::length(path)) == size;
}

QString compareVersion(const QString& line)
{
    return compareVersion(line, mainModule::progVer());
}

QString compareVersion(const QString& line, const QString& programVersion)
{
    QString v = line.toLower();
    if (v.startsWith("<ver>"))
        v = v.mid(5);
    if (v.endsWith("</ver>"))
        v.chop(6);
    const QStringList theirs = v.split('.');
    const QStringList ours = programVersion.toLower().split('.');
    for (int i = 0; i < std::max(theirs.size(), ours.size()); ++i) {
        const QString a = i < theirs.size() ? theirs[i] : QString("0");
        const QString b = i < ours.size() ? ours[i] : QString("0");
        bool okA = false, okB = false;
        const qlonglong na = a.toLongLong(&okA);
        const qlonglong nb = b.toLongLong(&okB);
        int c = 0;
        if (okA && okB)
            c = na < nb ? -1 : (na > nb ? 1 : 0);
        else
            c = a.compare(b);
        if (c != 0)
            return c > 0 ? ">" : "<";
    }
    return "=";
}

QString readDeviceTag(const QString& driveLetter)
{
    mainModule::debugLog("Looking for device type tag on " + driveLetter, false);
    QByteArray bytes;
    if (!fs::readAll(driveLetter + ":\\vlqn.nfo", bytes) || bytes.isEmpty())
        return QString();
    const QStringList lines = textfile::splitLines(textfile::decode(bytes));
    return lines.isEmpty() ? QString() : lines.first();
}

QString getHostFromURL(const QString& address)
{
    const int a = address.indexOf("//");
    if (a < 0)
        return QString();
    const int b = address.indexOf('/', a + 2);
    if (b < 0)
        return QString();
    return address.mid(a + 2, b - a - 2);
}

QString makeRandomID()
{
    int n = 0;
    do {
        n = static_cast<int>(rt::intPart(rt::rnd() * 99999 + 10000));
    } while (n > 99999);
    return rt::str(rt::intPart(rt::timer())) + QString::number(n);
}

// ---- Durations and CD track files

// ---- Plugin scripts

// ---- Confirm dialog

}
