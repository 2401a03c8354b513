#include "core/toolBox.h"
#include "mainwindow/listman.h"
#include "platform/textfile.h"
#include "podcasts/rssMan.h"
#include "support/fixture.h"
#include "support/gzip.h"
#include "support/mutate.h"
#include <functional>

class FeedRobustness : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        rssMan::reset();
        toolBox::clearFileTypes();
        toolBox::saveFileType(1, "mp3");
        toolBox::reloadFileTypes();
    }
    void TearDown() override
    {
        rssMan::reset();
        listman::reset();
        VqTest::TearDown();
    }
};

// Damaged replies give only what they hold: the damaged copies are fed in shares, each a test of
// its own, so that none runs long on a busy machine.
class DamagedFeedReplies : public FeedRobustness, public ::testing::WithParamInterface<int> {
public:
    static constexpr int kShares = 4;
};

TEST_P(DamagedFeedReplies, GiveOnlyWhatTheyHold)
{
    const QByteArray feed =
        "<?xml version=\"1.0\"?>\n<rss><channel><title>C &amp; D</title>\n"
        "<item><title><![CDATA[Ep 3: Roses & Thorns]]></title><author>Tom &#39;T&#x27;</author>\n"
        "<pubDate>Mon, 1 Jun 2009</pubDate><enclosure url=\"http://h/ep3.mp3?x=1&amp;y=2\" length=\"10\"/>\n"
        "<link>http://h/ep3.html</link><description><![CDATA[<a href=\"http://h/b.mp3\">b</a>]]></description></item>\n"
        "<item><title>Ep 2</title><enclosure url='http://h/ep2.mp3'/></item></channel></rss>\n";
    QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (qsizetype i = 0; i < feed.size(); i += 50)
        chunked += QByteArray::number(qMin<qsizetype>(50, feed.size() - i), 16) + "\r\n" + feed.mid(i, 50) + "\r\n";
    chunked += "0\r\n\r\n";
    const QList<QByteArray> seeds = {
        chunked,
        "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(feed.size()) + "\r\n\r\n" + feed,
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 301 Moved\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n",
        // Packed with gzip, which is unpacked as it comes.
        "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + gzip(feed),
        // Atom entries, media:content, relative addresses and a value across a line break.
        "<feed><entry><title>E</title><author><name>A</name></author><published>2009</published>\n"
        "<link rel=\"enclosure\" href=\"e.mp3\" length=\"5\" type=\"audio/mpeg\"/></entry>\n"
        "<item><media:group><media:content url=\"../m.mp3\" fileSize=\"3\" type=\"audio/mpeg\"/></media:group>"
        "<enclosure url=\"\n //cdn/v.mp3\" type=\"video/mp4\"/><a href=\"/x/b.mp3\">b</a></item></feed>\n",
        // Other encodings: UTF-16 with its mark, a declared 8-bit one, and the server's charset.
        [&feed] {
            const QString wide = QString::fromUtf8(feed);
            return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
        }(),
        "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><rss><item><title>\xF0\xD2\xC9&eacute;</title>"
        "<enclosure url=\"http://h/k.mp3\"/></item></rss>",
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=\"Shift_JIS\"\r\nContent-Length: 60\r\n\r\n"
        "<rss><item><title>\x82\xA0</title><enclosure url=\"k.mp3\"/></item></rss>",
        // Tags with a namespace prefix, an item's source and image.
        "<r:RDF xmlns:r=\"http://purl.org/rss/1.0/\"><r:item><r:title>P</r:title><source><title>S</title></source>"
        "<image><link>http://h/i.mp3</link></image><r:link>http://h/p.mp3</r:link></r:item></r:RDF>",
    };
    mutate::run(seeds, 1504, [](const QByteArray& bytes) {
        const rssMan::httpReply r = rssMan::readHttpReply(bytes);
        ASSERT_LE(r.body.size(), r.packed ? rssMan::kMaxReplyBytes : bytes.size());
        ASSERT_LE(r.head.size(), bytes.size());
        // Read as a connection hands the bytes over, a few at a time, the reply is the same.
        const rssMan::httpReply cut = rssMan::readHttpReply(bytes, 3);
        ASSERT_EQ(cut.body, r.body);
        ASSERT_EQ(cut.complete, r.complete);
        // The parser on the whole reply and on its content, as the fetch hands it over.
        for (const QByteArrayView content : {QByteArrayView(bytes), QByteArrayView(r.body)}) {
            const QString text = rssMan::feedText(content, r.charset);
            const rssMan::parsedFeed found =
                rssMan::parseFeed(content, "http://h/feeds/a.xml", {.fileTypes = {"mp3"}}, r.charset);
            // Every entry comes from an enclosure, a link or an href of the reply, and every item
            // passed over from an end tag of it.
            ASSERT_LE(found.items.size(), text.count(u'<') + text.count(QStringLiteral("href"), Qt::CaseInsensitive));
            ASSERT_LE(found.passed.size(), text.count(u'<'));
            for (const rssMan::feedItem& it : found.items) {
                EXPECT_LE(it.title.size(), text.size());
                EXPECT_LE(it.address.size(), text.size());
                // A file of a known type, by its address or else by its type.
                EXPECT_TRUE(it.extension.isEmpty() ? rssMan::isMediaAddress(it.address) : it.extension == "mp3");
            }
        }
    }, {.count = 600, .share = GetParam(), .shares = kShares});
}

