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
// Moves the values an older layout kept in the flat section "settings" to their present places.
void migrateOldSettings();
// Reads every setting into the place that holds its live value (mostly frmSettings' controls),
// with a default for each missing key; writes the first-run defaults. Never fails: a value that
// cannot be read or assigned is skipped.
void loadSettings();
// Writes the live values back, as one write of the store, and clears frmSettings' changes mark.
// Returns false when the store refused the write (the mark then stays); the caller reports it.
bool saveSettings();
// saveSettings for a save the user asked for: a failure shows the "Error #" box.
bool saveSettingsOrShowError();
// True when the last load found no built-in player; the settings dialog's player option reads it.
bool noWMP();
// Whether this build has a built-in player (it has; tests switch it off).
void setBuiltInPlayerPresent(bool present);
// The default template of a plugin type 0 to 5 (the burners' are empty).
QString defaultPluginScript(int pluginType);

// Live values that belong to modules not built yet; the load and save keep them here meanwhile.
// The dynamic-button bar lock of the main window.
bool dynsLocked();
void setDynsLocked(bool locked);
// The library's guess mode (0 folder structure, other values file name structure); setting it
// also writes guessing / "mode".
int guessMode();
void setGuessMode(int mode);
// The mix disc's burn-after-sync flag.
bool burnAfterSync();
void setBurnAfterSync(bool burn);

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
