#pragma once
#include <QStringList>
#include <QString>

// The podcast feeds (mode 4). Only what start-up, shut-down and the settings need so far.
namespace rssMan {

// Subscribes to a feed address (a leading "feed://" becomes "http://") and fetches it.
void addFeed(const QString& address);
// True while the feeds list has unsaved changes.
bool isDirty();
void setDirty(bool dirty); // until the list is built, tests set the flag
// The list of podcast items already seen, "rss.old" in the program folder.
void loadSeenList();
void saveSeenList();
// The path of the current feeds list file.
QString getFeedsListFile();


// ---- List-manager family: stand-ins that log and do nothing until the list is built
void refreshList();
void sortByColumn(const QString& column);
void checkRange(double first, double second);
void checkAll(bool check);
void applyFilter(const QString& filterType, const QString& searchText);
void clearFilter(bool quiet);
void exportHTML(const QString& path, const QStringList& fields);
QString getCheckedFileList();
bool continuousPlay();
QString getPlayingSongID();
void playNext();
void stopPlayback();
void showFileDetails(double fileNum);
void playFile(double fileNum);
void checkFile(double fileNum, const QString& state);
void movefile(double fileNum, double target);
void sendFilesToAnotherMode(int targetMode, double fileNum);
void trashFiles(int fileNum);
void playCheckedFiles();
void newFeedsList();
void openFeedsList(const QString& path);
void saveFeedsList();
void saveFeedsListAs();
void askAddFeed();
void showManageFeeds();

}
