#include "podcastTest.h"
#include "podcasts/frmManageRssFeeds.h"
#include "platform/Winsock.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "platform/textfile.h"
#include "dripServer.h"
#include "support/loopMeter.h"
#include "support/feedServer.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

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

// What a feeds list file holds that reads as nothing (a line outside a feed, a key of no field) is
// written back by the list's save; a file that cannot be read does not replace the list held.
TEST_F(Feeds, AFeedsListKeepsWhatItCouldNotReadAndAnUnreadableOneChangesNothing)
{
    QStringList unread;
    const QVector<rssMan::rssFeed> read = rssMan::readFeedsListText(
        {"note: mine", "<feed>", " url:gopher://127.0.0.1/x", " colour:blue", " protocol:99999999999", "</feed>",
         "</stray>", "", "junk"},
        &unread);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(unread, QStringList({"note: mine", " colour:blue", " protocol:99999999999", "</stray>", "junk"}));

    const QString path = win(tmp("kept.rfl"));
    writeFile(tmp("kept.rfl"), textfile::encodeLines({"<feed>", " url:gopher://127.0.0.1/x", " colour:blue",
                                                      "</feed>", "junk"}));
    rssMan::openFeedsList(path);
    ASSERT_EQ(rssMan::getFeedCount(), 1);
    EXPECT_TRUE(debugLog().contains("a line of " + path + " could not be read; it is kept in the list's file: [junk]"));
    rssMan::saveFeedsList();
    QStringList saved;
    ASSERT_TRUE(textfile::readLines(path, saved));
    EXPECT_EQ(saved.mid(saved.size() - 2), QStringList({" colour:blue", "junk"}));
    EXPECT_EQ(saved.size(), 9);

    // Too large to read: the list and its file stay, and "No" empties nothing.
    writeFile(tmp("big.rfl"), "<feed>\r\n url:gopher://127.0.0.1/y\r\n</feed>\r\n" + QByteArray(5 * 1024 * 1024, 'x'));
    expectMsgBox("Append contents of the file you're about to open", dialogs::vbNo);
    expectMsgBox("The feeds list " + win(tmp("big.rfl")) + " could not be read: the list was left as it was", dialogs::vbOK);
    rssMan::openFeedsList(win(tmp("big.rfl")));
    EXPECT_EQ(rssMan::getFeedCount(), 1);
    EXPECT_EQ(rssMan::getFeedsListFile(), path);
}

// A feeds list an editor saved in Windows-1252 with CR line ends, its last line without one, is
// saved back so: the user's own notes keep their bytes.
TEST_F(Feeds, AFeedsListIsSavedInTheFormItWasOpenedIn)
{
    writeFile(tmp("ansi.rfl"), "note: caf\xE9 \x93mine\x94\r<feed>\r url:gopher://127.0.0.1/x\r</feed>");
    rssMan::openFeedsList(win(tmp("ansi.rfl")));
    ASSERT_EQ(rssMan::getFeedCount(), 1);
    rssMan::saveFeedsList();
    const QByteArray saved = readFile(tmp("ansi.rfl"));
    EXPECT_TRUE(saved.endsWith("\rnote: caf\xE9 \x93mine\x94")) << saved.toStdString();
    EXPECT_FALSE(saved.contains('\n')) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\r url:gopher://127.0.0.1/x\r")) << saved.toStdString();
}

