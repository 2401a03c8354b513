#include "podcastTest.h"
#include "platform/Winsock.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "platform/textfile.h"
#include "support/feedServer.h"
#include <QElapsedTimer>
#include <QTimer>

class Feeds : public PodcastTest {
protected:
    QVector<rssMan::rssFeed> feeds() const
    {
        QVector<rssMan::rssFeed> all;
        for (int i = 1; i <= rssMan::getFeedCount(); ++i)
            all << *rssMan::feedAt(i);
        return all;
    }
};

TEST_F(Feeds, FileIsSevenLinesAFeedAndReadsBackInAnyCase)
{
    rssMan::rssFeed f;
    f.url = "http://h:8080/a.xml";
    f.server = "h";
    f.port = "8080";
    f.protocol = 1;
    f.getRequest = "/a.xml";
    const QStringList text = rssMan::feedsListText({f});
    EXPECT_EQ(text, QStringList({"<feed>", " url:http://h:8080/a.xml", " server:h", " port:8080", " protocol:1",
                                 " getRequest:/a.xml", "</feed>"}));
    const QVector<rssMan::rssFeed> back = rssMan::readFeedsListText(text);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].url, f.url); // only the first colon separates key and value
    EXPECT_EQ(back[0].protocol, 1);
    EXPECT_EQ(back[0].getRequest, "/a.xml");

    const QVector<rssMan::rssFeed> loose =
        rssMan::readFeedsListText({"url:http://ignored", "<FEED>", "URL:http://x/feed.xml", "junk", "protocol:2.6"});
    ASSERT_EQ(loose.size(), 1);
    EXPECT_EQ(loose[0].url, "http://x/feed.xml");
    EXPECT_EQ(loose[0].protocol, 3);
    EXPECT_TRUE(rssMan::feedsListText({}).isEmpty());

    // A record that lost its opening line leaves the one before it as it was.
    const QVector<rssMan::rssFeed> damaged = rssMan::readFeedsListText(
        {"<feed>", " url:http://a/1.xml", " port:80", "</feed>", " url:http://b/2.xml", " port:81", "</feed>"});
    ASSERT_EQ(damaged.size(), 1);
    EXPECT_EQ(damaged[0].url, "http://a/1.xml");
    EXPECT_EQ(damaged[0].port, "80");
}

TEST_F(Feeds, AddressSplitFindsServerPortAndRequest)
{
    const struct {
        const char* url;
        const char* server;
        const char* port;
        const char* request;
        int protocol;
    } cases[] = {
        {"http://h.example:8080/casts/feed.xml", "h.example", "8080", "/casts/feed.xml", 0},
        {"http://h.example/a:99/feed.xml", "h.example", "80", "/a:99/feed.xml", 0},
        {"http://h.example:0/f", "h.example", "80", "/f", 0},
        {"http://h.example:40000/f", "h.example", "80", "/f", 0},
        {"http://h.example:007/f", "h.example", "7", "/f", 0},
        {"http://h.example", "h.example", "80", "/", 0},
        {"FTP://files.example/f.xml", "files.example", "21", "/f.xml", 1},
        {"h.example:81/x", "h.example", "81", "/x", 0},
    };
    for (const auto& c : cases) {
        rssMan::rssFeed f;
        f.url = c.url;
        rssMan::splitAddress(f);
        EXPECT_EQ(f.server, c.server) << c.url;
        EXPECT_EQ(f.port, c.port) << c.url;
        EXPECT_EQ(f.getRequest, c.request) << c.url;
        EXPECT_EQ(f.protocol, c.protocol) << c.url;
    }
    rssMan::rssFeed kept;
    kept.url = "http://h.example";
    kept.getRequest = "/old";
    rssMan::splitAddress(kept);
    EXPECT_EQ(kept.getRequest, "/old"); // no path: the request it had stays
}

TEST_F(Feeds, AddingAFeedFetchesAndParsesItsReply)
{
    FeedServer server;
    ASSERT_TRUE(server.listening());
    QStringList body = {"HTTP/1.1 200 OK", "Content-Type: application/rss+xml", "", "<rss><channel>"};
    body << itemLines("Show 1", "http://h/one.mp3") << itemLines("Show 2", "http://h/two.mp3") << "</channel></rss>";
    server.reply = textfile::encodeLines(body);

    expectInputBox("Enter the URL of the .xml file", "");          // empty: nothing added
    rssMan::askAddFeed();
    expectInputBox("Enter the URL of the .xml file", "HTTP://");   // the default: nothing added
    rssMan::askAddFeed();
    EXPECT_EQ(rssMan::getFeedCount(), 0);
    const QString address = server.address("/casts/feed.xml");
    expectInputBox("Enter the URL of the .xml file", "FEED://" + address.mid(7));
    rssMan::askAddFeed();

    EXPECT_EQ(listman::getMode(), 4);
    ASSERT_EQ(rssMan::getFeedCount(), 1);
    EXPECT_EQ(rssMan::feedAt(1)->url, address);
    EXPECT_EQ(rssMan::feedAt(1)->server, "127.0.0.1");
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0],
              "GET /casts/feed.xml HTTP/1.1\r\nHost: 127.0.0.1\r\n"
              "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.3) Gecko/2008092417 Firefox/3.0.3\r\n"
              "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
              "Accept-Language: en-us,en;q=0.5\r\nAccept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\n"
              "Keep-Alive: 300\r\nConnection: keep-alive\r\n\r\n");
    ASSERT_EQ(rssMan::getFileCount(), 2);
    EXPECT_EQ(rssMan::fileAt(2)->title(), "Show 2");
    EXPECT_EQ(rssMan::fileAt(2)->RssUrl(), address);
    EXPECT_TRUE(rssMan::isDirty());
    EXPECT_EQ(status(), "Done updating RSS feeds");
    EXPECT_EQ(frmMain::get()->grid->textMatrix(2, 3), "Show 2");
    EXPECT_TRUE(debugLog().contains("Connecting to 127.0.0.1 port " + QString::number(server.port())));
    EXPECT_TRUE(debugLog().contains(" -> Disconnected"));
}

