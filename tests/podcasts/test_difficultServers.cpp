#include "podcastTest.h"
#include "app/mainModule.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "dripServer.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "support/feedServer.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

// Feeds from servers that behave as real hosts do: slow, dripping, refusing, huge.
class DifficultServers : public PodcastTest {
protected:
    // A feed of `n` items "Show 1" ... at http://h/showN.mp3, as bytes.
    static QByteArray feedOf(int n)
    {
        QStringList lines = {"<rss><channel><title>Slow</title>"};
        for (int i = 1; i <= n; ++i)
            lines << itemLines("Show " + QString::number(i), "http://h/show" + QString::number(i) + ".mp3");
        return textfile::encodeLines(lines);
    }
    // Waits (letting the loop run) until `done` holds or `ms` have passed.
    static bool waitUntil(const std::function<bool()>& done, int ms = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms)
            waitEvents(20);
        return done();
    }
};

TEST_F(DifficultServers, ASlowFeedLoadsAndWhatCameBeforeTheServerWasGivenUpIsRead)
{
    // The limit is on silence: a feed whose bytes keep coming is waited for (here past a limit of
    // 2 s), up to the cap; what came before the server is given up is read.
    const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml\r\n\r\n";
    const QByteArray five = head + feedOf(5) + "</channel></rss>\r\n";
    const QByteArray three = head + feedOf(3);
    const struct {
        const char* shape;
        QByteArray reply;
        int slices;
        DripServer::After then;
        int items;
        QString logged; // %1: the address
    } cases[] = {
        {"slow to its end", five, 20, DripServer::After::Close, 5, ""},
        {"never ending", five, 4, DripServer::After::Endless, 5,
         "netRSS: [%1] was still sending after 3 seconds; the connection is closed and what came is read"},
        {"falling silent", three, 4, DripServer::After::Silent, 3,
         "netRSS: nothing more came from [%1] for 2 seconds; the connection is closed and what came is read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        rssMan::reset();
        rssMan::setFetchLimit(2);
        rssMan::setFetchCap(c.then == DripServer::After::Endless ? 3 : 600); // the slow feed takes over 3 s
        DripServer server(c.reply, static_cast<int>(c.reply.size() / c.slices + 1), 200, c.then, "\n");
        const QString address = server.address("/slow.xml");
        rssMan::addFeed(address);
        EXPECT_EQ(server.requests(), 1);
        ASSERT_EQ(rssMan::getFileCount(), c.items);
        EXPECT_EQ(rssMan::fileAt(c.items)->title(), "Show " + QString::number(c.items));
        EXPECT_FALSE(debugLog().contains("no reply from [" + address + "]"));
        if (!c.logged.isEmpty())
            EXPECT_TRUE(debugLog().contains(c.logged.arg(address))) << debugLog().toStdString();
        EXPECT_EQ(rssMan::feedStatusLight(), "green");
        EXPECT_TRUE(waitUntil([&] { return server.clientGone(); })); // the connection is closed
    }
}

TEST_F(DifficultServers, AnHttpsAddressWithBlanksAroundItStaysHttps)
{
    const TestCertificates certs(tmp("tls"));
    ASSERT_TRUE(certs.ok());
    const QSslConfiguration tls = certs.serverConfiguration();
    FeedServer secure(&tls);
    ASSERT_TRUE(secure.listening());
    secure.routes["/private.xml"] = FeedServer::withLength(textfile::encodeLines(itemLines("Private", "https://h/p.mp3")));
    Winsock::setExtraAuthorities({certs.authority});
    rssMan::setFetchLimit(2); // a fetch in the clear would only wait
    const QString address = secure.address("/private.xml");

    // Each way an address comes in: a feeds list written by hand, a typed address, a drop.
    writeFile(tmp("hand.rfl"), textfile::encodeLines({"<feed>", "url: " + address + " ", "</feed>"}));
    const std::function<void()> entries[] = {
        [&] { rssMan::openFeedsList(win(tmp("hand.rfl"))); },
        [&] { rssMan::addFeed(" " + address); },
        [&] { listman::openDroppedItem("\t" + address + " "); },
    };
    int n = 0;
    for (const auto& enter : entries) {
        SCOPED_TRACE(n);
        enter();
        ++n;
        ASSERT_EQ(rssMan::getFeedCount(), n);
        EXPECT_EQ(rssMan::feedAt(n)->url, address);
        EXPECT_EQ(rssMan::feedAt(n)->protocol, 2);
        ASSERT_EQ(secure.requests.size(), n); // over TLS: the server read the request
        EXPECT_TRUE(secure.requests[n - 1].startsWith("GET /private.xml HTTP/1.1\r\n"));
        ASSERT_EQ(rssMan::getFileCount(), n);
        EXPECT_EQ(rssMan::fileAt(n)->title(), "Private");
    }
    // The command line: a feed address with blanks around it is a feed.
    const mainModule::CommandLineAction a = mainModule::parseCommandLine(" \" feed://h/x.xml \" ");
    EXPECT_EQ(a.kind, mainModule::CommandLineAction::Feed);
    EXPECT_EQ(a.argument, "http://h/x.xml");
}

TEST_F(DifficultServers, AConnectionThatFailsShowsAsFailed)
{
    const TestCertificates certs(tmp("tls"));
    ASSERT_TRUE(certs.ok());
    const QSslConfiguration tls = certs.serverConfiguration();
    FeedServer untrusted(&tls); // its authority is not handed over
    ASSERT_TRUE(untrusted.listening());
    untrusted.reply = FeedServer::withLength(textfile::encodeLines(itemLines("Never", "http://h/n.mp3")));
    // A plain web server at an https address: it answers the greeting in the clear.
    QTcpServer plain; // on a port a feed address may name
    for (quint16 port = 30000 + static_cast<quint16>(QCoreApplication::applicationPid() % 2000);
         port <= 32767 && !plain.isListening(); port += 29)
        plain.listen(QHostAddress::LocalHost, port);
    ASSERT_TRUE(plain.isListening());
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&] {
        while (QTcpSocket* c = plain.nextPendingConnection())
            QObject::connect(c, &QTcpSocket::readyRead, c, [c] {
                c->readAll();
                c->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                c->disconnectFromHost();
            });
    });
    // A server that takes the greeting of the handshake and drops the connection.
    QTcpServer dropping;
    for (quint16 port = 28000 + static_cast<quint16>(QCoreApplication::applicationPid() % 2000);
         port <= 32767 && !dropping.isListening(); port += 31)
        dropping.listen(QHostAddress::LocalHost, port);
    ASSERT_TRUE(dropping.isListening());
    QObject::connect(&dropping, &QTcpServer::newConnection, &dropping, [&] {
        while (QTcpSocket* c = dropping.nextPendingConnection())
            QObject::connect(c, &QTcpSocket::readyRead, c, [c] {
                c->readAll();
                c->disconnectFromHost();
            });
    });
    // A feed packed with brotli, which the request does not ask for and the program does not unpack.
    FeedServer packing;
    ASSERT_TRUE(packing.listening());
    packing.reply = "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Encoding: br\r\n"
                    "Content-Length: 8\r\n\r\n\x1b\x07\x00\xf8\xa5\x8c\x00\x01";
    FeedServer wordless; // takes the request and closes the connection without a reply
    ASSERT_TRUE(wordless.listening());
    QString refused;
    {
        FeedServer gone;
        refused = gone.address("/f.xml"); // nobody listens there any more
    }
    const QString clear = "https://127.0.0.1:" + QString::number(plain.serverPort()) + "/f.xml";
    const QString dropped = "https://127.0.0.1:" + QString::number(dropping.serverPort()) + "/f.xml";
    const struct {
        const char* what;
        QString address;
        QString cause;
        QString said; // the status line's reason: its start
    } cases[] = {
        {"an untrusted certificate", untrusted.address("/f.xml"), "certificate", "the connection failed ("},
        {"no TLS at an https address", clear, "handshake", "the connection failed ("},
        {"a refused connection", refused, "netRSS Error: 10061 : ", "the connection failed (Connection refused)."},
        {"a handshake dropped by the server", dropped,
         "netRSS Error: 10054 : The remote host closed the connection during the secure handshake",
         "the connection failed (The remote host closed the connection during the secure handshake)."},
        {"a reply packed with brotli", packing.address("/f.xml"),
         "netRSS Error: the reply of [" + packing.address("/f.xml") +
             "] is in an encoding that was not asked for (br); it cannot be read",
         "the reply is packed as br, which cannot be read."},
        {"a server that closes without a reply", wordless.address("/f.xml"),
         "netRSS Error: [" + wordless.address("/f.xml") + "] closed the connection without sending a reply",
         "the server closed the connection without a reply."},
    };
    constexpr int count = static_cast<int>(std::size(cases));
    QStringList list;
    for (const auto& c : cases)
        list << "<feed>" << " url:" + c.address << "</feed>";
    writeFile(tmp("failing.rfl"), textfile::encodeLines(list));
    rssMan::setFetchLimit(3); // a failure taken for a wait would end only here
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { rssMan::cancelAllFeeds(); });
    guard.start(30000);
    // Each is also fetched on its own: the light ends red, and nothing was read into the list.
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].what);
        const qsizetype logged = debugLog().size();
        rssMan::addFeed(cases[i].address);
        EXPECT_EQ(rssMan::feedStatusLight(), "red");
        const QString log = debugLog().mid(logged);
        EXPECT_TRUE(log.contains(cases[i].cause, Qt::CaseInsensitive)) << log.toStdString();
        EXPECT_FALSE(log.contains("no reply from")) << log.toStdString();
        EXPECT_TRUE(status().startsWith("The feed could not be fetched: " + cases[i].said)) << status().toStdString();
        EXPECT_FALSE(rssMan::isDirty()); // no reply was read into the list
        EXPECT_EQ(rssMan::getFileCount(), 0);
    }
    rssMan::newFeedsList();
    rssMan::openFeedsList(win(tmp("failing.rfl")));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(frmRSSDownload::get()->grid->textMatrix(i + 1, 2), "Error");
        EXPECT_FALSE(rssMan::feedAt(i + 1)->cancel);
    }
    EXPECT_EQ(rssMan::feedStatusLight(), "red");
    EXPECT_TRUE(status().startsWith(QString::number(count) + " of " + QString::number(count) +
                                    " feeds could not be fetched: " + cases[0].address + ": " + cases[0].said))
        << status().toStdString();
    EXPECT_TRUE(status().endsWith("; the others are in the log.")) << status().toStdString();
    EXPECT_EQ(rssMan::getFileCount(), 0);
    EXPECT_TRUE(untrusted.requests.isEmpty()); // nothing was sent to a peer that was not trusted
}

