#pragma once
#include "podcasts/clsRssFile.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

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
    int protocol = 0;    // 0 http, 1 ftp, 2 https
    int secondsWaited = 0; // seconds of the fetch in which its server sent nothing, one after another
    bool cancel = false;
};

// The largest reply kept of one fetch (32 MB); a peer that sends more is cut off there and what
// came is read.
constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;
// Seconds a fetch waits while its server sends nothing before it closes the connection and goes
// on; a server that keeps sending is waited for up to the cap. What came is read either way.
constexpr int kFetchLimit = 60;
constexpr int kFetchCap = 600;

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
// The feeds list file the settings keep ("feedsList"): the list's own once this run opened, saved
// or made a feeds list; until then the one they keep already, unchanged.
QString rememberedFeedsList();
void askAddFeed();
void addFeed(const QString& address);
void saveFeedsList();
void saveFeedsListAs();
void newFeedsList();
// An empty path asks with the open dialog.
void openFeedsList(QString path);
void loadLastFeedsList();
// The lines of the feeds list's file for the feeds as they are now.
QStringList feedsListLines();
// Makes a feeds list file written for the list kept at an end of the program the feeds list, as
// the user left it: its feeds (fetched on the first visit to the list), its own file name
// (original; "" for a list that had none), not saved. Only over a list without unsaved changes;
// false when nothing was opened.
bool openRecoveredFeedsList(const QString& file, const QString& original);
void removeFeed(const QString& address);
void showManageFeeds();
// The feeds list file: seven lines a feed.
QStringList feedsListText(const QVector<rssFeed>& feeds);
// Feeds read from the lines of a feeds list file; the lines read as nothing go to unread.
QVector<rssFeed> readFeedsListText(const QStringList& lines, QStringList* unread = nullptr);

// ---- Fetch
// Redirects followed for one feed at most.
constexpr int kMaxRedirects = 5;

// A reply of a web server as far as it has come. The head is the status line and the headers
// (without the empty line that ends them); the body is the content, taken out of its chunks when
// the server sent it in chunks, and cut at the length the server announced.
struct httpReply {
    bool headComplete = false;
    int status = 0;
    QString location;        // the Location header
    QString charset;         // the charset its Content-Type names ("koi8-r"), or empty
    bool complete = false;   // the whole reply is in: its length or its last chunk was reached
    qint64 length = -1;      // the length of the body the server announced; -1: none
    bool chunked = false;    // the body comes in chunks and ends with the last one
    QString encoding;        // codings of the content that are not read ("br", "gzip, gzip"): the
                             // request asks for none, and only gzip alone is undone
    bool packed = false;     // the content came packed with gzip (or x-gzip): the body holds it unpacked
    bool packedWhole = true; // packed: no gzip data is open (each member came to its end and checked)
    QString unpackError;     // packed: why the content is not read, said of its gzip data ("is damaged
                             // (invalid block type)", "unpacks to more than 32 MB"); the body is then empty
    qint64 contentBytes = 0; // the content's bytes as they came (packed: before unpacking)
    QByteArray head;
    QByteArray body;
};
// Reads bytes that begin with an HTTP status line; headComplete is false for anything else. Needs
// nothing but the bytes. They are handed to the reader `piece` bytes at a time, as a connection
// hands them over (0: all at once); the reply is the same however they are cut. A body packed with
// gzip is unpacked as it comes, to at most kMaxReplyBytes.
httpReply readHttpReply(const QByteArray& bytes, qsizetype piece = 0);

// True for the addresses that are fetched: http, https, and feed (read as http).
bool isFeedAddress(const QString& address);
// Fetches feed n and reads its reply; false when it could not be fetched (why is in the log).
// A cancelled fetch is no failure.
bool processFeed(int n);
// Tests: another limit for the silence a fetch waits out, or another cap for the whole fetch
// (0 or less: the usual one).
void setFetchLimit(int seconds);
void setFetchCap(int seconds);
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
// True while a feed is fetched (its wait lets the window answer). Meanwhile no other fetch
// starts and the feeds list is neither added to, taken from nor replaced: the fetch reads it.
bool fetchRunning();
// While a fetch runs: says on the status line that the command waits for its end, and is true.
bool refusedWhileFetching();
// The request sent for a feed.
QByteArray feedRequest(const QString& getRequest, const QString& server);
// The socket of the fetch (the main window's netRSS) and its events.
Winsock* netRSS();
void netRSS_Connect();
void netRSS_DataArrival(qint64 bytesTotal);
void netRSS_Close();
void netRSS_Error(int number, const QString& description);

// ---- Parser
// The most items one reply adds; the rest are counted in the log.
constexpr int kMaxItemsPerReply = 10000;

