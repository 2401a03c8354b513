#include "playlist/playlistMan.h"
#include "core/mainModule.h"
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
    copy->listNum(3);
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
        mainModule::setStatus(s.title() + " added to playlist");
    return true;
}

void restoreSongObject(song& s)
{
    if (holdsID(s.IDnum())) {
        mainModule::logError("playlistMan.restoreSongObject", "a song with this ID number already exists");
        return;
    }
    appendCopy(s);
    mainModule::setStatus(s.title() + " restored to playlist", false);
}

int getSongCount() { return static_cast<int>(g_songs.size()) - 1; }

QString getSongID(double songNum)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("playlistMan.getSongID", "songNum is out of range.");
        return QString();
    }
    return g_songs[static_cast<size_t>(songNum)]->IDnum();
}

songPtr getSongReference(double songNum)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("playlistMan.getSongReference", "supplied songNum is invalid.");
        return nullptr;
    }
    return g_songs[static_cast<size_t>(songNum)];
}

void clearSongs() { g_songs.assign(1, nullptr); }

}
