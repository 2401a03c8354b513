#include "players/mp3man.h"
#include "platform/runtime.h"
#include "core/mainModule.h"
#include "platform/runtime.h"

namespace mp3man {
namespace {
bool g_unsynced = false;
QStringList g_playerTypes;
std::vector<clsMP3DeviceType> g_types;
}

void loadDevices()
{
    mainModule::debugLog("mp3man.loadDevices: MP3 players are not available yet");
}

bool unsyncedChanges() { return g_unsynced; }
void setUnsyncedChanges(bool unsynced) { g_unsynced = unsynced; }

void loadDeviceTypes()
{
    mainModule::debugLog("mp3man.loadDeviceTypes: MP3 player types are not available yet");
}

void saveDeviceTypes()
{
    mainModule::debugLog("mp3man.saveDeviceTypes: MP3 player types are not available yet");
}

void assignSongToDevice(int songNum)
{
    mainModule::debugLog("mp3man.assignSongToDevice [" + QString::number(songNum) + "]: MP3 players are not available yet");
}

QString getDeviceType(int deviceNum)
{
    if (deviceNum < 0 || deviceNum > g_playerTypes.size()) {
        mainModule::logError("mp3man.getDeviceType", "supplied device number is invalid");
        return QString();
    }
    return deviceNum == 0 ? QString() : g_playerTypes[deviceNum - 1].toLower();
}

clsMP3DeviceType getDeviceTypeObject(int deviceNum)
{
    if (deviceNum <= 0 || deviceNum > g_playerTypes.size())
        return clsMP3DeviceType();
    for (const clsMP3DeviceType& t : g_types)
        if (t.name().compare(g_playerTypes[deviceNum - 1], Qt::CaseInsensitive) == 0)
            return t;
    return clsMP3DeviceType();
}

void setDevicesForTests(const QStringList& playerTypes, const std::vector<clsMP3DeviceType>& types)
{
    g_playerTypes = playerTypes;
    g_types = types;
}


// ---- Song details

// stub
void checkSong(double songNum, const QString& force)
{
    mainModule::debugLog("mp3man.checkSong(" + rt::str(songNum) + ", " + force + ") : the list is not available yet");
}

// stub
void trashSong(double songNum, bool)
{
    mainModule::debugLog("mp3man.trashSong(" + rt::str(songNum) + ") : the list is not available yet");
}

// stub
void showSongDetails(double songNum)
{
    mainModule::debugLog("mp3man.showSongDetails(" + rt::str(songNum) + ") : the list is not available yet");
}


void pickRandomSongs(bool useMoodRing)
{
    mainModule::debugLog(QString("mp3man.pickRandomSongs [") + (useMoodRing ? "True" : "False") +
                         "]: the MP3 player list is not available yet");
}

// ---- Songs from the library

namespace {
std::vector<songPtr> g_songs{nullptr}; // slot 0 unused

bool holdsID(const QString& id)
{
    for (size_t n = 1; n < g_songs.size(); ++n)
        if (g_songs[n]->IDnum() == id)
            return true;
    return false;
}

songPtr appendCopy(song& s)
{
    auto copy = std::make_shared<song>();
    copy->cloneSelf(s, 0);
    copy->listNum(1);
    copy->setChecked("false");
    g_songs.push_back(copy);
    copy->setNum(getSongCount(), true);
    return copy;
}
}

bool addSong(song& s, const QString& /*offline*/, bool quiet)
{
    if (holdsID(s.IDnum())) {
        mainModule::setStatus("The song [" + s.title() + "] is already on this list");
        return false;
    }
    appendCopy(s);
    if (!quiet)
        mainModule::setStatus(s.title() + " added to mp3 player");
    return true;
}

void restoreSongObject(song& s)
{
    if (holdsID(s.IDnum())) {
        mainModule::logError("mp3man.restoreSongObject", "a song with this ID number already exists");
        return;
    }
    appendCopy(s);
    mainModule::setStatus(s.title() + " restored to mp3 player", false);
}

int getSongCount() { return static_cast<int>(g_songs.size()) - 1; }

QString getSongID(double songNum)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("mp3man.getSongID", "songNum is out of range.");
        return QString();
    }
    return g_songs[static_cast<size_t>(songNum)]->IDnum();
}

songPtr getSongReference(double songNum)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("mp3man.getSongReference", "supplied songNum is invalid.");
        return nullptr;
    }
    return g_songs[static_cast<size_t>(songNum)];
}

void clearSongs() { g_songs.assign(1, nullptr); }

}