namespace {
// The program started with a feed address, run in its own message loop; the user closes the
// window once, while the feed is fetched. Ends the process: 0 when that one close ended the
// loop, 1 when a guard had to.
[[noreturn]] void startWithAFeedAndCloseOnce()
{
    bool closed = false;
    FeedServer silent; // takes the request and says nothing
    silent.closeAfterReply = false;
    frmSettings::get()->chkCheckUpdate->setChecked(false);
    frmSettings::get()->chkAutoLoadLibrary->setChecked(false);
    // The status bar fades as a user sees it, in real time (the start-up's tip, the exit's
    // "Goodbye!"): the message loop runs meanwhile, and the exit's stages with it.
    frmSettings::get()->chkNoDissolve->setChecked(false);
    mainModule::setFadeHook({});
    rt::setClock({});
    QTimer closer; // the user closes the window once the fetch waits
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!closed && silent.requests.size() == 1 && frmMain::exists() && frmMain::get()->isVisible()) {
            closed = true;
            frmMain::get()->close();
        }
    });
    closer.start(20);
    bool stillRunning = false;
    QTimer guard; // a program that did not end is ended here
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        stillRunning = true;
        rssMan::cancelAllFeeds();
        QApplication::exit(1);
    });
    guard.start(30000);
    const QString feed = silent.address("/cast.xml");
    const int code = mainModule::runProgram("feed://" + feed.mid(7)); // the start-up, then the message loop
    const bool ended = closed && !stillRunning && code == 0 && frmMain::get()->endStage() == 4 &&
                       silent.requests.size() == 1;
    fprintf(stderr, "closed %d, still running %d, code %d, requests %d\n", closed, stillRunning, code,
            static_cast<int>(silent.requests.size()));
    fflush(stderr);
    std::_Exit(ended ? 0 : 1);
}
}