// A feeds list with lines ended by CR alone reads as with CR LF, keeping its unknown lines. One
// this user may write but not read (mode 0200) is said at its opening, which leaves the list held
// as it was; over an empty list it is the list's own, and the list's save does not empty it but
// says why. A file that is missing is no such file: its opening is quiet, and a save that fails
// says so in the old words.
TEST_F(Feeds, AFeedsListInCrLinesReadsAndOneThatCannotBeReadIsNotWrittenOver)
{
    writeFile(tmp("cr.rfl"), "note: mine\r<feed>\r url:gopher://127.0.0.1/x\r colour:blue\r</feed>\r");
    rssMan::openFeedsList(win(tmp("cr.rfl")));
    ASSERT_EQ(rssMan::getFeedCount(), 1);
    EXPECT_EQ(rssMan::feedAt(1)->url, "gopher://127.0.0.1/x");
    rssMan::saveFeedsList();
    QStringList saved;
    ASSERT_TRUE(textfile::readLines(win(tmp("cr.rfl")), saved));
    EXPECT_TRUE(saved.contains("note: mine") && saved.contains(" colour:blue")) << saved.join("|").toStdString();

    const QByteArray mine = "<feed>\r\n url:gopher://127.0.0.1/mine\r\n</feed>\r\n";
    writeWriteOnlyFile(tmp("mine.rfl"), mine);
    const QString unreadBox = "The feeds list " + win(tmp("mine.rfl")) +
                              " could not be read: the list was left as it was, and the file is not written over.";
    if (!asUserWithoutRights([&] {
            // Over the list held, answered "No": it stays, and so does its file.
            expectMsgBox("Append contents of the file you're about to open", dialogs::vbNo);
            expectMsgBox(unreadBox, dialogs::vbOK);
            rssMan::openFeedsList(win(tmp("mine.rfl")));
            ASSERT_EQ(rssMan::getFeedCount(), 1);
            EXPECT_EQ(rssMan::feedAt(1)->url, "gopher://127.0.0.1/x");
            EXPECT_EQ(rssMan::getFeedsListFile(), win(tmp("cr.rfl")));
            EXPECT_TRUE(debugLog().contains("Error in rssMan.openFeedsList() : " + win(tmp("mine.rfl")) +
                                            " could not be read"))
                << debugLog().toStdString();

            // Over an empty list.
            rssMan::reset();
            expectMsgBox(unreadBox, dialogs::vbOK);
            rssMan::openFeedsList(win(tmp("mine.rfl")));
            EXPECT_EQ(rssMan::getFeedCount(), 0);
            expectMsgBox("Error while saving RSS Feeds list: \r\nit could not be read, and saving would replace what "
                         "it holds [" + win(tmp("mine.rfl")) + "]",
                         dialogs::vbOK);
            rssMan::saveFeedsList();
        }))
        return;
    EXPECT_EQ(readFile(tmp("mine.rfl")), mine);

    rssMan::reset();
    const QString missing = win(tmp("gone")) + "\\feeds.rfl";
    rssMan::openFeedsList(missing); // no box
    expectMsgBox("Error while saving RSS Feeds list: \r\n75 - Path/File access error [" + missing + "]", dialogs::vbOK);
    rssMan::saveFeedsList();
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
        // A port past 32767 is a port; one that names none is kept as written, and refused.
        {"http://h.example:40000/f", "h.example", "40000", "/f", 0},
        {"http://h.example:65535/f", "h.example", "65535", "/f", 0},
        {"http://h.example:0/f", "h.example", "0", "/f", 0},
        {"http://h.example:65536/f", "h.example", "65536", "/f", 0},
        {"http://h.example:80x/f", "h.example", "80x", "/f", 0},
        {"http://h.example:/f", "h.example", "80", "/f", 0},
        {"http://h.example:007/f", "h.example", "7", "/f", 0},
        {"http://h.example", "h.example", "80", "/", 0},
        {"FTP://files.example/f.xml", "files.example", "21", "/f.xml", 1},
        {"h.example:81/x", "h.example", "81", "/x", 0},
        // Outside ASCII: the host in its IDNA form, the path and query as UTF-8, percent-encoded.
        {"http://b\u00FCcher.example:8080/\u00E4 b.xml?q=\u6771%41", "xn--bcher-kva.example", "8080",
         "/%C3%A4%20b.xml?q=%E6%9D%B1%41", 0},
    };
    for (const auto& c : cases) {
        rssMan::rssFeed f;
        f.url = QString::fromUtf8(c.url);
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
              "Connection: close\r\n\r\n");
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
    rssMan::openFeedsList(win(tmp("one.rfl")));
    EXPECT_TRUE(rssMan::feedAt(1)->cancel);
    EXPECT_FALSE(debugLog().contains("no reply from")); // the cancel ended the wait, not the limit
    EXPECT_EQ(rssMan::getFileCount(), 0);
    EXPECT_FALSE(frmRSSDownload::get()->isVisible());
    EXPECT_EQ(rssMan::getFeedsListFile(), win(tmp("one.rfl")));
    EXPECT_FALSE(rssMan::isDirty());
}

TEST_F(Feeds, ARefusedConnectionFailsAtOnce)
{
    QString address;
    {
        FeedServer gone;
        address = gone.address("/f.xml"); // nobody listens there any more
    }
    QTimer guard; // a fetch that waited out its minute would end only here
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { rssMan::cancelFeed(1); });
    guard.start(30000);
    rssMan::addFeed(address);
    EXPECT_FALSE(rssMan::feedAt(1)->cancel);
    EXPECT_FALSE(debugLog().contains("no reply from"));
    EXPECT_TRUE(debugLog().contains("netRSS Error: 10061 : "));
    EXPECT_EQ(rssMan::feedStatusLight(), "red"); // the error stays in sight
    EXPECT_EQ(status(), "The feed could not be fetched: the connection failed (Connection refused).");
    EXPECT_EQ(rssMan::getFileCount(), 0);
}

TEST_F(Feeds, TheEndOfARefreshTellsHowManyFeedsCouldNotBeFetched)
{
    FeedServer server;
    ASSERT_TRUE(server.listening());
    server.routes["/a.xml"] = FeedServer::withLength(textfile::encodeLines(itemLines("A", "http://h/a.mp3")));
    server.routes["/b.xml"] = FeedServer::withLength(textfile::encodeLines(itemLines("B", "http://h/b.mp3")));
    server.routes["/gone.xml"] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    QString refused;
    {
        FeedServer gone;
        refused = gone.address("/f.xml"); // nobody listens there any more
    }
    const auto listOf = [](const QStringList& addresses) {
        QStringList lines;
        for (const QString& address : addresses)
            lines << "<feed>" << " url:" + address << "</feed>";
        return textfile::encodeLines(lines);
    };
    // Three of five fail, the last one fetched does not.
    writeFile(tmp("five.rfl"), listOf({server.address("/a.xml"), server.address("/gone.xml"), refused,
                                       "gopher://127.0.0.1/x", server.address("/b.xml")}));
    rssMan::openFeedsList(win(tmp("five.rfl")));
    EXPECT_EQ(status(), "3 of 5 feeds could not be fetched: " + server.address("/gone.xml") +
                            ": the server answered 404 Not Found; the others are in the log.");
    EXPECT_EQ(rssMan::feedStatusLight(), "red");
    ASSERT_EQ(rssMan::getFileCount(), 2);
    EXPECT_EQ(rssMan::fileAt(2)->title(), "B");
    for (int row = 2; row <= 4; ++row)
        EXPECT_EQ(frmRSSDownload::get()->grid->textMatrix(row, 2), "Error") << row;

    // Every feed fetched: the end is as it always was.
    rssMan::newFeedsList();
    writeFile(tmp("two.rfl"), listOf({server.address("/a.xml"), server.address("/b.xml")}));
    rssMan::openFeedsList(win(tmp("two.rfl")));
    EXPECT_EQ(status(), "Done updating RSS feeds");
    EXPECT_EQ(rssMan::feedStatusLight(), "green");
    EXPECT_EQ(rssMan::getFileCount(), 2);
}

