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

// ---- Genre table
// Fills the table of the 115 ID3v1 genre names (index 0 to 114).
void initGenreTable();
// The name of an ID3v1 genre byte; "" for 115 and above.
QString genreName(int index);
// The lowest index whose name equals the name without regard to case; 12 ("Other") when none does.
unsigned char getGenreNumber(const QString& name);

// ---- Drive table and OS name
// The OS name from the system version; "/os=9x" or "/os=xp" in the command line overrides it.
QString getOSName(const QString& commandLine);
void buildDriveTable();

}
