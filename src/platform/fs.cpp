#include "platform/fs.h"
#include "platform/drives.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace fs {

QString host(const QString& windowsPath)
{
    QString h = drives::toHost(windowsPath);
    if (h.isEmpty() || QFileInfo::exists(h))
        return h;
    // Resolve each component that is missing by a case-insensitive match, as Windows does.
    const bool absolute = h.startsWith('/');
    const QStringList parts = h.split('/', Qt::SkipEmptyParts);
    QString cur = absolute ? "/" : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString next = cur.isEmpty() ? part : (cur.endsWith('/') ? cur + part : cur + "/" + part);
        if (!QFileInfo::exists(next)) {
            const QDir dir(cur.isEmpty() ? "." : cur);
            const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString& e : entries) {
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    next = cur.isEmpty() ? e : (cur.endsWith('/') ? cur + e : cur + "/" + e);
                    break;
                }
            }
        }
        cur = next;
    }
    return cur;
}

bool exists(const QString& path) { return QFileInfo::exists(host(path)); }
bool fileExists(const QString& path) { return QFileInfo(host(path)).isFile(); }
bool dirExists(const QString& path) { return QFileInfo(host(path)).isDir(); }

qint64 length(const QString& path)
{
    QFileInfo fi(host(path));
    return fi.isFile() ? fi.size() : -1;
}

bool readAll(const QString& path, QByteArray& out)
{
    QFile f(host(path));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out = f.readAll();
    return true;
}

bool writeAll(const QString& path, const QByteArray& data)
{
    QSaveFile f(host(path));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool appendAll(const QString& path, const QByteArray& data)
{
    QFile f(host(path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    return f.write(data) == data.size();
}

bool remove(const QString& path)
{
    const QString h = host(path);
    return !h.isEmpty() && QFile::remove(h);
}

bool copy(const QString& from, const QString& to, bool overwrite)
{
    const QString src = host(from);
    const QString dst = host(to);
    if (src.isEmpty() || dst.isEmpty() || !QFileInfo(src).isFile())
        return false;
    if (QFileInfo::exists(dst)) {
        if (!overwrite || !QFile::remove(dst))
            return false;
    }
    return QFile::copy(src, dst);
}

bool move(const QString& from, const QString& to, bool overwrite)
{
    const QString src = host(from);
    const QString dst = host(to);
    if (src.isEmpty() || dst.isEmpty() || !QFileInfo::exists(src))
        return false;
    if (QFileInfo::exists(dst)) {
        if (!overwrite || !QFile::remove(dst))
            return false;
    }
    if (QFile::rename(src, dst))
        return true;
    // Across file systems: copy, then delete the source.
    if (!QFile::copy(src, dst))
        return false;
    QFile::setPermissions(dst, QFile::permissions(src));
    return QFile::remove(src);
}

bool makeDir(const QString& path)
{
    const QString h = host(path);
    return !h.isEmpty() && QDir().mkpath(h);
}

bool removeDir(const QString& path)
{
    const QString h = host(path);
    return !h.isEmpty() && QDir().rmdir(h);
}

QStringList listFiles(const QString& folder)
{
    return QDir(host(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList listDirs(const QString& folder)
{
    return QDir(host(folder)).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}
