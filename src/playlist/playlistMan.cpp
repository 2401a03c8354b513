#include "playlist/playlistMan.h"
#include "core/mainModule.h"

namespace playlistMan {
namespace {
bool g_dirty = false;
}

bool isDirty() { return g_dirty; }
void setDirty(bool dirty) { g_dirty = dirty; }


void pickRandomSongs(bool useMoodRing)
{
    mainModule::debugLog(QString("playlistMan.pickRandomSongs [") + (useMoodRing ? "True" : "False") +
                         "]: the playlist is not available yet");
}

}
