#pragma once
#include <QString>
#include <QtGlobal>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

// The per-user settings store: string values by application, section and key.
// Sections and keys compare without regard to case; values may hold line breaks.
// Kept in an INI-like file at VELLOQUIN_SETTINGS, or
// $XDG_CONFIG_HOME/velloquin/velloquin.ini; every change is written at once,
// through a temporary file renamed over the old one.
//
// A change is in force as it is made (getSetting reads it); the file is written by a thread of
// its own, in the order of the changes, over the file as it is then (another program's edit of
// it stays), so that the window's thread never waits for the disk. The end of the process waits
// for the last write.
namespace registry {

// What became of a change: whoever reads it (as a bool) waits for its write and learns whether
// it took. A write that failed leaves the store as the file holds it: the change is not in force.
class Written {
public:
    Written(quint64 serial, bool took) : m_serial(serial), m_took(took) {}
    operator bool() const;

private:
    quint64 m_serial; // the change's place in the order of writes; 0: nothing to wait for
    bool m_took;      // the result when there is nothing to wait for
};

QString getSetting(const QString& app, const QString& section, const QString& key,
                   const QString& defaultValue = QString());
// True when the value is stored (also when it already was).
Written saveSetting(const QString& app, const QString& section, const QString& key, const QString& value);
// True when there was such a setting, or section, and it is gone from the file.
Written deleteSetting(const QString& app, const QString& section, const QString& key);
Written deleteSection(const QString& app, const QString& section);
// Waits for every write asked for so far; whether the last one took.
bool waitWritten();
// Every key of a section with its value, in the order they were first written.
std::vector<std::pair<QString, QString>> getAllSettings(const QString& app, const QString& section);

// The store's file (host path).
QString filePath();
// Why the last write of the store failed, for the user ("the disk is full").
QString whyNotWritten();
// Forgets what was read, so the next call reads the file again (tests switch files), once the
// writes asked for are done.
void reset();
// Starts or ends a run of changes written once at its end (a whole settings save).
void beginBatch();
Written endBatch();
// Told of each write that replaces the store's file with a new one: `before` with the new file's
// descriptor while the old file still stands under the name, `after` once the new one took its
// place or was given up (`replaced` says which). What goes by the file's identity follows it.
// Both are told on the thread of the application (the window's), which the write waits for.
// Empty functions: no one is told.
void followReplaces(std::function<void(int newFile)> before, std::function<void(bool replaced)> after);

}
