#include "mixdisc/mixDiscMan.h"
#include "platform/runtime.h"
#include "core/mainModule.h"
#include "song/song.h"
#include "core/toolBox.h"
#include "platform/registry.h"
#include "platform/runtime.h"

namespace mixDiscMan {
namespace {
bool g_unsynced = false;
bool g_burnAfterSync = false;
bool g_audioDisc = true;
QString g_outputFolder;
}

bool unsyncedChanges() { return g_unsynced; }
void setUnsyncedChanges(bool unsynced) { g_unsynced = unsynced; }

void setBurnAfterSync(bool flag)
{
    mainModule::debugLog(QString("mixDiscMan.setBurnAfterSync [") + (flag ? "True" : "False") +
                         "]: the mix disc is not available yet");
    g_burnAfterSync = flag;
}

bool burnAfterSync() { return g_burnAfterSync; }

void fitSongOnDisc(int songNum)
{
    mainModule::debugLog("mixDiscMan.fitSongOnDisc [" + QString::number(songNum) + "]: the mix disc is not available yet");
}

bool isAudioDisc() { return g_audioDisc; }
void setAudioDisc(bool audio) { g_audioDisc = audio; }

double applySizeModifier(double bytes, const QString& fileType)
{
    if (!g_audioDisc)
        return bytes;
    for (const QString& t : toolBox::fileTypes())
        if (t.compare(fileType, Qt::CaseInsensitive) == 0)
            return bytes * rt::val(registry::getSetting("velloquin", "mixDisc", "sizeMod_" + t, "1"));
    return bytes;
}

QString outputFolder() { return g_outputFolder.endsWith('\\') ? g_outputFolder : g_outputFolder + '\\'; }
void setOutputFolder(const QString& folder) { g_outputFolder = folder; }


// ---- Song details

// stub
void checkSong(double songNum, const QString& force)
{
    mainModule::debugLog("mixDiscMan.checkSong(" + rt::str(songNum) + ", " + force + ") : the list is not available yet");
}

// stub
void trashSong(double songNum)
{
    mainModule::debugLog("mixDiscMan.trashSong(" + rt::str(songNum) + ") : the list is not available yet");
}

// stub
void showSongDetails(double songNum)
{
    mainModule::debugLog("mixDiscMan.showSongDetails(" + rt::str(songNum) + ") : the list is not available yet");
}


void pickRandomSongs(bool useMoodRing)
{
    mainModule::debugLog(QString("mixDiscMan.pickRandomSongs [") + (useMoodRing ? "True" : "False") +
                         "]: the mix disc is not available yet");
}

// ---- Audio CD import

// stub
void addSong(song& s, const QString& offlineText, bool silent)
{
    mainModule::debugLog("mixDiscMan.addSong(" + s.title() + ", " + offlineText + ", " + (silent ? "True" : "False") +
                         ") : the mix disc is not available yet");
}

}