TEST_F(Feeds, ASilentServerIsClosedAtTheLimitAndTheRefreshGoesOn)
{
    FeedServer silent; // accepts and never answers
    FeedServer talking;
    ASSERT_TRUE(silent.listening() && talking.listening());
    silent.closeAfterReply = false;
    talking.reply = FeedServer::withLength(textfile::encodeLines(itemLines("Next", "http://h/next.mp3")));
    writeFile(tmp("two.rfl"), textfile::encodeLines({"<feed>", " url:" + silent.address("/silent.xml"), "</feed>",
                                                     "<feed>", " url:" + talking.address("/f.xml"), "</feed>"}));
    rssMan::setFetchLimit(2);
    QTimer guard; // a next feed that waited for the silent connection would end only here
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { rssMan::cancelAllFeeds(); });
    guard.start(30000);
    rssMan::openFeedsList(win(tmp("two.rfl")));
    EXPECT_GT(rssMan::feedAt(1)->secondsWaited, 2); // the limit was waited out
    EXPECT_FALSE(rssMan::feedAt(1)->cancel);
    EXPECT_FALSE(rssMan::feedAt(2)->cancel);
    ASSERT_EQ(silent.requests.size(), 1);
    ASSERT_EQ(talking.requests.size(), 1);
    ASSERT_EQ(rssMan::getFileCount(), 1);
    EXPECT_EQ(rssMan::fileAt(1)->title(), "Next");
    EXPECT_TRUE(debugLog().contains("netRSS: no reply from [" + silent.address("/silent.xml") +
                                    "] within 2 seconds; the connection is closed"));
    // A feed that never answered could not be fetched.
    EXPECT_EQ(frmRSSDownload::get()->grid->textMatrix(1, 2), "Error");
    EXPECT_EQ(status(), "1 of 2 feeds could not be fetched: " + silent.address("/silent.xml") +
                            ": no reply within 2 seconds.");
    EXPECT_EQ(rssMan::feedStatusLight(), "red");
    // The silent server sees its connection closed.
    QElapsedTimer wait;
    wait.start();
    while (silent.client && silent.client->state() == QAbstractSocket::ConnectedState && wait.elapsed() < 10000)
        waitEvents(20);
    EXPECT_TRUE(!silent.client || silent.client->state() != QAbstractSocket::ConnectedState);
}

TEST_F(Feeds, TheExitNeverWaitsForAFetch)
{
    FeedServer silent;
    ASSERT_TRUE(silent.listening());
    silent.closeAfterReply = false;
    QTimer guard; // a fetch that waited on would end only here
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { rssMan::cancelFeed(1); });
    guard.start(30000);
    // The exit starts while the feed is fetched, once the server has the request (however long a
    // busy machine takes to send it): its first stage runs from the message loop.
    QTimer exit;
    QObject::connect(&exit, &QTimer::timeout, [&] {
        if (silent.requests.isEmpty())
            return;
        exit.stop();
        frmMain::get()->runEndStage();
    });
    exit.start(10);
    rssMan::addFeed(silent.address("/silent.xml"));
    EXPECT_FALSE(rssMan::feedAt(1)->cancel);
    EXPECT_EQ(frmMain::get()->endStage(), 1);
    EXPECT_EQ(rssMan::netRSS()->State(), Winsock::sckClosed);
    // No fetch starts once the exit has begun.
    rssMan::addFeed(silent.address("/other.xml"));
    waitEvents(200);
    EXPECT_EQ(silent.requests.size(), 1);
}

TEST_F(Feeds, OnlyWebAddressesAreSubscribedAndFetched)
{
    FeedServer server;
    ASSERT_TRUE(server.listening());
    server.reply = FeedServer::withLength(textfile::encodeLines(itemLines("Show", "http://h/s.mp3")));
    const QString at = "127.0.0.1:" + QString::number(server.port());
    const QString refused[] = {"gopher://" + at + "/x", "ftp://" + at + "/x.xml", at + "/x.xml", "file:///tmp/a.xml",
                               "C:\\feeds\\a.xml"};
    for (const QString& address : refused) {
        rssMan::addFeed(address);
        EXPECT_EQ(rssMan::getFeedCount(), 0) << address.toStdString();
        EXPECT_TRUE(debugLog().contains("Error in rssMan.addFeed() : not a web address [" + address + "]"))
            << address.toStdString();
        EXPECT_EQ(status(), "Not a web address: " + address);
    }
    EXPECT_TRUE(server.requests.isEmpty()); // nothing was sent

    // A feeds list file may hold any address: only its web addresses are fetched, a feed
    // address as http.
    writeFile(tmp("mixed.rfl"),
              textfile::encodeLines({"<feed>", " url:gopher://" + at + "/x", "</feed>", "<feed>",
                                     " url:feed://" + at + "/f.xml", "</feed>", "<feed>", " url:" + server.address("/g.xml"),
                                     "</feed>"}));
    rssMan::openFeedsList(win(tmp("mixed.rfl")));
    ASSERT_EQ(rssMan::getFeedCount(), 3);
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_TRUE(server.requests[0].startsWith("GET /f.xml HTTP/1.1\r\n"));
    EXPECT_TRUE(server.requests[1].startsWith("GET /g.xml HTTP/1.1\r\n"));
    EXPECT_EQ(frmRSSDownload::get()->grid->textMatrix(1, 2), "Error");
    EXPECT_TRUE(debugLog().contains("Error in rssMan.processFeed() : not a web address [gopher://" + at + "/x]"));

    // The feeds window opens only web addresses in the browser.
    frmManageRssFeeds* w = frmManageRssFeeds::get();
    w->fill();
    for (int row = 0; row < 3; ++row) {
        w->lstFeeds->clearSelection();
        w->lstFeeds->item(row)->setSelected(true);
        w->lstFeedsDoubleClick();
    }
    EXPECT_EQ(opened, QStringList({server.address("/g.xml")}));
    frmManageRssFeeds::unload();
}