TEST_F(DifficultServers, OneCloseEndsTheProgramWhileAFeedOfTheCommandLineIsFetched)
{
    // The program's own loop runs, and ends, in a process of its own: the tests after this one
    // go on in a loop that never ended.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startWithAFeedAndCloseOnce(), ::testing::ExitedWithCode(0), "closed 1, still running 0");
}

TEST_F(DifficultServers, ADripCostsWhatItBrings)
{
    // A feed in chunks of one byte, a hundred of them at a time, every 5 ms: the wait sleeps
    // until the next piece comes, so it turns the loop about once a piece (and a few times a
    // second when none comes), not thousands of times a second.
    QByteArray body = feedOf(5) + QByteArray(60000, '\n') + "</channel></rss>\r\n";
    QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (const char c : body)
        reply += QByteArray("1\r\n") + c + "\r\n";
    reply += "0\r\n\r\n";
    const qsizetype pieces = (reply.size() + 599) / 600;
    DripServer server(reply, 600, 5, DripServer::After::Silent); // kept open: the last chunk ends it
    // The main window's fast timers (the player's docking, the middle-button scroll) tick
    // whatever the fetch does: stopped, the turns of the loop are the fetch's.
    frmMain::get()->tmrPositionPlayer->stop();
    frmMain::get()->tmrMouseScroll->stop();
    const quint64 turns0 = loopTurns();
    rssMan::addFeed(server.address("/drip.xml"));
    const quint64 turns = loopTurns() - turns0;
    EXPECT_EQ(rssMan::getFileCount(), 5);
    // It did drip: the pieces came over some 3 s, and the wait woke at least every 200 ms.
    EXPECT_GE(turns, 10u);
    EXPECT_LT(turns, quint64(3 * pieces + 100)) << pieces << " pieces";
}

