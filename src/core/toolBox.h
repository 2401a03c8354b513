#pragma once
#include <QString>
#include <QStringList>

// The program's tools: file types, text, files, durations, plugin scripts and confirmations.
namespace toolBox {

// ---- Known file types

// ---- Text tools and path guessers

// ---- File tools
// True when the file is there (also when it is open elsewhere); errors other than
// "file not found" are logged.
bool fileExists(const QString& path);
// The drive letter of the last path at which fileExists found a file ("" before any).
QString lastFoundDrive();
// Deletes the file; true when it is gone.
bool killAndConfirm(const QString& path);
void removeEmptyFolders(const QString& folder);
QString getFileExtension(const QString& name);
bool verifyFileSize(const QString& path, double size);
// ">" when the version line ("<ver>3.8.0</ver>") is newer than the program, "<" older, "=" equal.
QString compareVersion(const QString& line);
// The same against a given program version; versions compare numerically part by part.
QString compareVersion(const QString& line, const QString& programVersion);
// The first line of the player's marker file on a drive ("" when there is none).
QString readDeviceTag(const QString& driveLetter);
QString getHostFromURL(const QString& address);
// A new song ID number: the seconds since midnight followed by five random digits.
QString makeRandomID();

// ---- Durations and CD track files

// ---- Plugin scripts

// ---- Confirm dialog

}
