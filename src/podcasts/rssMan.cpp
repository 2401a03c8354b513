#include "podcasts/rssMan.h"
#include "platform/runtime.h"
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


namespace {
// Logs a call of a member whose list is not part of the program yet.
void notYet(const char* name, const QString& args = QString())
{
    mainModule::debugLog(QString("rssMan.") + name + " [" + args + "]: podcast feeds are not available yet");
}
QString boolText(bool b) { return b ? "True" : "False"; }
}

// ---- List-manager family: stand-ins that log and do nothing until the list is built

void refreshList()
{
    notYet("refreshList");
}

void sortByColumn(const QString& column)
{
    notYet("sortByColumn", column);
}

void checkRange(double first, double second)
{
    notYet("checkRange", rt::str(first) + ", " + rt::str(second));
}

void checkAll(bool check)
{
    notYet("checkAll", boolText(check));
}

void applyFilter(const QString& filterType, const QString& searchText)
{
    notYet("applyFilter", filterType + ", " + searchText);
}

void clearFilter(bool quiet)
{
    notYet("clearFilter", boolText(quiet));
}

void exportHTML(const QString& path, const QStringList& fields)
{
    notYet("exportHTML", path + ", " + fields.join(','));
}

QString getCheckedFileList()
{
    return QString();
}

bool continuousPlay()
{
    return false;
}

QString getPlayingSongID()
{
    return QString("0");
}

void playNext()
{
    notYet("playNext");
}

void stopPlayback()
{
    notYet("stopPlayback");
}

void showFileDetails(double fileNum)
{
    notYet("showFileDetails", rt::str(fileNum));
}

void playFile(double fileNum)
{
    notYet("playFile", rt::str(fileNum));
}

void checkFile(double fileNum, const QString& state)
{
    notYet("checkFile", rt::str(fileNum) + ", " + state);
}

void movefile(double fileNum, double target)
{
    notYet("movefile", rt::str(fileNum) + ", " + rt::str(target));
}

void sendFilesToAnotherMode(int targetMode, double fileNum)
{
    notYet("sendFilesToAnotherMode", rt::str(targetMode) + ", " + rt::str(fileNum));
}

void trashFiles(int fileNum)
{
    notYet("trashFiles", rt::str(fileNum));
}

void playCheckedFiles()
{
    notYet("playCheckedFiles");
}

void newFeedsList()
{
    notYet("newFeedsList");
}

void openFeedsList(const QString& path)
{
    notYet("openFeedsList", path);
}

void saveFeedsList()
{
    notYet("saveFeedsList");
}

void saveFeedsListAs()
{
    notYet("saveFeedsListAs");
}

void askAddFeed()
{
    notYet("askAddFeed");
}

void showManageFeeds()
{
    notYet("showManageFeeds");
}

}
