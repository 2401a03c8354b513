#include "players/mp3man.h"
#include "core/mainModule.h"
#include "song/song.h"

namespace mp3man {
namespace {
bool g_unsynced = false;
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

void addSong(song& s, const QString& /*offline*/, bool /*quiet*/)
{
    mainModule::debugLog("mp3man.addSong [" + s.title() + "]: the MP3 Player list is not available yet");
}

}
