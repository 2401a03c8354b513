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
qint64 modifiedTime(const QString& path);  // of a file, in ms since 1970 UTC; -1 when missing
bool readAll(const QString& path, QByteArray& out);
// Reads at most maxBytes from the start of a regular file; false for anything else (a folder,
// a pipe, a device) and when it cannot be read. Never waits for a writer.
bool readHead(const QString& path, qint64 maxBytes, QByteArray& out);
// Writes the whole file through a temporary file renamed over the old one.
bool writeAll(const QString& path, const QByteArray& data);
bool appendAll(const QString& path, const QByteArray& data);
bool remove(const QString& path);
bool copy(const QString& from, const QString& to, bool overwrite = true);
bool move(const QString& from, const QString& to, bool overwrite = true);
bool makeDir(const QString& path);          // with the folders above it
bool removeDir(const QString& path);        // an empty folder
// Names (not paths) of the files (or folders) in a folder, as the program sees them.
QStringList listFiles(const QString& folder);
QStringList listDirs(const QString& folder);

// The short (8.3) name that the old listings show for an entry of a host folder: the name
// itself in upper case when it already fits 8.3, else up to six characters of the name, "~",
// a number and up to three characters of the extension ("SONGNA~1.MP3"), numbered in name
// order among the entries that share the stem. Paths holding such a name resolve to the entry.
QString shortName(const QString& hostFolder, const QString& name);

}
