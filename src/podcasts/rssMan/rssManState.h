// The podcast module's own state and the helpers its files share: included by the module's files alone.
#pragma once
#include "podcasts/rssMan.h"
#include "podcasts/rssMan/replyReader.h"
#include "lists/songList.h"
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

class Winsock;

namespace rssMan {
namespace detail {

// The RSS list's items, its view and the feeds list's unsaved mark.
songList<clsRssFile>& list();
clsRssFile& item(double n);

// ---- The feeds list
extern std::vector<rssFeed> g_feeds; // slot 0 unused
extern QString g_feedsListFile;
// This run opened, saved or made a feeds list: the settings keep its file (else the one they kept).
extern bool g_feedsListOfRun;
// Lines of the feeds list's file that could not be read, written back as they were by its save.
extern QStringList g_feedsListUnread;
// A feeds list recovered at start-up: its feeds are fetched on the first visit to the list.
extern bool g_fetchRecovered;
extern int g_currentFeed;
int feedCount();

// ---- The seen list
// The seen list's file is there but could not be read: it is not written over.
extern bool g_seenFileUnread;
extern QStringList g_seen;
extern int g_seenLoaded; // how many of g_seen came from "rss.old" (they come first)

// The colour of the status light ("" when it is off).
extern QString g_light;

// ---- The fetch and its connection
extern Winsock* g_net;
extern bool g_replyRead;   // the reply of the current connection has been read
extern bool g_fetchFailed; // the connection of the current fetch failed (its cause is in the log)
extern QString g_fetchProblem; // why, in the user's words ("the server answered 404 Not Found")
// Why the last fetch failed, for the status line ("see the log" when no reason was given).
QString fetchProblem();
// What the reply of the current fetch gave the list: read at all, its entries, and the items it
// passed over for want of a file the program takes (the first of them kept).
struct replyYield {
    bool read = false;
    int entries = 0;
    int passed = 0;
    passedItem first;
};
extern replyYield g_yield;
// Why the reply of the current fetch gave the list nothing, for the status line ("none of its 20
// items offers ..."); "" when it gave entries or was not read.
QString yieldProblem();
extern bool g_heard;       // bytes came since the fetch last counted a second

// Where the request of the current fetch goes: the feed's own address, or where the server
// redirected it.
struct fetchTarget {
    QString url;
    QString host;
    int port = 80;
    QString path = "/";
    bool secure = false;
};
extern fetchTarget g_target;
extern int g_redirects;
extern int g_fetchLimit; // seconds a fetch waits while its server sends nothing
extern int g_fetchCap;   // seconds a fetch waits at most
extern replyReader g_reader; // the reply of the current connection

// Connects the socket to where the current fetch goes.
void connectTarget();
// Ends the current connection and reads what it brought (capped: the program stopped reading it
// at the cap).
void finishReply(bool capped = false);
// The end of a reply that came while a step walked a list and held the user's commands: the
// connection's events leave its read into the list to the fetch's wait, which reads it once the
// step has ended (finishOwedReply).
void finishReplyWhenFree(bool capped = false);
void finishOwedReply();
// True when a text holds nothing outside ASCII.
bool isAscii(const QString& text);

// ---- The window answers while the fetch and the parser work
// The message loop has just handed over an event: the work starts afresh.
void answered();
// Lets the message loop run once the work has gone on for a slice.
void answerWhenDue();

// ---- A parsed reply into the list
// Reads the content of a connection's reply into the RSS list; relative addresses are read
// against `address`, where it came from.
void readReplyIntoList(QByteArrayView content, const QString& address, const QString& charset = QString());

// The program is ending: no fetch starts or goes on waiting.
bool exiting();
// Tells that an address is not fetched, played or opened: only web addresses are.
void refuseAddress(const QString& procedure, const QString& address);
// The port a text names (1 to 65535, all digits: "00080" is 80); 0 when it names none.
int portNumber(const QString& text);
// Refuses feed n, its address split, when the port it names is none (0, past 65535, not a number):
// it is said, and nothing is fetched from another server. True when refused.
bool refusedPort(int n);

} // namespace detail

// The module's files call these as they call their own helpers.
using namespace detail;

} // namespace rssMan
