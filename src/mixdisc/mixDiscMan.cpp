#include "mixdisc/mixDiscMan.h"
#include "core/mainModule.h"
#include "song/song.h"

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

void addSong(song& s, const QString& /*offline*/, bool /*quiet*/)
{
    mainModule::debugLog("mixDiscMan.addSong [" + s.title() + "]: the mix disc is not available yet");
}

}