TEST_F(Feeds, ANameTypedWithoutAnExtensionIsSavedAsAFeedsList)
{
    FeedServer server;
    ASSERT_TRUE(server.listening());
    server.reply = textfile::encodeLines(itemLines("S", "http://h/s.mp3"));
    rssMan::addFeed(server.address("/a.xml"));
    ASSERT_EQ(rssMan::getFeedCount(), 1);

    // The name made is asked about when its file is there already, as the dialog asks about a
    // file it shows: No goes back to the dialog.
    writeFile(tmp("Flöden.rfl"), "keep");
    expectSaveFile("Save Feeds List", win(tmp("Flöden")));
    expectMsgBox("Flöden.rfl already exists.", dialogs::vbNo);
    expectSaveFile("Save Feeds List", "");
    rssMan::saveFeedsListAs();
    EXPECT_EQ(readFile(tmp("Flöden.rfl")), "keep");
    EXPECT_EQ(rssMan::getFeedsListFile(), "");

    expectSaveFile("Save Feeds List", win(tmp("Flöden")));
    expectMsgBox("Flöden.rfl already exists.", dialogs::vbYes);
    rssMan::saveFeedsListAs();
    EXPECT_EQ(rssMan::getFeedsListFile(), win(tmp("Flöden.rfl")));
    EXPECT_FALSE(QFile::exists(tmp("Flöden")));
    EXPECT_FALSE(rssMan::isDirty());
    rssMan::reset();
    rssMan::openFeedsList(win(tmp("Flöden.rfl")));
    ASSERT_EQ(rssMan::getFeedCount(), 1);

    // A name of the kind, in any case, is taken as typed.
    expectSaveFile("Save Feeds List", win(tmp("Mine.RFL")));
    rssMan::saveFeedsListAs();
    EXPECT_EQ(rssMan::getFeedsListFile(), win(tmp("Mine.RFL")));
    EXPECT_TRUE(QFile::exists(tmp("Mine.RFL")));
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

    // Opening while things are listed, answered No, then the dialog cancelled: nothing was
    // opened, so the feeds, the items, the list's file (which the settings keep for the next
    // start) and its mark stay as they were.
    rssMan::setDirty(true);
    expectMsgBox("Append contents of the file you're about to open", dialogs::vbNo);
    expectOpenFile("Open", "");
    rssMan::openFeedsList(QString());
    EXPECT_EQ(rssMan::getFeedCount(), 1);
    EXPECT_EQ(rssMan::getFileCount(), 3);
    EXPECT_EQ(rssMan::getFeedsListFile(), path);
    EXPECT_EQ(rssMan::rememberedFeedsList(), path);
    EXPECT_TRUE(rssMan::isDirty());
    // No with a file chosen replaces the list with the file's.
    expectMsgBox("Append contents of the file you're about to open", dialogs::vbNo);
    rssMan::openFeedsList(path);
    ASSERT_EQ(rssMan::getFeedCount(), 1);
    EXPECT_EQ(rssMan::feedAt(1)->url, server.address("/b.xml"));

    // A new list has no file: saving asks for a name and never writes the empty list over the old file.
    rssMan::newFeedsList();
    EXPECT_EQ(rssMan::getFeedsListFile(), "");
    expectSaveFile("Save", "");
    rssMan::saveFeedsList();
    ASSERT_TRUE(textfile::readLines(path, saved));
    EXPECT_EQ(saved.size(), 7);

    // Entering mode 4 with no items opens the last feeds list again.
    writeFile(tmp("last.rfl"), textfile::encodeLines({"<feed>", " url:" + server.address("/b.xml")}));
    registry::saveSetting("velloquin", "rss", "feedsList", win(tmp("last.rfl")));
    listman::switchMode(0);
    listman::switchMode(4);
    EXPECT_EQ(rssMan::getFeedCount(), 1);
    EXPECT_EQ(rssMan::getFileCount(), 1);
    EXPECT_EQ(rssMan::getFeedsListFile(), win(tmp("last.rfl")));
}

