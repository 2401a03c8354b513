// The fetch of a feed: its connection started, the wait for its reply (limits on silence and on the whole fetch, a cancel, the exit), the refresh of every feed, and the status shown in the refresh window.
#include "podcasts/rssMan/rssManState.h"
#include "core/mainModule.h"
#include "platform/Winsock.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "podcasts/frmRSSDownload.h"
#include <QElapsedTimer>
#include <QScopeGuard>
#include <cmath>

namespace rssMan {
namespace detail {

Winsock* g_net = nullptr;
bool g_replyRead = false;
bool g_fetchFailed = false;
bool g_heard = false;
fetchTarget g_target;
int g_redirects = 0;
int g_fetchLimit = kFetchLimit;
int g_fetchCap = kFetchCap;

}

namespace {

constexpr int kWaitSlice = 200; // ms a wait sleeps at most before it looks again

QString stateText(int state)
{
    switch (state) {
    case Winsock::sckConnecting:
        return "Connecting";
    case Winsock::sckConnected:
        return "Downloading";
    case Winsock::sckError:
        return "Error";
    case Winsock::sckClosed:
        return "Closed";
    default:
        return "Unknown " + rt::str(state);
    }
}

// A feed is fetched, or every feed is refreshed: the feeds list and the socket are theirs until
// they end.
bool g_fetching = false;
bool g_refreshing = false;

}

bool fetchRunning() { return g_fetching || g_refreshing; }

bool refusedWhileFetching()
{
    if (!fetchRunning())
        return false;
    mainModule::setStatus("The RSS feeds are still being fetched. Try again when that has finished.", false);
    return true;
}

bool processFeed(int n)
{
    // One fetch at a time: a second one would take the socket and the reply of the first.
    if (g_fetching) {
        refusedWhileFetching();
        return true;
    }
    g_fetching = true;
    const auto fetched = qScopeGuard([] { g_fetching = false; });
    if (n < 1 || n > feedCount()) {
        mainModule::debugLog("Error in rssMan.processFeed() : feedNum (" + rt::str(n) + ") is invalid.", true);
        return false;
    }
    if (exiting())
        return true;
    g_feeds[static_cast<size_t>(n)].url = g_feeds[static_cast<size_t>(n)].url.trimmed();
    const bool web = isFeedAddress(g_feeds[static_cast<size_t>(n)].url);
    if (web)
        parseURLforStuff(n);
    // A host name outside ASCII that has no IDNA form is no web address either.
    if (!web || !isAscii(g_feeds[static_cast<size_t>(n)].server)) {
        refuseAddress("rssMan.processFeed", g_feeds[static_cast<size_t>(n)].url);
        showFeedStatus(n, "Error");
        return false;
    }
    if (refusedPort(n)) {
        showFeedStatus(n, "Error");
        return false;
    }
    drawFeedStatusLight("yellow");
    mainModule::setStatus("Downloading rss feed...", false);
    Winsock* s = netRSS();
    // An earlier connection is left to finish, for at most a minute of real time.
    QElapsedTimer waited;
    waited.start();
    while (s->State() == Winsock::sckConnected && waited.elapsed() < 60000 && !exiting()) {
        waitEvents(kWaitSlice);
        finishOwedReply();
    }
    finishOwedReply();
    s->Close();
    if (exiting())
        return true;
    showFeedStatus(n, "Connecting");
    const rssFeed& f = g_feeds[static_cast<size_t>(n)];
    g_target = fetchTarget();
    g_target.url = f.url;
    g_target.host = f.server;
    g_target.port = static_cast<int>(rt::val(f.port));
    g_target.path = f.getRequest;
    g_target.secure = f.protocol == 2;
    g_redirects = 0;
    g_currentFeed = n;
    g_fetchFailed = false;
    g_fetchProblem.clear();
    g_yield = replyYield();
    g_heard = false;
    connectTarget();
    double mark = rt::round(rt::timer());
    int seconds = 0; // seconds the fetch has taken
    for (;;) {
        // A reply that ended while a step held the user's commands is read now that it has ended.
        finishOwedReply();
        if (n > feedCount())
            break; // the feed was removed meanwhile
        rssFeed& feed = g_feeds[static_cast<size_t>(n)];
        double elapsed = rt::timer() - mark;
        if (elapsed < -1)
            elapsed += 86400; // past midnight
        if (std::floor(elapsed) > 0) {
            mark = rt::round(rt::timer());
            ++seconds;
            // The wait counts the seconds in which the server sent nothing: a feed that keeps
            // coming, however slowly, is waited for.
            feed.secondsWaited = g_heard ? 0 : feed.secondsWaited + 1;
            g_heard = false;
            showFeedStatus(n, stateText(s->State()));
        }
        // A connection that failed (refused, no such host, a certificate refused) ends the
        // fetch at once; its error is in the log and on the light, and anything that came
        // before it is read.
        if (g_fetchFailed || s->State() == Winsock::sckError) {
            g_fetchFailed = true;
            if (!g_replyRead && g_reader.received() > 0)
                finishReply();
            s->Close();
            showFeedStatus(n, stateText(Winsock::sckError));
            break;
        }
        if (feed.cancel)
            break;
        // A reply that came whole within the first second still ends as closed in its row, not
        // as the "Connecting" it showed when the fetch began.
        if (s->State() == Winsock::sckClosed) {
            showFeedStatus(n, stateText(Winsock::sckClosed));
            break;
        }
        // A server that sends nothing for the limit, or still sends at the cap, is given up:
        // its connection is closed, so the next feed does not wait for it, and what came is read.
        const bool silent = feed.secondsWaited > g_fetchLimit;
        if (silent || seconds > g_fetchCap) {
            const QString address = "[" + feed.url + "]";
            if (g_reader.received() == 0)
                mainModule::debugLog("netRSS: no reply from " + address + " within " +
                                         rt::str(silent ? g_fetchLimit : g_fetchCap) + " seconds; the connection is closed",
                                     true);
            else if (silent)
                mainModule::debugLog("netRSS: nothing more came from " + address + " for " + rt::str(g_fetchLimit) +
                                         " seconds; the connection is closed and what came is read",
                                     true);
            else
                mainModule::debugLog("netRSS: " + address + " was still sending after " + rt::str(g_fetchCap) +
                                         " seconds; the connection is closed and what came is read",
                                     true);
            if (g_reader.received() > 0) {
                finishReply();
            } else { // nothing came: the feed could not be fetched
                g_fetchFailed = true;
                if (g_fetchProblem.isEmpty())
                    g_fetchProblem = "no reply within " + rt::str(silent ? g_fetchLimit : g_fetchCap) + " seconds";
            }
            s->Close();
            showFeedStatus(n, stateText(g_fetchFailed ? Winsock::sckError : s->State()));
            break;
        }
        // The program's exit never waits for a fetch.
        if (exiting()) {
            s->Close();
            return true;
        }
        waitEvents(kWaitSlice);
    }
    drawFeedStatusLight(g_fetchFailed ? "red" : "green");
    // A feed whose reply gave the list nothing says why, not that it is done.
    const QString nothing = g_fetchFailed ? QString() : yieldProblem();
    mainModule::setStatus(g_fetchFailed        ? "The feed could not be fetched: " + fetchProblem() + "."
                          : !nothing.isEmpty() ? "The feed offers nothing the program can take: " + nothing + "."
                                               : QStringLiteral("Done updating RSS feeds"),
                          false);
    return !g_fetchFailed;
}

void setFetchLimit(int seconds) { g_fetchLimit = seconds > 0 ? seconds : kFetchLimit; }
void setFetchCap(int seconds) { g_fetchCap = seconds > 0 ? seconds : kFetchCap; }

void showFeedStatus(int n, const QString& status)
{
    if (!frmRSSDownload::exists() || !frmRSSDownload::get()->isVisible() || n < 1 || n > feedCount())
        return;
    FlexGrid* grid = frmRSSDownload::get()->grid;
    if (n >= grid->rows())
        return;
    grid->setTextMatrix(n, 2, status);
    grid->setTextMatrix(n, 3, rt::str(g_fetchLimit - g_feeds[static_cast<size_t>(n)].secondsWaited));
}

QString getCurrentFeedUrl() { return feedAt(g_currentFeed) ? feedAt(g_currentFeed)->url : QString(); }
QString getCurrentFeedRequest() { return feedAt(g_currentFeed) ? feedAt(g_currentFeed)->getRequest : QString(); }
QString getCurrentFeedServer() { return feedAt(g_currentFeed) ? feedAt(g_currentFeed)->server : QString(); }

void cancelFeed(int n)
{
    if (n < 1 || n > feedCount())
        return;
    g_feeds[static_cast<size_t>(n)].cancel = true;
    showFeedStatus(n, "Cancelling");
    if (netRSS()->State() != Winsock::sckClosed)
        netRSS()->Close();
}

void cancelAllFeeds()
{
    for (int i = 1; i <= feedCount(); ++i)
        cancelFeed(i);
}

void refreshAllFeeds()
{
    if (refusedWhileFetching())
        return;
    g_refreshing = true;
    const auto refreshed = qScopeGuard([] { g_refreshing = false; });
    list().clear();
    frmRSSDownload* w = frmRSSDownload::get();
    ui::showRestored(w);
    w->setupGrid();
    for (int i = 1; i <= feedCount(); ++i) {
        rssFeed& f = g_feeds[static_cast<size_t>(i)];
        f.secondsWaited = 0;
        f.cancel = false;
        w->grid->addItem(rt::str(i) + "\t" + f.url + "\tPending\t0\tCANCEL");
    }
    // The head fixed once its rows are in: a fix restyles every row (once a feed, a list of a
    // thousand feeds took seconds of the window's time).
    if (w->grid->rows() > 1)
        w->grid->setFixedRows(1);
    // The end tells of every feed that failed, not only of the last one fetched, and why the
    // first of them failed.
    // So are the feeds that offer nothing the program can take.
    int tried = 0, failed = 0, empty = 0;
    QString first, firstEmpty;
    for (int i = 1; i <= feedCount() && !exiting(); ++i, ++tried) {
        if (!processFeed(i)) {
            if (++failed == 1)
                first = g_feeds[static_cast<size_t>(i)].url.left(300) + ": " + fetchProblem();
        } else if (const QString nothing = yieldProblem(); !nothing.isEmpty() && ++empty == 1) {
            firstEmpty = g_feeds[static_cast<size_t>(i)].url.left(300) + ": " + nothing;
        }
    }
    if (frmRSSDownload::exists())
        frmRSSDownload::get()->hide();
    if (failed > 0 && tried > 1 && !exiting()) {
        drawFeedStatusLight("red");
        mainModule::setStatus(rt::str(failed) + " of " + rt::str(tried) + " feeds could not be fetched: " + first +
                                  (failed > 1 || empty > 0 ? "; the others are in the log." : "."),
                              false);
    } else if (empty > 0 && tried > 1 && !exiting()) {
        mainModule::setStatus(rt::str(empty) + " of " + rt::str(tried) + " feeds offer nothing the program can take: " +
                                  firstEmpty + (empty > 1 ? "; the others are in the log." : "."),
                              false);
    }
}

}
