#include "podcastTest.h"
#include "platform/textfile.h"
#include "support/feedServer.h"
#include "support/gzip.h"

// Feeds a server sends packed with gzip though the request asks for no packing: unpacked as they
// come, bounded as every reply is, a damaged or endless one refused by name. And feeds on ports
// past 32767, and addresses whose port names none.
namespace {

QByteArray packedReply(const QByteArray& packed, const QByteArray& coding = "gzip")
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Encoding: " + coding +
           "\r\nContent-Length: " + QByteArray::number(packed.size()) + "\r\n\r\n" + packed;
}

QByteArray chunkedPackedReply(const QByteArray& packed, int size)
{
    QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n"
                     "Content-Encoding: x-gzip\r\n\r\n";
    for (qsizetype i = 0; i < packed.size(); i += size)
        out += QByteArray::number(packed.mid(i, size).size(), 16) + "\r\n" + packed.mid(i, size) + "\r\n";
    return out + "0\r\n\r\n";
}

// The same bytes with one flipped in the middle of the packed data.
QByteArray damaged(QByteArray packed)
{
    packed[packed.size() / 2] = static_cast<char>(packed[packed.size() / 2] ^ 0x55);
    return packed;
}

// More than a reply may hold once unpacked: a few tens of KB packed.
const QByteArray& bomb()
{
    static const QByteArray b = gzip(QByteArray(rssMan::kMaxReplyBytes + 1, '\0'));
    return b;
}

class PackedReplies : public PodcastTest {
protected:
    static QByteArray feed(const QString& a, const QString& b)
    {
        QStringList lines{"<rss><channel>"};
        lines << itemLines(a, "http://h/" + a + ".mp3") << itemLines(b, "http://h/" + b + ".mp3") << "</channel></rss>";
        return textfile::encodeLines(lines);
    }
};

// The reader unpacks gzip (and x-gzip) content however the bytes are cut, member after member,
// padding after the last passed over; at most a reply's cap comes out, past it nothing is kept;
// damaged data keeps nothing; data that ends early is not whole; any other packing is not read.
TEST_F(PackedReplies, TheReaderUnpacksGzipFromTheBytesAloneWithinTheCap)
{
    const QByteArray a = feed("A1", "A2");
    const QByteArray b = feed("B1", "B2");
    const QByteArray packed = gzip(a);
    ASSERT_FALSE(packed.isEmpty());
    const QByteArray atCap(rssMan::kMaxReplyBytes, 'x');
    const struct {
        const char* shape;
        QByteArray bytes;
        QByteArray body;
        bool whole;        // the gzip data came to its end
        const char* error; // the start of the reader's reason; "" none
    } rows[] = {
        {"gzip with a length", packedReply(packed), a, true, ""},
        {"x-gzip in chunks", chunkedPackedReply(packed, 7), a, true, ""},
        {"two members", packedReply(packed + gzip(b)), a + b, true, ""},
        {"padding after the member", packedReply(packed + QByteArray(16, '\0')), a, true, ""},
        {"as much as the cap", packedReply(gzip(atCap)), atCap, true, ""},
        {"one byte past the cap", packedReply(bomb()), {}, false, "unpacks to more than 32 MB"},
        {"damaged", packedReply(damaged(packed)), {}, false, "is damaged ("},
        {"not gzip at all", packedReply(a), {}, false, "is damaged (incorrect header check)"},
        {"ends early", packedReply(packed.left(packed.size() - 8)), a, false, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.shape);
        for (const qsizetype piece : {0, 1, 7, 4096}) {
            if (piece == 1 && r.bytes.size() > 100000)
                continue; // the bomb byte by byte tells nothing more
            const rssMan::httpReply reply = rssMan::readHttpReply(r.bytes, piece);
            EXPECT_TRUE(reply.packed) << piece;
            EXPECT_TRUE(reply.encoding.isEmpty()) << piece;
            EXPECT_TRUE(reply.body == r.body) << piece << ": " << reply.body.left(200).toStdString();
            EXPECT_EQ(reply.packedWhole, r.whole) << piece;
            EXPECT_EQ(reply.unpackError.left(qsizetype(strlen(r.error))), r.error) << piece;
            EXPECT_EQ(reply.unpackError.isEmpty(), !*r.error) << piece << ": " << reply.unpackError.toStdString();
        }
    }
    // Packing other than gzip alone is named and not unpacked.
    for (const char* coding : {"br", "gzip, gzip", "deflate"}) {
        const rssMan::httpReply reply = rssMan::readHttpReply(packedReply(packed, coding));
        EXPECT_FALSE(reply.packed) << coding;
        EXPECT_EQ(reply.encoding, coding);
        EXPECT_EQ(reply.body, packed) << coding;
    }
}