TEST_F(Feeds, RepliesAreReadToTheirEnd)
{
    const struct {
        const char* bytes;
        bool complete;
        int status;
        const char* body;
        const char* location;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc", false, 200, "abc", ""},
        {"HTTP/1.1 200 OK\r\ncontent-length:  5\r\n\r\nabcdeXYZ", true, 200, "abcde", ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n4;x=y\r\nde", false, 200, "abcde", ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n", false, 200, "abcde", ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n", true, 200,
         "abc0123456789", ""},
        {"HTTP/1.0 200 OK\r\n\r\n<rss>", false, 200, "<rss>", ""},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true, 200, "ok", ""},
        {"HTTP/1.1 301 Moved\r\nLocation: https://h/feed\r\nContent-Length: 0\r\n\r\n", true, 301, "", "https://h/feed"},
        {"HTTP/1.1 304 Not Modified\r\n\r\n", true, 304, "", ""},
    };
    for (const auto& c : cases) {
        const rssMan::httpReply r = rssMan::readHttpReply(c.bytes);
        EXPECT_TRUE(r.headComplete) << c.bytes;
        EXPECT_EQ(r.complete, c.complete) << c.bytes;
        EXPECT_EQ(r.status, c.status) << c.bytes;
        EXPECT_EQ(r.body, QByteArray(c.body)) << c.bytes;
        EXPECT_EQ(r.location, c.location) << c.bytes;
    }
    EXPECT_FALSE(rssMan::readHttpReply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n").headComplete);
    EXPECT_FALSE(rssMan::readHttpReply("<rss>\r\n\r\n").headComplete);
}

TEST_F(Feeds, KeepAliveAndChunkedRepliesGiveTheirItemsAtOnce)
{
    QStringList lines = {"<rss><channel>"};
    lines << itemLines("Show 1", "http://h/one.mp3") << itemLines("Show 2", "http://h/two.mp3") << "</channel></rss>";
    const QByteArray body = textfile::encodeLines(lines);
    const struct {
        const char* shape;
        QByteArray reply;
        bool closes;
    } shapes[] = {
        {"length, kept open", FeedServer::withLength(body), false},
        {"chunked, kept open", FeedServer::chunked(body, 7), false}, // chunks cut through tags
        {"closed, no length", "HTTP/1.0 200 OK\r\n\r\n" + body, true},
    };
    for (const auto& s : shapes) {
        rssMan::reset();
        FeedServer server;
        ASSERT_TRUE(server.listening());
        server.reply = s.reply;
        server.closeAfterReply = s.closes;
        server.writeGapMs = 100; // the reply comes in three parts
        QTimer guard; // a fetch that waits for the server to close would end only here
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { rssMan::cancelFeed(1); });
        guard.start(30000);
        rssMan::addFeed(server.address("/f.xml"));
        ASSERT_EQ(rssMan::getFileCount(), 2) << s.shape;
        EXPECT_EQ(rssMan::fileAt(1)->title(), "Show 1") << s.shape;
        EXPECT_EQ(rssMan::fileAt(2)->url(), "http://h/two.mp3") << s.shape;
        EXPECT_EQ(rssMan::fileAt(2)->fileSize(), 100) << s.shape;
        EXPECT_FALSE(rssMan::feedAt(1)->cancel) << s.shape;
    }
}

