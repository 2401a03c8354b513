#include "mixdisc/mixDiscMan.h"
#include "platform/runtime.h"
#include "core/mainModule.h"

namespace mixDiscMan {
namespace {
bool g_unsynced = false;
bool g_burnAfterSync = false;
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
}
