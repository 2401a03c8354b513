#include "playlist/playlistMan.h"
#include "core/mainModule.h"
#include "song/song.h"
#include "platform/runtime.h"


namespace playlistMan {
namespace {
bool g_dirty = false;
}

bool isDirty() { return g_dirty; }
void setDirty(bool dirty) { g_dirty = dirty; }


// ---- Song details

// stub
void checkSong(double songNum, const QString& force)
{
    mainModule::debugLog("playlistMan.checkSong(" + rt::str(songNum) + ", " + force + ") : the list is not available yet");
}

// stub
void trashSong(double songNum)
{
    mainModule::debugLog("playlistMan.trashSong(" + rt::str(songNum) + ") : the list is not available yet");
}

// stub
void showSongDetails(double songNum)
{
    mainModule::debugLog("playlistMan.showSongDetails(" + rt::str(songNum) + ") : the list is not available yet");
}

void pickRandomSongs(bool useMoodRing)
{
    mainModule::debugLog(QString("playlistMan.pickRandomSongs [") + (useMoodRing ? "True" : "False") +
                         "]: the playlist is not available yet");
}

// ---- Audio CD import

// stub
void addSong(song& s, const QString& offlineText, bool silent)
{
    mainModule::debugLog("playlistMan.addSong(" + s.title() + ", " + offlineText + ", " + (silent ? "True" : "False") +
                         ") : the playlist is not available yet");
}

}