TEST_F(Feeds, AnOversizedReplyIsCutOffAndWhatCameIsRead)
{
    FeedServer server;
    ASSERT_TRUE(server.listening());
    server.closeAfterReply = false; // a peer that would go on sending
    QStringList head = {"HTTP/1.1 200 OK", ""};
    head << itemLines("Kept", "http://h/kept.mp3");
    server.reply = textfile::encodeLines(head) + QByteArray(rssMan::kMaxReplyBytes + 1024 * 1024, 'x');
    rssMan::addFeed(server.address("/big.xml"));
    ASSERT_EQ(rssMan::getFileCount(), 1);
    EXPECT_EQ(rssMan::fileAt(1)->title(), "Kept");
    EXPECT_TRUE(debugLog().contains("netRSS: the reply is larger than 32 MB; the rest is not read"));
    EXPECT_EQ(rssMan::netRSS()->State(), Winsock::sckClosed);
}

TEST_F(Feeds, CancellingStopsTheWaitAndDropsTheReply)
{
    FeedServer server;
    ASSERT_TRUE(server.listening());
    server.closeAfterReply = false;
    server.reply = textfile::encodeLines(itemLines("Never", "http://h/n.mp3"));
    QTimer::singleShot(300, [] { frmRSSDownload::get()->close(); }); // the close box cancels every feed
    writeFile(tmp("one.rfl"), textfile::encodeLines({"<feed>", " url:" + server.address("/f.xml")}));
    QElapsedTimer clock;
    clock.start();
    rssMan::openFeedsList(win(tmp("one.rfl")));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(rssMan::feedAt(1)->cancel);
    EXPECT_EQ(rssMan::getFileCount(), 0);
    EXPECT_FALSE(frmRSSDownload::get()->isVisible());
    EXPECT_EQ(rssMan::getFeedsListFile(), win(tmp("one.rfl")));
    EXPECT_FALSE(rssMan::isDirty());
}

TEST_F(Feeds, RefusedConnectionIsLoggedAndPaintedRed)
{
    QString address;
    {
        FeedServer gone;
        address = gone.address("/f.xml"); // nobody listens there any more
    }
    QTimer::singleShot(500, [] { rssMan::cancelFeed(1); });
    QString lightAtCancel;
    QTimer::singleShot(450, [&lightAtCancel] { lightAtCancel = rssMan::feedStatusLight(); });
    rssMan::addFeed(address);
    EXPECT_EQ(lightAtCancel, "red");
    EXPECT_TRUE(debugLog().contains("netRSS Error: 10061 : "));
    EXPECT_EQ(rssMan::feedStatusLight(), "green");
    EXPECT_EQ(rssMan::getFileCount(), 0);
}

TEST_F(Feeds, SaveOpenNewAndRemove)
{
    // Saving without a path asks for one; cancelling writes nothing and keeps the flag.
    rssMan::setDirty(true);
    expectSaveFile("Save", "");
    rssMan::saveFeedsList();
    EXPECT_TRUE(rssMan::isDirty());

    FeedServer server;
    ASSERT_TRUE(server.listening());
    server.reply = textfile::encodeLines(itemLines("S", "http://h/s.mp3"));
    rssMan::addFeed(server.address("/a.xml"));
    rssMan::addFeed(server.address("/A.XML"));
    rssMan::addFeed(server.address("/b.xml"));
    EXPECT_EQ(rssMan::getFileCount(), 3);
    rssMan::removeFeed(server.address("/a.xml"));
    ASSERT_EQ(rssMan::getFeedCount(), 1); // both spellings go
    EXPECT_EQ(rssMan::getFileCount(), 3); // their items stay

    const QString path = win(tmp("mine.rfl"));
    expectSaveFile("Save", path);
    rssMan::saveFeedsList();
    EXPECT_FALSE(rssMan::isDirty());
    EXPECT_EQ(rssMan::getFeedsListFile(), path);
    QStringList saved;
    ASSERT_TRUE(textfile::readLines(path, saved));
    EXPECT_EQ(saved.size(), 7);
    EXPECT_EQ(saved[1], " url:" + server.address("/b.xml"));

    // Opening while things are listed: No empties both lists, and a cancelled dialog leaves them empty.
    expectMsgBox("Append contents of the file you're about to open", dialogs::vbNo);
    expectOpenFile("Open", "");
    rssMan::openFeedsList(QString());
    EXPECT_EQ(rssMan::getFeedCount(), 0);
    EXPECT_EQ(rssMan::getFileCount(), 0);

    // A new list keeps the file: saving writes an empty file over it.
    rssMan::newFeedsList();
    rssMan::saveFeedsList();
    ASSERT_TRUE(textfile::readLines(path, saved));
    EXPECT_TRUE(saved.isEmpty());

    // Entering mode 4 with no items opens the last feeds list again.
    writeFile(tmp("last.rfl"), textfile::encodeLines({"<feed>", " url:" + server.address("/b.xml")}));
    registry::saveSetting("velloquin", "rss", "feedsList", win(tmp("last.rfl")));
    listman::switchMode(0);
    listman::switchMode(4);
    EXPECT_EQ(rssMan::getFeedCount(), 1);
    EXPECT_EQ(rssMan::getFileCount(), 1);
    EXPECT_EQ(rssMan::getFeedsListFile(), path);
}