INSTANTIATE_TEST_SUITE_P(Shares, DamagedFeedReplies, ::testing::Range(0, DamagedFeedReplies::kShares));

// Replies of the largest size kept, each shape a test of its own (each takes a while on a busy
// machine): each shape once took each of its tags a look far ahead.
class FeedRepliesAtTheCap : public FeedRobustness, public ::testing::WithParamInterface<int> {
public:
    static constexpr int kShapes = 7;
};

TEST_P(FeedRepliesAtTheCap, ParseInOnePass)
{
    auto upTo = [](qsizetype n, const QByteArray& unit) { return unit.repeated(n / unit.size()); };
    const QByteArray enclosure = "<enclosure url=\"http://h/a.mp3\"/>";
    const struct {
        const char* shape;
        std::function<QByteArray(qsizetype size)> bytes;
        int items;
    } cases[kShapes] = {
        {"titles left open", [&](qsizetype size) { return upTo(size, "<title>x"); }, 0},
        {"titles left open, one closed at the end",
         [&](qsizetype size) { return upTo(size - 100, "<title>x") + "</title>" + enclosure + "</item>"; }, 1},
        {"deep nesting",
         [&](qsizetype size) { return upTo(size / 2, "<item><a>") + enclosure + upTo(size / 2 - 100, "</a></item>"); },
         1},
        {"one line",
         [&](qsizetype size) { return "<item><title>" + QByteArray(size - 100, 'y') + "</title>" + enclosure + "</item>"; },
         1},
        {"links without quotes", [&](qsizetype size) { return "href \"" + upTo(size - 10, "href "); }, 0},
        {"sources left open", [&](qsizetype size) { return upTo(size, "<item><source>"); }, 0},
        {"prefixed titles left open",
         [&](qsizetype size) { return "<f xmlns:r=\"http://purl.org/rss/1.0/\">" + upTo(size - 100, "<r:title>x"); }, 0},
    };
    const auto& c = cases[GetParam()];
    SCOPED_TRACE(c.shape);
    // One pass: the parser's searches ahead look through each part of the reply about once each
    // (a dozen of them: closing tags, item edges, CDATA, links), not as far as a tag's window at
    // each tag (at 512 KB a thousand times the reply, hours at the cap). At the cap the reply is
    // read whole.
    for (const qsizetype size : {qsizetype(512 * 1024), qsizetype(rssMan::kMaxReplyBytes)}) {
        const QByteArray bytes = c.bytes(size);
        const quint64 before = rssMan::charactersSearched();
        const rssMan::parsedFeed found = rssMan::parseFeed(bytes, QString(), {.fileTypes = {"mp3"}});
        EXPECT_EQ(found.items.size(), c.items) << size;
        EXPECT_LE(rssMan::charactersSearched() - before, quint64(16) * quint64(size)) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FeedRepliesAtTheCap, ::testing::Range(0, FeedRepliesAtTheCap::kShapes));
