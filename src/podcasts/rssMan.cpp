#include "podcasts/rssMan.h"
#include "core/mainModule.h"

namespace rssMan {
namespace {
bool g_dirty = false;
}

void addFeed(const QString& address)
{
    mainModule::debugLog("rssMan.addFeed [" + address + "]: podcast feeds are not available yet");
}

bool isDirty() { return g_dirty; }
void setDirty(bool dirty) { g_dirty = dirty; }

void loadSeenList()
{
    mainModule::debugLog("rssMan.loadSeenList: podcast feeds are not available yet");
}

void saveSeenList()
{
    mainModule::debugLog("rssMan.saveSeenList: podcast feeds are not available yet");
}

QString getFeedsListFile() { return QString(); }

}