TEST_F(DifficultServers, AReplyOfEndlessLinksAddsAtMostTheCap)
{
    // Items and links to files, more than one reply may add; links to items listed already.
    const int items = 6000;
    const int links = rssMan::kMaxItemsPerReply - items + 500;
    QByteArray body = "<rss><channel>\n";
    for (int i = 0; i < items; ++i)
        body += "<item><title>I" + QByteArray::number(i) + "</title><enclosure url=\"http://h/i" + QByteArray::number(i) +
                ".mp3\"/></item>\n";
    for (int i = 0; i < links; ++i)
        body += "<a href=\"http://h/l" + QByteArray::number(i) + ".mp3\">x</a><a href=\"http://h/I" +
                QByteArray::number(i % 100) + ".MP3\">listed</a>\n";
    FeedServer server;
    ASSERT_TRUE(server.listening());
    server.reply = FeedServer::withLength(body + "</channel></rss>\n");
    const QString address = server.address("/many.xml");
    rssMan::addFeed(address);
    ASSERT_EQ(rssMan::getFileCount(), rssMan::kMaxItemsPerReply);
    EXPECT_EQ(rssMan::fileAt(items)->title(), "I" + QString::number(items - 1));
    EXPECT_EQ(rssMan::fileAt(rssMan::kMaxItemsPerReply)->url(),
              "http://h/l" + QString::number(rssMan::kMaxItemsPerReply - items - 1) + ".mp3");
    // The links past the cap, each once; a link to a listed file is no new item.
    EXPECT_TRUE(debugLog().contains("Error in rssMan.parseFeedData() : the reply of [" + address +
                                    "] lists more than 10000 items; 500 more were not taken"))
        << debugLog().right(2000).toStdString();
}

