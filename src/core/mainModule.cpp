#include "core/mainModule.h"
#include "core/frmSettings.h"
#include "platform/appPath.h"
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

QString getOSName(const QString& /*commandLine*/)
{
    return "XP";
}

void buildDriveTable()
{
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