TEST_F(Feeds, AReplyCutShortIsAFailedFetchThatKeepsTheItemsReadWhole)
{
    QStringList lines = {"<rss><channel>"};
    for (int i = 1; i <= 40; ++i)
        lines << itemLines("Show " + QString::number(i), "http://h/show" + QString::number(i) + ".mp3");
    lines << "</channel></rss>";
    const QByteArray body = textfile::encodeLines(lines);
    const QByteArray half = body.left(body.size() / 2);
    const QByteArray chunked = FeedServer::chunked(body, 500);
    FeedServer cutLength, cutChunks, whole;
    ASSERT_TRUE(cutLength.listening() && cutChunks.listening() && whole.listening());
    // The length of 40 items announced, and the connection closed half-way.
    cutLength.reply = "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + half;
    // Every chunk but the last, which ends the reply.
    cutChunks.reply = chunked.chopped(5);
    ASSERT_TRUE(chunked.endsWith("0\r\n\r\n"));
    whole.reply = FeedServer::withLength(textfile::encodeLines(itemLines("Whole", "http://h/whole.mp3")));
    const struct {
        const char* shape;
        QString address;
        int items; // those read whole
        QString logged;
    } cases[] = {
        {"length", cutLength.address("/f.xml"), static_cast<int>(half.count("</item>")),
         "netRSS Error: [" + cutLength.address("/f.xml") + "] the reply was cut off after " +
             QString::number(half.size()) + " of " + QString::number(body.size()) + " bytes"},
        {"chunks", cutChunks.address("/f.xml"), 40,
         "netRSS Error: [" + cutChunks.address("/f.xml") + "] the reply was cut off after " +
             QString::number(body.size()) + " bytes, before its last chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        rssMan::reset();
        rssMan::addFeed(c.address);
        EXPECT_EQ(rssMan::feedStatusLight(), "red");
        EXPECT_EQ(status(), "The feed could not be fetched: the reply was cut off.");
        EXPECT_TRUE(debugLog().contains(c.logged)) << debugLog().toStdString();
        ASSERT_EQ(rssMan::getFileCount(), c.items);
        EXPECT_GT(c.items, 10);
        EXPECT_EQ(rssMan::fileAt(c.items)->title(), "Show " + QString::number(c.items));
    }
    // A refresh counts them among the feeds that failed.
    rssMan::reset();
    writeFile(tmp("three.rfl"), textfile::encodeLines({"<feed>", " url:" + cases[0].address, "</feed>", "<feed>",
                                                       " url:" + cases[1].address, "</feed>", "<feed>",
                                                       " url:" + whole.address("/f.xml"), "</feed>"}));
    rssMan::openFeedsList(win(tmp("three.rfl")));
    EXPECT_EQ(status(), "2 of 3 feeds could not be fetched: " + cases[0].address +
                            ": the reply was cut off; the others are in the log.");
    EXPECT_EQ(frmRSSDownload::get()->grid->textMatrix(1, 2), "Error");
    EXPECT_EQ(frmRSSDownload::get()->grid->textMatrix(2, 2), "Error");
    EXPECT_EQ(rssMan::getFileCount(), cases[0].items + 40 + 1);
}

TEST_F(Feeds, HttpsAndRedirectsAreFollowed)
{
    const TestCertificates certs(tmp("tls"));
    ASSERT_TRUE(certs.ok());
    const QSslConfiguration tls = certs.serverConfiguration();
    FeedServer secure(&tls);
    FeedServer plain;
    ASSERT_TRUE(secure.listening() && plain.listening());
    secure.routes["/moved/feed.xml"] = FeedServer::redirect(302, "../casts/feed.xml"); // relative
    secure.routes["/casts/feed.xml"] = FeedServer::withLength(textfile::encodeLines(itemLines("Secure", "https://h/s.mp3")));
    plain.reply = FeedServer::redirect(301, secure.address("/moved/feed.xml")); // http to https
    Winsock::setExtraAuthorities({certs.authority});

    rssMan::addFeed(plain.address("/feed.xml"));
    ASSERT_EQ(rssMan::getFileCount(), 1);
    EXPECT_EQ(rssMan::fileAt(1)->title(), "Secure");
    EXPECT_EQ(rssMan::fileAt(1)->RssUrl(), plain.address("/feed.xml"));
    ASSERT_EQ(secure.requests.size(), 2);
    EXPECT_TRUE(secure.requests[1].startsWith("GET /casts/feed.xml HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    EXPECT_TRUE(debugLog().contains("Redirected to [" + secure.address("/casts/feed.xml") + "]"));

    // An https address is fetched over TLS itself; "https" and port 443 are its defaults.
    rssMan::rssFeed f;
    f.url = "https://cast.example/feed.xml";
    rssMan::splitAddress(f);
    EXPECT_EQ(f.port, "443");
    EXPECT_EQ(f.protocol, 2);
    rssMan::addFeed(secure.address("/casts/feed.xml"));
    EXPECT_EQ(rssMan::getFileCount(), 2);

    // An https feed sent on to plain http is followed, and the log says so.
    secure.routes["/down.xml"] = FeedServer::redirect(301, plain.address("/plain.xml"));
    plain.routes["/plain.xml"] = FeedServer::withLength(textfile::encodeLines(itemLines("Plain", "http://h/p.mp3")));
    rssMan::addFeed(secure.address("/down.xml"));
    ASSERT_EQ(rssMan::getFileCount(), 3);
    EXPECT_TRUE(debugLog().contains("netRSS: [" + secure.address("/down.xml") + "] redirects from https to plain http [" +
                                    plain.address("/plain.xml") + "]; the feed is fetched unencrypted"));

    // A server that redirects to itself is followed five times and then given up.
    plain.reply = FeedServer::redirect(307, "/again.xml");
    const qsizetype before = plain.requests.size();
    rssMan::addFeed(plain.address("/loop.xml"));
    EXPECT_EQ(plain.requests.size() - before, 1 + rssMan::kMaxRedirects);
    EXPECT_TRUE(debugLog().contains("more than 5 redirects"));
    EXPECT_EQ(rssMan::getFileCount(), 3);

    // Without the authority the certificate is refused, never ignored: no request goes out.
    Winsock::setExtraAuthorities({});
    const qsizetype asked = secure.requests.size();
    rssMan::setFetchLimit(2);
    rssMan::addFeed(secure.address("/casts/feed.xml"));
    EXPECT_TRUE(debugLog().contains("netRSS Error: "));
    EXPECT_EQ(rssMan::feedStatusLight(), "red");
    EXPECT_EQ(rssMan::getFileCount(), 3);
    EXPECT_EQ(secure.requests.size(), asked);
}

TEST_F(Feeds, WaitingForAFeedLeavesTheCoreIdle)
{
    FeedServer server; // answers nothing
    ASSERT_TRUE(server.listening());
    server.closeAfterReply = false;
    // The main window's fast timers tick whatever the fetch does: stopped, the turns of the loop
    // are the wait's.
    frmMain::get()->tmrPositionPlayer->stop();
    frmMain::get()->tmrMouseScroll->stop();
    bool cancelled = false;
    QTimer cancel;
    cancel.setSingleShot(true);
    QObject::connect(&cancel, &QTimer::timeout, [&cancelled] {
        cancelled = true;
        rssMan::cancelFeed(1);
    });
    const quint64 turns0 = loopTurns();
    cancel.start(1500);
    rssMan::addFeed(server.address("/silent.xml"));
    const quint64 turns = loopTurns() - turns0;
    // The fetch waited for the silent server until it was cancelled, and nothing else ended it.
    EXPECT_TRUE(cancelled);
    ASSERT_EQ(rssMan::getFeedCount(), 1);
    EXPECT_TRUE(rssMan::feedAt(1)->cancel);
    EXPECT_FALSE(debugLog().contains("no reply from"));
    // A wait that looked again without sleeping would turn the loop thousands of times in the
    // 1.5 s; one that sleeps in the event loop wakes a few times a second.
    EXPECT_LT(turns, 100u);
}

TEST_F(Feeds, RefreshWindowTakesTheFocusBack)
{
    frmRSSDownload* w = frmRSSDownload::get();
    w->show();
    w->activateWindow();
    QWidget other;
    other.show();
    other.activateWindow();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 && !w->isActiveWindow())
        waitEvents(20);
    EXPECT_TRUE(w->isActiveWindow());
    w->hide();
}

// The feeds manager and the refresh window are fixed tool windows: their size stays as drawn.
TEST_F(Feeds, TheFeedsWindowsKeepTheirSize)
{
    const std::pair<QWidget*, QSize> windows[] = {{frmManageRssFeeds::get(), QSize(ui::px(6600), ui::px(4200))},
                                                  {frmRSSDownload::get(), QSize(ui::px(7800), ui::px(3000))}};
    for (const auto& [w, drawn] : windows) {
        SCOPED_TRACE(w->windowTitle().toStdString());
        w->show();
        QApplication::processEvents();
        w->resize(drawn + QSize(200, 120));
        QApplication::processEvents();
        EXPECT_EQ(w->size(), drawn);
        EXPECT_EQ(w->minimumSize(), drawn);
        EXPECT_EQ(w->maximumSize(), drawn);
        EXPECT_TRUE(w->windowFlags() & Qt::Tool);
        EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        w->hide();
    }
    frmManageRssFeeds::unload();
}

// A reply at the cap, each shape a test of its own (each takes a while on a busy machine).
class FeedsAtTheCap : public Feeds, public ::testing::WithParamInterface<int> {
public:
    static constexpr int kShapes = 6;
};

TEST_P(FeedsAtTheCap, AReplyParsesInOnePassWhileTheWindowAnswers)
{
    // Replies of the largest size kept, each ending in the one item: titles left open one after
    // another on one line (each tag once looked through up to 64 KB ahead for its end), a page
    // in UTF-8, and short lines that are not UTF-8 (each read on its own); with its length
    // announced, or in chunks as most servers send a page they make as they go, over http and
    // over TLS. A chunked reply fits under the cap with its framing.
    const QByteArray last = "<item><enclosure url=\"http://h/last.mp3\"/></item>";
    const auto upTo = [](qsizetype n, const QByteArray& unit) { return unit.repeated(n / unit.size()); };
    const QByteArray page = "<p>Caf\xC3\xA9 <a href=\"http://h/page.html\">\xC3\x89pisode</a></p>\n";
    const QByteArray latin = "<p>Caf\xE9</p>\n";
    const qsizetype size = rssMan::kMaxReplyBytes - 300;
    const auto chunked = [&](const QByteArray& unit, int chunk) {
        const qsizetype framing = (size / chunk + 1) * 12 + 200;
        return FeedServer::chunked(upTo(size - framing, unit) + last, chunk);
    };
    const TestCertificates certs(tmp("tls"));
    ASSERT_TRUE(certs.ok());
    const QSslConfiguration tls = certs.serverConfiguration();
    Winsock::setExtraAuthorities({certs.authority});
    const struct {
        const char* shape;
        std::function<QByteArray()> reply;
        bool secure;
    } shapes[kShapes] = {
        {"titles left open", [&] { return FeedServer::withLength(upTo(size, "<title>x") + last); }, false},
        {"a page in UTF-8", [&] { return FeedServer::withLength(upTo(size, page) + last); }, false},
        {"short lines not in UTF-8", [&] { return FeedServer::withLength(upTo(size, latin) + last); }, false},
        {"a page in UTF-8 in chunks of 8 KB", [&] { return chunked(page, 8192); }, false},
        {"short lines not in UTF-8 in chunks of 1 KB", [&] { return chunked(latin, 1024); }, false},
        {"a page in UTF-8 in chunks of 8 KB over TLS", [&] { return chunked(page, 8192); }, true},
    };
    // The main window's fast timers tick whatever the fetch does: stopped, the turns of the loop
    // are the fetch's.
    frmMain::get()->tmrPositionPlayer->stop();
    frmMain::get()->tmrMouseScroll->stop();
    // The RSS list is shown before: its first showing (the grid made anew) is no work of a fetch.
    listman::switchMode(4);
    const auto& s = shapes[GetParam()];
    SCOPED_TRACE(s.shape);
    const QByteArray reply = s.reply();
    ASSERT_LE(reply.size(), rssMan::kMaxReplyBytes);
    DripServer server(reply, 0, 1, DripServer::After::Close, " ", s.secure ? &tls : nullptr);
    // Each look of the fetch at the clock finds a turn of the loop due, however fast the machine:
    // what the parser looks through between two turns is what it does between its looks.
    const quint64 start = rssMan::charactersSearched();
    quint64 atTurn = start, most = 0;
    const auto turned = [&] {
        const quint64 now = rssMan::charactersSearched();
        most = std::max(most, now - atTurn);
        atTurn = now;
    };
    {
        SlowTurns turns(0, [&](int) { turned(); });
        turnAtEveryLook(true);
        rssMan::addFeed(server.address("/big.xml"));
        turnAtEveryLook(false);
    }
    turned();
    ASSERT_EQ(rssMan::getFileCount(), 1);
    EXPECT_EQ(rssMan::fileAt(1)->url(), "http://h/last.mp3");
    // One pass, not one per tag: each search ahead looks through each part of the reply about
    // once.
    const quint64 searched = rssMan::charactersSearched() - start;
    EXPECT_LE(searched, quint64(16) * quint64(reply.size())) << searched;
    // The window answers every few slices of the reply the parser looks through.
    EXPECT_LE(most, quint64(1) << 20) << "characters looked through without a turn of the loop; " << searched
                                      << " in all";
}

INSTANTIATE_TEST_SUITE_P(Shapes, FeedsAtTheCap, ::testing::Range(0, FeedsAtTheCap::kShapes));

namespace {

// A refresh of many feeds lists them all in the refresh window, its head fixed once they are in:
// the fix restyles every row, and made after each feed's row it restyled the rows a square of
// the feeds' count of times (a thousand feeds took seconds of the window's time). Every feed is
// fetched and the window's rows are those of the one-by-one fill.
TEST_F(Feeds, ARefreshOfManyFeedsStylesEachRowOfItsWindowOnce)
{
    constexpr int kFeeds = 150;
    FeedServer server;
    ASSERT_TRUE(server.listening());
    QVector<rssMan::rssFeed> feeds;
    for (int i = 1; i <= kFeeds; ++i) {
        const QString path = "/f" + QString::number(i) + ".xml";
        QStringList lines{"<rss><channel>"};
        lines << itemLines("Show " + QString::number(i), server.address("/ep" + QString::number(i) + ".mp3"));
        lines << "</channel></rss>";
        server.routes[path.toUtf8()] = FeedServer::withLength(lines.join("\r\n").toUtf8());
        rssMan::rssFeed f;
        f.url = server.address(path);
        rssMan::splitAddress(f);
        feeds << f;
    }
    writeFile(tmp("many.txt"), (rssMan::feedsListText(feeds).join("\r\n") + "\r\n").toUtf8());
    FlexGrid* grid = frmRSSDownload::get()->grid;
    int changes = 0;
    QObject::connect(grid->model(), &QAbstractItemModel::dataChanged, grid, [&changes] { ++changes; });
    rssMan::openFeedsList(win(tmp("many.txt")));
    EXPECT_EQ(rssMan::getFileCount(), kFeeds);
    ASSERT_EQ(grid->rows(), kFeeds + 1);
    EXPECT_EQ(grid->fixedRows(), 1);
    EXPECT_EQ(grid->textMatrix(0, 1), "URL");
    EXPECT_EQ(grid->textMatrix(kFeeds, 1), feeds.last().url);
    EXPECT_EQ(grid->item(0, 1)->flags(), Qt::ItemIsEnabled);
    EXPECT_EQ(grid->item(kFeeds, 1)->flags(), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    EXPECT_TRUE(grid->item(0, 1)->font().bold());
    EXPECT_LT(changes, 100 * kFeeds) << "each row's cells written and styled a few times, not once for each row after it";
}

}

// A refresh of many feeds, some of them at addresses where nobody listens: when it ends, each
// feed's row in the refresh window says what its fetch got (an error, or the close of a reply
// read), under a header row drawn as the header and rows drawn as rows.
TEST_F(Feeds, ARefreshOfManyFeedsShowsWhatEachGotInItsOwnRow)
{
    FeedServer server;
    ASSERT_TRUE(server.listening());
    QString refused;
    {
        FeedServer gone;
        refused = gone.address("/f.xml"); // nobody listens there any more
    }
    constexpr int kFeeds = 200;
    QStringList list;
    std::vector<bool> fails(kFeeds + 1, false);
    for (int i = 1; i <= kFeeds; ++i) {
        fails[static_cast<size_t>(i)] = i % 7 == 3 || i == kFeeds;
        const QByteArray path = "/f" + QByteArray::number(i) + ".xml";
        server.routes[path] = FeedServer::withLength(
            "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>F" + QByteArray::number(i) +
            "</title><item><title>E</title><enclosure url=\"http://127.0.0.1:1/e" + QByteArray::number(i) +
            ".mp3\" length=\"1\" type=\"audio/mpeg\"/></item></channel></rss>\n");
        list << "<feed>" << " url:" + (fails[static_cast<size_t>(i)] ? refused + "?" + QString::number(i) : server.address(path)) << "</feed>";
    }
    writeFile(tmp("many.rfl"), textfile::encodeLines(list));
    rssMan::setFetchLimit(5);
    QTimer guard; // a fetch that waits would end here, and fail the test, not hang it
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { rssMan::cancelAllFeeds(); });
    guard.start(120000);
    rssMan::openFeedsList(win(tmp("many.rfl")));
    ASSERT_EQ(rssMan::getFeedCount(), kFeeds);
    rssMan::refreshAllFeeds();
    guard.stop();
    FlexGrid* g = frmRSSDownload::get()->grid;
    ASSERT_EQ(g->rows(), kFeeds + 1);
    EXPECT_EQ(g->fixedRows(), 1);
    EXPECT_EQ(g->textMatrix(0, 2), "Status");
    EXPECT_TRUE(g->item(0, 2)->font().bold());
    EXPECT_FALSE(g->item(0, 2)->flags() & Qt::ItemIsSelectable);
    int failed = 0;
    for (int i = 1; i <= kFeeds; ++i) {
        SCOPED_TRACE(i);
        const bool fail = fails[static_cast<size_t>(i)];
        failed += fail;
        EXPECT_EQ(g->textMatrix(i, 0), QString::number(i));
        EXPECT_EQ(g->textMatrix(i, 1), rssMan::feedAt(i)->url);
        EXPECT_EQ(g->textMatrix(i, 2), fail ? "Error" : "Closed");
        EXPECT_FALSE(g->item(i, 2)->font().bold());
        EXPECT_TRUE(g->item(i, 2)->flags() & Qt::ItemIsSelectable);
    }
    EXPECT_TRUE(status().startsWith(QString::number(failed) + " of " + QString::number(kFeeds) + " feeds could not be fetched: "))
        << status().toStdString();
    EXPECT_EQ(rssMan::feedStatusLight(), "red");
}
