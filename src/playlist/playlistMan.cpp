#include "playlist/playlistMan.h"
#include "platform/runtime.h"
#include "core/mainModule.h"

namespace playlistMan {
namespace {
bool g_dirty = false;
}

bool isDirty() { return g_dirty; }
void setDirty(bool dirty) { g_dirty = dirty; }


namespace {
// Logs a call of a member whose list is not part of the program yet.
void notYet(const char* name, const QString& args = QString())
{
    mainModule::debugLog(QString("playlistMan.") + name + " [" + args + "]: the playlist is not available yet");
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

void openPlaylistAskForFilename()
{
    notYet("openPlaylistAskForFilename");
}

void loadPlaylistContents(const QString& path)
{
    notYet("loadPlaylistContents", path);
}

void clearList()
{
    notYet("clearList");
}

void savePlaylist()
{
    notYet("savePlaylist");
}

void importFolder(const QString& folder)
{
    notYet("importFolder", folder);
}

}
