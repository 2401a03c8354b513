#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

// The per-user settings store: string values by application, section and key.
// Sections and keys compare without regard to case; values may hold line breaks.
// Kept in an INI-like file at VELLOQUIN_SETTINGS, or
// $XDG_CONFIG_HOME/velloquin/velloquin.ini; every change is written at once,
// through a temporary file renamed over the old one.
namespace registry {

QString getSetting(const QString& app, const QString& section, const QString& key,
                   const QString& defaultValue = QString());
bool saveSetting(const QString& app, const QString& section, const QString& key, const QString& value);
bool deleteSetting(const QString& app, const QString& section, const QString& key);
bool deleteSection(const QString& app, const QString& section);
// Every key of a section with its value, in the order they were first written.
std::vector<std::pair<QString, QString>> getAllSettings(const QString& app, const QString& section);

// The store's file (host path).
QString filePath();
// Why the last write of the store failed, for the user ("the disk is full").
QString whyNotWritten();
// Forgets what was read, so the next call reads the file again (tests switch files).
void reset();
// Starts or ends a run of changes written once at its end (a whole settings save).
void beginBatch();
bool endBatch();
// Told of each write that replaces the store's file with a new one: `before` with the new file's
// descriptor while the old file still stands under the name, `after` once the new one took its
// place or was given up (`replaced` says which). What goes by the file's identity follows it.
// Empty functions: no one is told.
void followReplaces(std::function<void(int newFile)> before, std::function<void(bool replaced)> after);

}