TEST_F(DifficultServers, AnAddressWithALineBreakNeverReachesTheRequestAndABlankGoesAsPercentTwenty)
{
    FeedServer server;
    ASSERT_TRUE(server.listening());
    server.routes["/my%20casts/feed.xml"] = FeedServer::withLength(textfile::encodeLines(itemLines("Spaced", "http://h/s.mp3")));
    const QString base = server.address("");
    const QString injected = base + "/x.xml HTTP/1.1\r\nX-Injected: yes";
    const QString shown = base + "/x.xml HTTP/1.1\\r\\nX-Injected: yes";
    // Each way an address comes in: the command line, a dropped text of two lines, a typed
    // address with a tab, a feeds list written by hand.
    writeFile(tmp("hand.rfl"), textfile::encodeLines({"<feed>", " url:" + base + "/a\x01.xml", "</feed>"}));
    const struct {
        const char* how;
        std::function<void()> enter;
        QString logged;
    } cases[] = {
        {"command line",
         [&] {
             const mainModule::CommandLineAction a = mainModule::parseCommandLine("\"feed://" + injected.mid(7) + "\"");
             ASSERT_EQ(a.kind, mainModule::CommandLineAction::Feed);
             rssMan::addFeed(a.argument);
         },
         shown},
        {"dropped text", [&] { listman::openDroppedItem(injected + "\r\n"); }, shown},
        {"typed", [&] { rssMan::addFeed(base + "/a\tb.xml"); }, base + "/a\\tb.xml"},
        // DEL, a C1 control and the line separator break a line as CR LF do.
        {"typed with DEL", [&] { rssMan::addFeed(base + "/a\x7F" + "b.xml"); }, base + "/a\\x7Fb.xml"},
        {"typed with NEL", [&] { rssMan::addFeed(base + "/c" + QString(QChar(0x85)) + ".xml"); }, base + "/c\\x85.xml"},
        {"dropped with a line separator",
         [&] { listman::openDroppedItem(base + "/d.xml" + QString(QChar(0x2028)) + "X-Injected: yes"); },
         base + "/d.xml\\u2028X-Injected: yes"},
        {"feeds list", [&] { rssMan::openFeedsList(win(tmp("hand.rfl"))); }, base + "/a\\x01.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        rssMan::reset();
        const qsizetype logged = debugLog().size();
        c.enter();
        const QString log = debugLog().mid(logged);
        EXPECT_TRUE(server.requests.isEmpty()); // nothing was sent
        EXPECT_EQ(rssMan::feedStatusLight(), "red");
        EXPECT_TRUE(log.contains("not a web address [" + c.logged + "]")) << log.toStdString();
        EXPECT_FALSE(log.contains("X-Injected: yes\r\n") || log.contains("\nX-Injected")) << log.toStdString();
        EXPECT_EQ(status(), "Not a web address: " + c.logged);
        EXPECT_EQ(rssMan::getFileCount(), 0);
    }
    EXPECT_EQ(frmRSSDownload::get()->grid->textMatrix(1, 2), "Error"); // the feed of the list
    // A blank inside the path goes out as %20, and the feed is read.
    rssMan::reset();
    rssMan::addFeed(base + "/my casts/feed.xml");
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].startsWith("GET /my%20casts/feed.xml HTTP/1.1\r\nHost: 127.0.0.1\r\n"))
        << server.requests[0].toStdString();
    ASSERT_EQ(rssMan::getFileCount(), 1);
    EXPECT_EQ(rssMan::fileAt(1)->title(), "Spaced");
}