// What the parser needs besides the reply.
struct feedContext {
    QStringList fileTypes;         // the known file types ("mp3"): an entry's file is of one of them
    QSet<QString> listed;          // addresses listed already, case-folded: a bare link repeats none
    std::function<void()> between; // called now and then while a long reply is read: a window answers there
};
// An entry a reply gives: the file of an item (an RSS item or an Atom entry) with the item's
// fields, or a bare link of the reply to a file of a known type.
struct feedItem {
    QString author, title;
    QString date; // an RSS item's date, else an Atom entry's publication, else its last update
    QString address;
    QString extension; // the known extension the file's type gives when its address names no known type ("mp3")
    double length = 0;
    bool bareLink = false; // a link (href="...") outside the items' files: it has no fields
};
// An item of a reply that gives no entry, and why.
struct passedItem {
    enum class reason {
        noFile,  // it offers no file of a known type, by its address or its type (enclosure,
                 // media:content or link)
        overCap, // the reply gave kMaxItemsPerReply entries before it
    };
    reason why = reason::noFile;
    QString title;
    QString address; // noFile: what it offered instead (a file of another type, else its link); overCap: its file
    QString type;    // noFile: the type the feed gave that file, if any
};
// What a reply gives.
struct parsedFeed {
    QVector<feedItem> items;    // in the reply's order, the bare links after the items
    QVector<passedItem> passed; // the items passed over (the first kMaxItemsPerReply of them)
    qint64 dropped = 0;         // items and distinct links past kMaxItemsPerReply
};
// The feed parser: reads the bytes of a reply's content in the encoding feedEncoding finds and
// gives its entries. Relative addresses of enclosures and links are read against `address`,
// where the reply came from (after redirects); without one they stay as written. `charset` is
// the one the server named for the reply, if any. Needs nothing but its arguments.
parsedFeed parseFeed(QByteArrayView reply, const QString& address, const feedContext& context,
                     const QString& charset = QString());
// Characters of replies' texts the parser has looked through ahead for a closing tag, an item's
// edge or a link since the start (tests: a reply reads in one pass, however many tags it leaves
// open).
quint64 charactersSearched();
// The encoding of a feed's bytes, by the rules of XML served over the web: a byte-order mark;
// else UTF-16 or UTF-32 when the first bytes show it; else UTF-8 when the declaration names it
// and the bytes are valid UTF-8 past ASCII, whatever the server says; else the charset the
// server named, then the declaration (`<?xml ... encoding="windows-1251"?>`), the first of them the bytes hold
// without a fault (a feed labelled "us-ascii" or "utf-8" that is not is read as it declares);
// else none (an empty name): then the bytes read as UTF-8 where they are valid and as
// Windows-1252 where not. A name no decoder knows counts as not given. `markSize` is set to the
// length of the byte-order mark.
QString feedEncoding(QByteArrayView reply, const QString& charset, qsizetype* markSize = nullptr);
// The text of a feed's bytes, read in the encoding feedEncoding finds (its mark left out); the
// caller's window answers through `between` while a large reply is read.
QString feedText(QByteArrayView reply, const QString& charset, const std::function<void()>& between = {});
// The same over a reply's text.
parsedFeed parseFeedText(const QString& reply, const QString& address, const feedContext& context);
// Reads a reply's text into the RSS list: its entries are added (a bare link as an item of
// unknown author, date and title), the list is marked unsaved and shown.
void parseFeedData(const QString& reply, const QString& address = QString());
// The text of a value as a feed writes it: CDATA sections unwrapped, character and entity
// references replaced, blanks at both ends and line breaks inside folded away.
QString xmlText(const QString& raw);
// True when an address names a file of a known type: by its last part, or by its path when a
// query string follows.
bool isMediaAddress(const QString& address);
QString stripBeforeTag(const QString& line);
void scanHrefLinks(const QString& reply);
bool isUrlListed(const QString& address);
void addLinkedFile(const QString& address);

// ---- Seen items ("rss.old")
void loadSeenList();
QString saveSeenList();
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
// Notes a file that a podcast download has just written into the podcast temporary folder. A
// file of that name that was there before (newFile false) is noted only when an earlier
// download of ours had put it there. The notes are kept in "podcastTemp.txt" of the program
// folder from run to run, until the exit removes the files.
void recordTempDownload(const QString& path, bool newFile = true);
// Deletes the noted downloads that are still as they were downloaded (same size and time) and
// forgets the notes of files that are gone or changed; nothing else is ever deleted. Returns the
// paths deleted.
QStringList deleteTempDownloads();
void showFileDetails(double n);
// The number of the item the details window shows, found again by its ID: items may have moved
// or left the list while the window was open (-1: it left; 0: no window).
int shownFileNum();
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
