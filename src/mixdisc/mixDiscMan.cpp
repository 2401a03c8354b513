#include "mixdisc/mixDiscMan.h"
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


void pickRandomSongs(bool useMoodRing)
{
    mainModule::debugLog(QString("mixDiscMan.pickRandomSongs [") + (useMoodRing ? "True" : "False") +
                         "]: the mix disc is not available yet");
}

}