TEST_F(DifficultServers, AnErrorStatusOrARedirectThatCannotBeFollowedEndsAsFailedAndReadsNothing)
{
    // Every answer carries a feed of one item: a page that says the feed is gone is no feed.
    const QByteArray feed = textfile::encodeLines(itemLines("Stale", "http://h/stale.mp3"));
    const auto answer = [&feed](const QByteArray& statusLine, const QByteArray& headers = "") {
        return statusLine + "\r\n" + headers + "Content-Length: " + QByteArray::number(feed.size()) + "\r\n\r\n" + feed;
    };
    FeedServer server;
    ASSERT_TRUE(server.listening());
    server.routes["/gone.xml"] = answer("HTTP/1.1 404 Not Found", "Content-Type: text/html\r\n");
    server.routes["/bad.xml"] = answer("HTTP/1.1 400 Bad Request"); // the lowest error status
    server.routes["/private.xml"] = answer("HTTP/1.1 401 Unauthorized");
    server.routes["/broken.xml"] = "HTTP/1.1 500 Internal Server Error\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                   QByteArray::number(feed.size(), 16) + "\r\n" + feed + "\r\n0\r\n\r\n";
    server.routes["/old.xml"] = "HTTP/1.0 410 Gone\r\n\r\n" + feed; // read until the server closes
    server.routes["/to-file.xml"] = FeedServer::redirect(302, "file:///etc/passwd");
    server.routes["/to-ftp.xml"] = FeedServer::redirect(301, "ftp://127.0.0.1/f.xml");
    server.routes["/nowhere.xml"] = answer("HTTP/1.1 302 Found");
    server.routes["/loop.xml"] = FeedServer::redirect(307, "/again.xml");
    server.routes["/again.xml"] = FeedServer::redirect(307, "/again.xml");
    const QString again = server.address("/again.xml");
    const struct {
        const char* path;
        QString logged; // after "netRSS Error: [address] answered "
        QString at;     // the address that answered so, when not the feed's own
        QString said;   // why, on the status line
    } cases[] = {
        {"/gone.xml", "HTTP/1.1 404 Not Found; nothing was read", "", "the server answered 404 Not Found"},
        {"/bad.xml", "HTTP/1.1 400 Bad Request; nothing was read", "", "the server answered 400 Bad Request"},
        {"/private.xml", "HTTP/1.1 401 Unauthorized; nothing was read", "", "the server answered 401 Unauthorized"},
        {"/broken.xml", "HTTP/1.1 500 Internal Server Error; nothing was read", "",
         "the server answered 500 Internal Server Error"},
        {"/old.xml", "HTTP/1.0 410 Gone; nothing was read", "", "the server answered 410 Gone"},
        {"/to-file.xml", "HTTP/1.1 302 Moved to [file:///etc/passwd], which is not a web address; it is not followed", "",
         "it was redirected to file:///etc/passwd, which is not a web address"},
        {"/to-ftp.xml", "HTTP/1.1 301 Moved to [ftp://127.0.0.1/f.xml], which is not a web address; it is not followed",
         "", "it was redirected to ftp://127.0.0.1/f.xml, which is not a web address"},
        {"/nowhere.xml", "HTTP/1.1 302 Found without an address to go to", "",
         "the server answered 302 Found without an address to go to"},
        {"/loop.xml", "HTTP/1.1 307 Moved after more than 5 redirects, the last to [/again.xml]; it is not followed",
         again, "it was redirected more than 5 times"},
    };
    QStringList list;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString address = server.address(c.path);
        list << "<feed>" << " url:" + address << "</feed>";
        const qsizetype logged = debugLog().size();
        rssMan::addFeed(address);
        const QString log = debugLog().mid(logged);
        EXPECT_TRUE(log.contains("netRSS Error: [" + (c.at.isEmpty() ? address : c.at) + "] answered " + c.logged))
            << log.toStdString();
        EXPECT_EQ(rssMan::feedStatusLight(), "red");
        EXPECT_EQ(status(), "The feed could not be fetched: " + c.said + ".");
        EXPECT_EQ(rssMan::getFileCount(), 0);
        EXPECT_FALSE(rssMan::isDirty());
    }
    const int feeds = static_cast<int>(std::size(cases));
    EXPECT_EQ(server.requests.size(), feeds + rssMan::kMaxRedirects); // only web addresses were followed

    // A refresh of them all: each row ends in "Error", and the end counts them.
    rssMan::newFeedsList();
    writeFile(tmp("failing.rfl"), textfile::encodeLines(list));
    rssMan::openFeedsList(win(tmp("failing.rfl")));
    for (int i = 1; i <= feeds; ++i)
        EXPECT_EQ(frmRSSDownload::get()->grid->textMatrix(i, 2), "Error") << i;
    EXPECT_EQ(rssMan::feedStatusLight(), "red");
    EXPECT_EQ(status(), QString("%1 of %1 feeds could not be fetched: %2: the server answered 404 Not Found; the others "
                                "are in the log.")
                            .arg(feeds)
                            .arg(server.address("/gone.xml")));
    EXPECT_EQ(rssMan::getFileCount(), 0);
    EXPECT_FALSE(rssMan::isDirty());
}

