#include "playlist/playlistMan.h"
#include "core/mainModule.h"
#include "song/song.h"

namespace playlistMan {
namespace {
bool g_dirty = false;
}

bool isDirty() { return g_dirty; }
void setDirty(bool dirty) { g_dirty = dirty; }

void addSong(song& s, const QString& /*offline*/, bool /*quiet*/)
{
    mainModule::debugLog("playlistMan.addSong [" + s.title() + "]: the playlist is not available yet");
}

}
