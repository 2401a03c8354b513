// The feeds: one added (asked for, or given), one removed, the window that manages them, and the feeds list's unsaved mark.
#include "podcasts/rssMan/rssManState.h"
#include "mainwindow/listman.h"
#include "platform/dialogs.h"
#include "podcasts/frmManageRssFeeds.h"

namespace rssMan {

void setDirty(bool b) { list().setChanged(b); }

bool isDirty() { return list().changed(); }

void askAddFeed()
{
    if (refusedWhileFetching())
        return;
    const QString answer = dialogs::inputBox("Enter the URL of the .xml file", "Add RSS Feed", "http://");
    if (!answer.isEmpty() && answer.toLower() != u"http://")
        addFeed(answer);
}

void addFeed(const QString& typed)
{
    // The address is taken without the blanks around it, before it is checked and split: an
    // https address with a blank in front is still fetched over TLS.
    QString a = typed.trimmed();
    if (refusedWhileFetching())
        return;
    // Only a web address is subscribed; nothing is sent anywhere else.
    if (!isFeedAddress(a)) {
        refuseAddress("rssMan.addFeed", a);
        return;
    }
    listman::switchMode(4);
    if (a.left(7).toLower() == u"feed://")
        a = "http://" + a.mid(7);
    rssFeed feed;
    feed.url = a;
    g_feeds.push_back(feed);
    processFeed(feedCount());
}

void removeFeed(const QString& address)
{
    std::vector<rssFeed> kept(1);
    for (int i = 1; i <= feedCount(); ++i)
        if (g_feeds[static_cast<size_t>(i)].url.compare(address, Qt::CaseInsensitive) != 0)
            kept.push_back(g_feeds[static_cast<size_t>(i)]);
    g_feeds = std::move(kept);
}

void showManageFeeds()
{
    // The window takes feeds off the list, which a fetch reads.
    if (refusedWhileFetching())
        return;
    frmManageRssFeeds* w = frmManageRssFeeds::get();
    w->fill();
    dialogs::showModal(w);
}

}
