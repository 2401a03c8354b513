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


namespace {
// Logs a call of a member whose list is not part of the program yet.
void notYet(const char* name, const QString& args = QString())
{
    mainModule::debugLog(QString("mixDiscMan.") + name + " [" + args + "]: the mix disc is not available yet");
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

void showSongDetails(double songNum)
{
    notYet("showSongDetails", rt::str(songNum));
}

void playSong(double songNum)
{
    notYet("playSong", rt::str(songNum));
}

void checkSong(double songNum, const QString& state)
{
    notYet("checkSong", rt::str(songNum) + ", " + state);
}

void moveSong(double songNum, double target)
{
    notYet("moveSong", rt::str(songNum) + ", " + rt::str(target));
}

void sendSongsToAnotherMode(int targetMode, double songNum)
{
    notYet("sendSongsToAnotherMode", rt::str(targetMode) + ", " + rt::str(songNum));
}

void setSongRating(double songNum, int rating)
{
    notYet("setSongRating", rt::str(songNum) + ", " + rt::str(rating));
}

void updateSongDetails()
{
    notYet("updateSongDetails");
}

QString getSongID(double songNum)
{
    Q_UNUSED(songNum);
    return QString();
}

void addDroppedFile(const QString& path)
{
    notYet("addDroppedFile", path);
}

void playCheckedSongs()
{
    notYet("playCheckedSongs");
}

void shuffleSongs()
{
    notYet("shuffleSongs");
}

void groupSongs(const QString& field)
{
    notYet("groupSongs", field);
}

void fillRandom()
{
    notYet("fillRandom");
}

void trashSong(double songNum)
{
    notYet("trashSong", rt::str(songNum));
}

void showSettings()
{
    notYet("showSettings");
}

void clearList()
{
    notYet("clearList");
}

void syncMixDisc()
{
    notYet("syncMixDisc");
}


QString outputFolder() { return "\\"; }

}
