// The RSS list's items in the list core and the module's state: the read-only views, and reset.
#include "podcasts/rssMan/rssManState.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mainwindow/frmMain.h"
#include "platform/Winsock.h"
#include "platform/runtime.h"
#include "podcasts/clsRssFile.h"

// The feeds list's items in the list core: numbered by their Num, and an item's address
// always plays.
namespace {
int itemNum(const clsRssFile& f) { return f.Num(); }
void defaultRenumber(clsRssFile& f, int n) { f.Num(n); }
bool playable(clsRssFile&, const QString&) { return true; }
}
#include "lists/songListImpl.h"

template class songList<clsRssFile>;

namespace rssMan {
namespace detail {

// The RSS list's items, its view and the feeds list's unsaved mark.
songList<clsRssFile>& list()
{
    static songList<clsRssFile> l(
        {.mode = 4, .name = "RSS list", .markButton = 2, .markCaption = "Save Feed List", .redraw = refreshList});
    return l;
}
clsRssFile& item(double n) { return list().at(static_cast<int>(n)); }

std::vector<rssFeed> g_feeds(1);
QString g_feedsListFile;
bool g_feedsListOfRun = false;
QStringList g_feedsListUnread;
bool g_fetchRecovered = false;
int g_currentFeed = 0;
bool g_seenFileUnread = false;
QStringList g_seen;
int g_seenLoaded = 0;
QString g_light;
QString g_fetchProblem;

QString fetchProblem() { return g_fetchProblem.isEmpty() ? QStringLiteral("see the log") : g_fetchProblem; }

replyYield g_yield;

QString yieldProblem()
{
    if (!g_yield.read || g_yield.entries > 0)
        return QString();
    if (g_yield.passed == 0)
        return QStringLiteral("it lists no items");
    const passedItem& p = g_yield.first;
    QString offered = toolBox::escapeControls(p.address.left(200));
    if (!p.type.isEmpty())
        offered += (offered.isEmpty() ? "" : " ") + ("typed " + toolBox::escapeControls(p.type.left(100)));
    return (g_yield.passed == 1 ? QStringLiteral("its one item offers no")
                                : "none of its " + rt::str(g_yield.passed) + " items offers a") +
           " sound or video file of a type the program plays" +
           (offered.isEmpty() ? QString() : (g_yield.passed == 1 ? " (it offers " : " (the first offers ") + offered + ")");
}

// The program is ending: no fetch starts or goes on waiting.
bool exiting() { return frmMain::exists() && frmMain::get()->ending(); }

// Tells that an address is not fetched, played or opened: only web addresses are.
void refuseAddress(const QString& procedure, const QString& address)
{
    // Shown with its control characters escaped: a line break never starts a line of its own.
    const QString shown = toolBox::escapeControls(address);
    mainModule::logError(procedure, "not a web address [" + shown + "]");
    mainModule::setStatus("Not a web address: " + shown, false);
    g_fetchProblem = "not a web address";
    drawFeedStatusLight("red");
}

int feedCount() { return static_cast<int>(g_feeds.size()) - 1; }

} // namespace detail

int getFileCount() { return list().count(); }
clsRssFile* fileAt(int n) { return list().ptr(n).get(); }
int getFeedCount() { return feedCount(); }
rssFeed* feedAt(int n) { return n >= 1 && n <= feedCount() ? &g_feeds[static_cast<size_t>(n)] : nullptr; }
QVector<int> viewOrder()
{
    const std::vector<int> v = list().view();
    return QVector<int>(v.begin(), v.end());
}
int getCurrentFeed() { return g_currentFeed; }

void reset()
{
    list().clear();
    list().setChanged(false, false);
    if (list().playing())
        list().stopContinuous();
    list().setPlayingID(QString());
    g_feeds.resize(1);
    g_feedsListFile.clear();
    g_feedsListOfRun = false;
    g_feedsListUnread.clear();
    g_fetchRecovered = false;
    g_currentFeed = 0;
    g_seen.clear();
    g_seenFileUnread = false;
    g_seenLoaded = 0;
    g_light.clear();
    if (g_net)
        g_net->Close();
    g_reader = replyReader();
    g_replyRead = false;
    g_fetchFailed = false;
    g_fetchProblem.clear();
    g_yield = replyYield();
    g_heard = false;
    g_target = fetchTarget();
    g_redirects = 0;
    g_fetchLimit = kFetchLimit;
    g_fetchCap = kFetchCap;
}

}