TEST_F(DifficultServers, AnAddressOutsideAsciiIsAskedForInUtf8)
{
    FeedServer server;
    ASSERT_TRUE(server.listening());
    const QByteArray target = "/%E6%9D%B1%E4%BA%AC%C3%A9.xml?show=%C3%BC%20x";
    server.routes[target] = FeedServer::withLength(textfile::encodeLines(itemLines("Tokyo", "http://h/t.mp3")));
    rssMan::addFeed(server.address(QString::fromUtf8("/\u6771\u4EAC\u00E9.xml?show=\u00FC x")));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].startsWith("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"))
        << server.requests[0].toStdString();
    ASSERT_EQ(rssMan::getFileCount(), 1);
    EXPECT_EQ(rssMan::fileAt(1)->title(), "Tokyo");
    EXPECT_EQ(rssMan::feedStatusLight(), "green");
}

TEST_F(DifficultServers, ATitleOfMegabytesShowsBoundedAndTheListScrollsWhileTheWindowAnswers)
{
    // One title of 8 MB closed only at its end, one never closed, and a list to scroll through.
    QByteArray body = "<rss><channel>\n<item><title>" + QByteArray("Long ").repeated((8 << 20) / 5) +
                      "</title><enclosure url=\"http://h/long.mp3\"/></item>\n<item><title>Open " +
                      QByteArray(100000, 'o') + "<enclosure url=\"http://h/open.mp3\"/></item>\n";
    for (int i = 3; i <= 40; ++i)
        body += "<item><title>Show " + QByteArray::number(i) + "</title><enclosure url=\"http://h/s" +
                QByteArray::number(i) + ".mp3\"/></item>\n";
    FeedServer server;
    ASSERT_TRUE(server.listening());
    server.reply = FeedServer::withLength(body + "</channel></rss>\n");
    rssMan::addFeed(server.address("/long.xml"));
    ASSERT_EQ(rssMan::getFileCount(), 40);
    // A value is read as far as the parser looks ahead for its end, no further.
    const QString longTitle = rssMan::fileAt(1)->title();
    EXPECT_TRUE(longTitle.startsWith("Long Long "));
    EXPECT_LE(longTitle.size(), 64 * 1024);
    EXPECT_TRUE(rssMan::fileAt(2)->title().startsWith("Open oooo"));
    EXPECT_LE(rssMan::fileAt(2)->title().size(), 64 * 1024);
    EXPECT_EQ(rssMan::fileAt(3)->title(), "Show 3");

    // The rows as the user sees them: each cell shows at most what a song's text holds.
    frmMain* f = frmMain::get();
    listman::switchMode(4);
    f->show();
    FlexGrid* grid = f->grid;
    for (int r = 1; r < grid->rows(); ++r)
        for (int c = 0; c < grid->cols(); ++c)
            EXPECT_LE(grid->textMatrix(r, c).size(), 1024) << r << "," << c;
    EXPECT_TRUE(grid->textMatrix(1, 3).startsWith("Long Long "));

    // A step of scrolling, down and back with the long rows in sight, looks through each cell's
    // text as shown (at most 1,024 characters), never through the whole title.
    qsizetype shown = 0;
    for (int r = 1; r < grid->rows(); ++r)
        for (int c = 0; c < grid->cols(); ++c)
            shown += grid->textMatrix(r, c).size();
    const quint64 before = toolBox::charactersLookedForControls();
    for (const int top : {2, 3, 2, 1}) {
        f->sldTopItem->setValue(top);
        grid->repaint();
        QApplication::processEvents();
    }
    const quint64 looked = toolBox::charactersLookedForControls() - before;
    EXPECT_GT(looked, 0u);
    EXPECT_LE(looked, quint64(4 * shown)) << "characters looked through; " << shown << " shown";

    // The details window shows the bounded title; saved with the title as shown, the item keeps
    // its whole title.
    rssMan::fileAt(1)->title(longTitle);
    rssMan::showFileDetails(1);
    frmRSSFeedDetails* d = frmRSSFeedDetails::get();
    EXPECT_LE(d->txtStat[5]->text().size(), 1024);
    d->txtStat[3]->setText("Ann B");
    d->lbcClick(5);
    EXPECT_EQ(rssMan::fileAt(1)->author(), "Ann B");
    EXPECT_EQ(rssMan::fileAt(1)->title(), longTitle);
}
