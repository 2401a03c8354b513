#pragma once
#include <QString>
#include <QStringList>
#include <array>

// The program core: start-up and shut-down, the debug log and the status bar.
namespace mainModule {

// The program version, major.minor.revision ("3.7.3"); set once by Main.
QString progVer();
// The OS name worked out at start-up ("XP", "98", ...).
QString osName();
void setOSName(const QString& name);

// The process entry point and the start-up sequence.
int Main(int argc, char** argv);
void startProgram();

// Appends "hh:mm:ss: message" to debug.log when the log level asks for it.
void debugLog(const QString& message, bool isError = false);
// Logs "Error in <where>() : <detail>" as an error; where is "module.procedure".
void logError(const QString& where, const QString& detail);
// Shows a message in the main window's status bar and records it in the status log.
void setStatus(const QString& text, bool fade = true);

// ---- Start-up, shut-down, help, game

// ---- Settings store
void migrateOldSettings();
void loadSettings();
void saveSettings();

// ---- Drive table and OS name
// The OS name from the system version; "/os=9x" or "/os=xp" in the command line overrides it.
QString getOSName(const QString& commandLine);
// Fills the kinds of the letters C to Y and the CD-ROM list.
void buildDriveTable();
// The kind of a path's drive: "USB", "HDD", "LAN", "CDRom", "None" or "".
QString getDriveType(const QString& path);
// Index of the last CD-ROM drive (-1 when there is none).
int getLastCDRomIndex();
// Letter of CD-ROM drive n ("" when there is none).
QString getCDRomLetter(int n);
// Index of a CD-ROM drive's letter among the first 11 (0 when it is none of them).
int getCDRomIndex(const QString& letter);

}
