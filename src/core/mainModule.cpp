#include "core/mainModule.h"
#include "core/frmSettings.h"
#include "platform/appPath.h"
#include "platform/drives.h"
#include "platform/osVersion.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "mainwindow/frmMain.h"
#include <QApplication>

namespace mainModule {
namespace {
// The build's version, so the version is known before Main runs (tests, tools).
QString g_progVer = QString::number(VQ_VERSION_MAJOR) + "." + QString::number(VQ_VERSION_MINOR) + "." +
                    QString::number(VQ_VERSION_REVISION);
QString g_osName;
bool g_inLog = false;
}

QString progVer() { return g_progVer; }
QString osName() { return g_osName; }
void setOSName(const QString& name) { g_osName = name; }

void debugLog(const QString& message, bool isError)
{
    const int level = frmSettings::get()->debugLogLevel();
    if (!(level == 0 || (level == 1 && isError)))
        return;
    if (g_inLog)
        return; // a failing write never comes back into the log
    g_inLog = true;
    textfile::appendLine(App::Path() + "\\debug.log", rt::timeText() + ": " + message);
    g_inLog = false;
}

void logError(const QString& where, const QString& detail)
{
    debugLog("Error in " + where + "() : " + detail, true);
}

void setStatus(const QString& text, bool /*fade*/)
{
    frmMain::get()->lbStatus->setText(text);
}

// ---- Settings store

void migrateOldSettings()
{
}

void loadSettings()
{
}

void saveSettings()
{
}

// ---- Drive table and OS name

namespace {
struct DriveEntry {
    QString letter;
    QString kind;
};
std::array<DriveEntry, 23> g_driveTable; // C to Y
QStringList g_cdRoms;
int g_lastCDRomIndex = -1;

QString kindName(int driveType, bool noneForUnknown)
{
    switch (driveType) {
    case 1: return "None";
    case 2: return "USB";
    case 3: return "HDD";
    case 4: return "LAN";
    case 5: return "CDRom";
    default: return noneForUnknown ? "None" : QString();
    }
}
}

QString getOSName(const QString& commandLine)
{
    const QString cl = commandLine.toLower();
    if (cl.contains("/os=9x"))
        return "98";
    if (cl.contains("/os=xp"))
        return "xp";
    const osVersion::Info v = osVersion::get();
    if (v.platformId == 1) {
        switch (v.minor) {
        case 0: return "95";
        case 10: return "98";
        case 90: return "ME";
        default: return QString();
        }
    }
    if (v.platformId == 2) {
        switch (v.major) {
        case 3: return "NT351";
        case 4: return "NT4";
        case 5: return v.minor == 0 ? "2K" : "XP";
        case 6: return "Vista";
        default: return QString();
        }
    }
    return "Failed";
}

void buildDriveTable()
{
    g_lastCDRomIndex = -1;
    g_cdRoms.clear();
    for (int i = 0; i < 23; ++i) {
        const QChar letter('C' + i);
        g_driveTable[i] = {QString(letter), kindName(drives::driveType(letter), false)};
        if (g_driveTable[i].kind == "CDRom") {
            g_cdRoms << QString(letter);
            ++g_lastCDRomIndex;
        }
    }
}

QString getDriveType(const QString& path)
{
    const QString first = path.left(1).toUpper();
    if (first == "Z")
        return "LAN";
    for (const DriveEntry& e : g_driveTable) {
        if (e.letter.isEmpty() || e.letter != first)
            continue;
        if (e.kind != "None")
            return e.kind;
        // Asked again every time: a drive attached after start-up is found.
        drives::reload();
        return kindName(drives::driveType(first.at(0)), true);
    }
    return QString();
}

int getLastCDRomIndex() { return g_lastCDRomIndex; }

QString getCDRomLetter(int n)
{
    if (n < 0 || n > g_lastCDRomIndex)
        return QString();
    return g_cdRoms.value(n);
}

int getCDRomIndex(const QString& letter)
{
    for (int i = 0; i <= std::min(10, g_lastCDRomIndex); ++i)
        if (g_cdRoms.value(i).compare(letter, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

// ---- Start-up, shut-down, help, game

void startProgram()
{
    frmSettings::get();
    frmMain::get()->show();
}

int Main(int argc, char** argv)
{
    QApplication app(argc, argv);
    g_progVer = QString::number(VQ_VERSION_MAJOR) + "." + QString::number(VQ_VERSION_MINOR) + "." +
                QString::number(VQ_VERSION_REVISION);
    frmMain::get()->setWindowTitle("Velloquin " + g_progVer);
    startProgram();
    return app.exec();
}

}
