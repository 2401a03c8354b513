#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Every file operation of the program, on Windows paths (see drives.h).
namespace fs {

// The host path of a Windows path, resolving missing components without regard to case.
QString host(const QString& windowsPath);

bool exists(const QString& path);          // a file or a folder
bool fileExists(const QString& path);      // a file
bool dirExists(const QString& path);
qint64 length(const QString& path);        // -1 when missing
bool readAll(const QString& path, QByteArray& out);
// Writes the whole file through a temporary file renamed over the old one.
bool writeAll(const QString& path, const QByteArray& data);
bool appendAll(const QString& path, const QByteArray& data);
bool remove(const QString& path);
bool copy(const QString& from, const QString& to, bool overwrite = true);
bool move(const QString& from, const QString& to, bool overwrite = true);
bool makeDir(const QString& path);          // with the folders above it
bool removeDir(const QString& path);        // an empty folder
// Names (not paths) of the files (or folders) in a folder.
QStringList listFiles(const QString& folder);
QStringList listDirs(const QString& folder);

}
