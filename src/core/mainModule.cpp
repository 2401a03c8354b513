#include "core/mainModule.h"
#include "core/frmSettings.h"
#include "platform/appPath.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "mainwindow/frmMain.h"
#include <QApplication>

namespace mainModule {
namespace {
QString g_progVer;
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

// ---- Genre table

namespace {
QStringList g_genres;
}

void initGenreTable()
{
    static const char* const kNames[115] = {
        "Blues", "ClassicRock", "Country", "Dance", "Disco", "Funk", "Grunge", "HipHop", "Jazz", "Metal",
        "NewAge", "Oldies", "Other", "Pop", "RythmAndBlues", "Rap", "Reggae", "Rock", "Techno", "Industrial",
        "Alternative", "Ska", "DeathMetal", "Pranks", "Soundtrack", "EuroTechno", "Ambient", "TripHop", "Vocal",
        "JazzAndFunk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "SoundClip",
        "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "InstrumentalPop",
        "InstrumentalRock", "Ethnic", "Gothic", "Darkwave", "TechnoIndustrial", "Electronic", "PopFolk",
        "Eurodance", "Dream", "SouthernRock", "Comedy", "Cult", "Gangsta", "Top40", "ChristianRap", "PopFunk",
        "Jungle", "NativeAmerican", "Cabaret", "NewWave", "Psychadelic", "Rave", "Showtunes", "Trailer", "LoFi",
        "Tribal", "AcidPunk", "AcidJazz", "Polka", "Retro", "Musical", "RockAndRoll", "HardRock", "Folk",
        "FolkRock", "NationalFolk", "Swing", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde",
        "GothicRock", "ProgressiveRock", "PsychedelicRock", "SymphonicRock", "SlowRock", "BigBand", "Chorus",
        "EasyListening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "ChamberMusic", "Sonata",
        "Symphony", "BootyBass", "Primus", "PornGroove", "Satire", "SlowJam", "Club", "Tango", "Samba",
        "Folklore"
    };
    g_genres.clear();
    for (const char* name : kNames)
        g_genres << QString::fromLatin1(name);
}

QString genreName(int index)
{
    if (g_genres.isEmpty())
        initGenreTable();
    return index >= 0 && index < g_genres.size() ? g_genres[index] : QString();
}

unsigned char getGenreNumber(const QString& name)
{
    if (g_genres.isEmpty())
        initGenreTable();
    for (int i = 0; i < g_genres.size(); ++i)
        if (g_genres[i].compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<unsigned char>(i);
    return 12;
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
