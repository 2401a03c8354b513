#pragma once
#include "podcasts/clsRssFile.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class Winsock;

// The podcast feeds and the RSS list (mode 4): the feeds list and its file, the fetch of a
// feed over TCP, the parser of a reply, the items, the seen-items list and the list operations.
namespace rssMan {

// One feed of the feeds list.
struct rssFeed {
    QString url;         // as the user gave it
    QString server;      // set by parseURLforStuff
    QString port;
    QString getRequest;
    int protocol = 0;    // 0 http, 1 ftp
    int secondsWaited = 0;
    bool cancel = false;
};

// The largest reply kept of one fetch; a peer that sends more is cut off there and what came
// is read.
constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;

// ---- State (read-only views for the windows and tests)
int getFileCount();
// Item n (1 to the count); nullptr outside.
clsRssFile* fileAt(int n);
int getFeedCount();
// Feed n (1 to the count); nullptr outside.
rssFeed* feedAt(int n);
// The view index (empty: natural order).
QVector<int> viewOrder();
int getCurrentFeed();
// Forgets everything: feeds, items, view, seen list, playback and the socket (tests and start-up).
void reset();

// ---- Feeds list and its file
void setDirty(bool b);
bool isDirty();
QString getFeedsListFile();
void askAddFeed();
void addFeed(const QString& address);
void saveFeedsList();
void saveFeedsListAs();
void newFeedsList();
// An empty path asks with the open dialog.
void openFeedsList(QString path);
void loadLastFeedsList();
void removeFeed(const QString& address);
void showManageFeeds();
// The feeds list file: seven lines a feed.
QStringList feedsListText(const QVector<rssFeed>& feeds);
// Feeds read from the lines of a feeds list file.
QVector<rssFeed> readFeedsListText(const QStringList& lines);

// ---- Fetch
void processFeed(int n);
void parseURLforStuff(int n);
// The split itself: protocol, server, port and request of a feed from its address.
void splitAddress(rssFeed& f);
void showFeedStatus(int n, const QString& status);
QString getCurrentFeedUrl();
QString getCurrentFeedRequest();
QString getCurrentFeedServer();
void cancelFeed(int n);
void cancelAllFeeds();
void refreshAllFeeds();
// The request sent for a feed.
QByteArray feedRequest(const QString& getRequest, const QString& server);
// The socket of the fetch (the main window's netRSS) and its events.
Winsock* netRSS();
void netRSS_Connect();
void netRSS_DataArrival(qint64 bytesTotal);
void netRSS_Close();
void netRSS_Error(int number, const QString& description);

// ---- Parser
void parseFeedData(const QString& reply);
QString stripBeforeTag(const QString& line);
void scanHrefLinks(const QString& reply);
bool isUrlListed(const QString& address);
void addLinkedFile(const QString& address);

// ---- Seen items ("rss.old")
void loadSeenList();
void saveSeenList();
bool isUnseen(const QString& key);
void markSeen(const QString& key);
void unmarkSeen(const QString& key);
int seenCount();
// The lines saveSeenList writes: the entries from index 5000 (or the last) down to index 0.
QStringList seenListLines();

// ---- List operations
void refreshList();
void checkFile(double n, const QString& force);
void checkAll(bool check);
void checkRange(double a, double b);
void applyFilter(const QString& defaultType, const QString& searchText);
void clearFilter(bool quiet);
void sortByColumn(const QString& column);
void movefile(double n, double m);
void moveFileWithinList(double n, double m, bool noQuestion);
void moveFileGroup(double n, double m);
int getFileNumByID(const QString& id);
void trashFiles(int n);
void removeCheckedFiles();
void removeRssFile(int n);
void sendFilesToAnotherMode(int targetMode, double n);
void sendFileToMode(int targetMode, double n);
bool beginDownload(double n, bool useTempFolder);

// ---- Podcast downloads in the temporary folder
// Notes a file that a podcast download has just put into the podcast temporary folder (a file
// that was not there before). The notes are kept in "podcastTemp.txt" of the program folder
// from run to run, until the exit removes the files.
void recordTempDownload(const QString& path);
// Deletes the noted downloads that are still as they were downloaded (same size and time) and
// forgets the notes of files that are gone or changed; nothing else is ever deleted. Returns the
// paths deleted.
QStringList deleteTempDownloads();
void showFileDetails(double n);
void updateFileFromDetailsForm(double n);
void setFileNew(double n, bool b);
QString getCheckedFileList();
void drawFeedStatusLight(const QString& colour);
// The colour last painted ("" when the light is off).
QString feedStatusLight();

// ---- Playback and export
void playFile(double n);
void playCheckedFiles();
void exportHTML(const QString& path, const QStringList& fields);
bool continuousPlay();
QString getPlayingSongID();
void startContinuousPlay();
void playNext();
void stopPlayback();

}