// Through the real fetch: a feed packed unasked gives its items; a damaged one, one that unpacks
// past the cap and one cut short each fail with the reason on the status line, the light red.
TEST_F(PackedReplies, APackedFeedIsReadAndADamagedOrEndlessOneIsRefusedByName)
{
    FeedServer server;
    ASSERT_TRUE(server.listening());
    const QByteArray packed = gzip(feed("P1", "P2"));
    server.routes["/packed.xml"] = packedReply(packed);
    server.routes["/chunked.xml"] = chunkedPackedReply(gzip(feed("C1", "C2")), 100);
    server.routes["/damaged.xml"] = packedReply(damaged(packed));
    server.routes["/bomb.xml"] = packedReply(bomb());
    server.routes["/cut.xml"] = packedReply(gzip(feed("K1", "K2")).chopped(10));
    const struct {
        const char* path;
        QStringList titles; // the items read
        QString status;
    } cases[] = {
        {"/packed.xml", {"P1", "P2"}, "Done updating RSS feeds"},
        {"/chunked.xml", {"C1", "C2"}, "Done updating RSS feeds"},
        {"/damaged.xml", {}, "The feed could not be fetched: the reply's gzip data is damaged."},
        {"/bomb.xml", {}, "The feed could not be fetched: the reply's gzip data unpacks to more than 32 MB."},
        {"/cut.xml", {"K1", "K2"}, "The feed could not be fetched: the reply was cut off."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        rssMan::reset();
        rssMan::addFeed(server.address(c.path));
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(rssMan::feedStatusLight(), c.status.startsWith("Done") ? "green" : "red");
        QStringList titles;
        for (int i = 1; i <= rssMan::getFileCount(); ++i)
            titles << rssMan::fileAt(i)->title();
        EXPECT_EQ(titles, c.titles);
    }
    EXPECT_TRUE(debugLog().contains("netRSS Error: [" + server.address("/bomb.xml") +
                                    "] the reply's gzip data unpacks to more than 32 MB; it is not read"));
    for (const QByteArray& request : server.requests)
        EXPECT_FALSE(request.toLower().contains("accept-encoding")) << request.toStdString(); // nothing was asked for
}

// A feed on a port past 32767 is fetched from that port. A port that names none (0, past 65535,
// not a number) is refused by name, and nothing is fetched from the default port in its place.
TEST_F(PackedReplies, APortPast32767IsFetchedAndOneThatNamesNoPortIsRefused)
{
    FeedServer high(nullptr, 40000, 65535);
    ASSERT_TRUE(high.listening());
    ASSERT_GT(high.port(), 32767);
    high.reply = FeedServer::withLength(feed("H1", "H2"));
    rssMan::addFeed(high.address("/f.xml"));
    EXPECT_EQ(high.requests.size(), 1);
    ASSERT_EQ(rssMan::getFileCount(), 2);
    EXPECT_EQ(rssMan::fileAt(1)->title(), "H1");
    EXPECT_EQ(status(), "Done updating RSS feeds");

    for (const char* port : {"65536", "0", "99999999999", "80x"}) {
        SCOPED_TRACE(port);
        const qsizetype logged = debugLog().size();
        rssMan::addFeed(QString("http://127.0.0.1:") + port + "/f.xml");
        EXPECT_EQ(status(), QString("The feed could not be fetched: the port ") + port +
                                " in its address is no port (1 to 65535).");
        EXPECT_EQ(rssMan::feedStatusLight(), "red");
        EXPECT_FALSE(debugLog().mid(logged).contains("Connecting to")) << debugLog().mid(logged).toStdString();
        EXPECT_EQ(rssMan::getFileCount(), 2);
    }
}

}
