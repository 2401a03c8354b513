// A feed's reply read from its bytes alone: the reader of the connection's reply, then the feed
// parser on the content, against the address the reply came from.
#include "core/toolBox.h"
#include "podcasts/rssMan.h"
#include "support/fixture.h"

namespace {

QByteArray withLength(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The body in chunks of `size` bytes, each with `extension` after its size line's number; the
// last chunk and the trailers follow when `end` is given.
QByteArray chunked(const QByteArray& body, int size, const QByteArray& extension = {}, const QByteArray& end = {})
{
    QByteArray out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (qsizetype i = 0; i < body.size(); i += size) {
        const QByteArray piece = body.mid(i, size);
        out += QByteArray::number(piece.size(), 16) + extension + "\r\n" + piece + "\r\n";
    }
    return out + end;
}

// An entry as the table writes it: "author|title|date|address|length", and "|link" for a bare link.
QString shown(const rssMan::feedItem& f)
{
    return QStringList{f.author, f.title, f.date, f.address, QString::number(f.length)}.join(u'|') +
           (f.bareLink ? "|link" : "");
}

QString shown(const rssMan::passedItem& p)
{
    const char* why = p.why == rssMan::passedItem::reason::noFile ? "no file" : "over the cap";
    return QString(why) + "|" + p.title + "|" + p.address;
}

} // namespace

// The program itself knows no file types here: the parser knows those it is given, and nothing
// else of the program.
class RepliesOnBytes : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        toolBox::clearFileTypes();
    }
    static rssMan::feedContext context() { return {.fileTypes = {"MP3", "mp4"}}; }
};

TEST_F(RepliesOnBytes, TheReplyAndItsEntriesComeFromItsBytesAlone)
{
    const QByteArray rss = "<rss><channel><title>Show</title>\n"
                           "<item><title>One</title><author>Ann</author><pubDate>Mon, 1 Jun 2009</pubDate>"
                           "<enclosure url=\"http://h/one.mp3\" length=\"7\" type=\"audio/mpeg\"/></item>\n"
                           "<item><title>Two</title><enclosure url=\"http://h/two.mp3\"/></item>\n"
                           "</channel></rss>\n";
    const QString one = "Ann|One|Mon, 1 Jun 2009|http://h/one.mp3|7";
    const QString two = "|Two||http://h/two.mp3|0";
    const QByteArray inOneChunk = chunked(rss, 4096);
    const struct {
        const char* shape;
        QByteArray bytes;
        const char* address; // where the reply came from, after redirects
        int status;          // 0: no HTTP head, the bytes are the content
        bool complete;
        QStringList entries;
        QStringList passed;
    } rows[] = {
        {"plain reply", withLength(rss), "http://h/f.xml", 200, true, {one, two}, {}},
        {"chunked", chunked(rss, 10, {}, "0\r\n\r\n"), "http://h/f.xml", 200, true, {one, two}, {}},
        {"chunk extensions and trailers", chunked(rss, 33, ";name=\"a;b\"", "0;last\r\nExpires: never\r\nX-A: b\r\n\r\n"),
         "http://h/f.xml", 200, true, {one, two}, {}},
        // Cut inside a chunk, in the second item: the item read whole stays, the cut one gives nothing.
        {"cut chunked body", inOneChunk.left(inOneChunk.indexOf("two.mp3")), "http://h/f.xml", 200, false, {one}, {}},
        {"redirect status", "HTTP/1.1 302 Found\r\nLocation: ../b.xml\r\nContent-Length: 0\r\n\r\n", "http://h/a/f.xml",
         302, true, {}, {}},
        {"RSS with relative enclosures, read against the final address",
         withLength("<item><enclosure url=\"ep1.mp3\"/></item><item><enclosure url=\"../ep2.mp3?s=rss&amp;x=1\"/></item>"
                    "<item><enclosure url=\"/root/ep3.mp3\"/></item><item><enclosure url=\"//cdn.example/ep4.mp3\"/>"
                    "</item><a href=\"./extra/ep5.MP3\">5</a>"),
         "https://cdn.example:8443/feeds/show/rss.xml?x=1", 200, true,
         {"|||https://cdn.example:8443/feeds/show/ep1.mp3|0", "|||https://cdn.example:8443/feeds/ep2.mp3?s=rss&x=1|0",
          "|||https://cdn.example:8443/root/ep3.mp3|0", "|||https://cdn.example/ep4.mp3|0",
          "|||https://cdn.example:8443/feeds/show/extra/ep5.MP3|0|link"},
         {}},
        {"Atom",
         withLength("<feed><title>Show</title><entry><title>E</title><author><name>Ann</name><email>a@h</email></author>"
                    "<published>2009-06-01</published><updated>2010-01-01</updated>"
                    "<link rel=\"alternate\" href=\"/e.html\"/><link rel=\"enclosure\" href=\"e.mp3\" length=\"5\"/>"
                    "</entry><entry><title>U</title><updated>2010-02-02</updated><link href=\"u.mp3\"/></entry></feed>"),
         "http://h/atom/feed", 200, true,
         {"Ann|E|2009-06-01|http://h/atom/e.mp3|5", "|U|2010-02-02|http://h/atom/u.mp3|0"}, {}},
        // The audio file of a group wins over its video one, and a media:content only counts
        // when no enclosure is of a known type.
        {"media:content",
         withLength("<item><title>M</title><media:group><media:content url=\"v.mp4\" type=\"video/mp4\" fileSize=\"9\"/>"
                    "<media:content url=\"m.mp3\" type=\"audio/mpeg\" fileSize=\"3\"/></media:group></item>"
                    "<item><title>N</title><enclosure url=\"n.mp3\" length=\"1\"/><media:content url=\"o.mp3\"/></item>"),
         "http://h/f.xml", 200, true, {"|M||http://h/m.mp3|3", "|N||http://h/n.mp3|1"}, {}},
        {"an item passed over",
         withLength("<item><title>Notes</title><enclosure url=\"notes.pdf\" type=\"application/pdf\"/>"
                    "<link>http://h/notes.html</link></item><item><title>Page</title><link>/p.html</link></item>"
                    "<item><title>Ep</title><enclosure url=\"ep.mp3\"/></item>"),
         "http://h/f.xml", 200, true, {"|Ep||http://h/ep.mp3|0"},
         {"no file|Notes|http://h/notes.pdf", "no file|Page|http://h/p.html"}},
        {"no head: the bytes as they came, a byte-order mark first",
         "\xEF\xBB\xBF<item><title>Caf\xC3\xA9</title><enclosure url=\"c.mp3\"/></item>", "http://h/f.xml", 0, false,
         {QString::fromUtf8("|Caf\xC3\xA9||http://h/c.mp3|0")}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.shape);
        const rssMan::httpReply whole = rssMan::readHttpReply(r.bytes);
        EXPECT_EQ(whole.headComplete, r.status != 0);
        EXPECT_EQ(whole.status, r.status);
        EXPECT_EQ(whole.complete, r.complete);
        if (r.status == 302)
            EXPECT_EQ(whole.location, "../b.xml");
        // However the connection cuts the bytes, the reply is the same.
        for (const qsizetype piece : {1, 2, 5}) {
            const rssMan::httpReply cut = rssMan::readHttpReply(r.bytes, piece);
            EXPECT_EQ(cut.status, whole.status) << piece;
            EXPECT_EQ(cut.complete, whole.complete) << piece;
            EXPECT_EQ(cut.body, whole.body) << piece;
            EXPECT_EQ(cut.head, whole.head) << piece;
        }
        const rssMan::parsedFeed found =
            rssMan::parseFeed(r.status ? QByteArrayView(whole.body) : QByteArrayView(r.bytes), r.address, context());
        QStringList entries, passed;
        for (const rssMan::feedItem& f : found.items)
            entries << shown(f);
        for (const rssMan::passedItem& p : found.passed)
            passed << shown(p);
        EXPECT_EQ(entries.join("\n").toStdString(), r.entries.join("\n").toStdString());
        EXPECT_EQ(passed.join("\n").toStdString(), r.passed.join("\n").toStdString());
        EXPECT_EQ(found.dropped, 0);
    }
}

TEST_F(RepliesOnBytes, PastTheCapItemsArePassedOverAndCountedAndListedAddressesAreNoBareLinks)
{
    QByteArray feed;
    for (int i = 1; i <= rssMan::kMaxItemsPerReply + 2; ++i)
        feed += "<item><title>" + QByteArray::number(i) + "</title><enclosure url=\"e" + QByteArray::number(i) +
                ".mp3\"/></item>\n";
    const rssMan::parsedFeed found = rssMan::parseFeed(feed + "<a href=\"x.mp3\">x</a>", "http://h/", context());
    ASSERT_EQ(found.items.size(), rssMan::kMaxItemsPerReply);
    EXPECT_EQ(found.items.last().address, "http://h/e10000.mp3");
    EXPECT_EQ(found.dropped, 3); // two items and the link
    ASSERT_EQ(found.passed.size(), 2);
    EXPECT_EQ(shown(found.passed[0]).toStdString(), "over the cap|10001|http://h/e10001.mp3");

    // A link to a file already listed (in any case), or to one an item of the reply offers, adds
    // nothing; any other link to a file of a known type is a bare link.
    const QByteArray page = "<item><enclosure url=\"http://h/a.mp3\"/></item><a href=\"http://h/A.mp3\">a</a>"
                            "<a href=\"http://h/listed.mp3\">l</a><a href=\"http://h/new.mp3\">n</a>"
                            "<a href=\"http://h/page.html\">p</a>";
    rssMan::feedContext listed = context();
    listed.listed = {QString("http://h/LISTED.mp3").toCaseFolded()};
    QStringList entries;
    for (const rssMan::feedItem& f : rssMan::parseFeed(page, QString(), listed).items)
        entries << shown(f);
    EXPECT_EQ(entries.join("\n").toStdString(), "|||http://h/a.mp3|0\n|||http://h/new.mp3|0|link");
}

// A value whose closing tag is mistyped or missing ends with its item: the item is offered with
// what it holds, and the next item is offered whole, its own title and file.
TEST_F(RepliesOnBytes, ATagLeftOpenOrMistypedNeverTakesInTheNextItem)
{
    const QString five = "|Ep 5||http://h/5.mp3|0", six = "|Ep 6||http://h/6.mp3|0";
    const QByteArray next = "<item><title>Ep 6</title><enclosure url=\"6.mp3\"/></item>";
    const struct {
        const char* shape;
        QByteArray feed;
        QStringList entries;
    } rows[] = {
        {"a mistyped closing tag", "<item><title>Ep 5</titel><enclosure url=\"5.mp3\"/></item>\n" + next, {five, six}},
        {"a closing tag left out", "<item><title>Ep 5<enclosure url=\"5.mp3\"/></item>" + next, {five, six}},
        {"a mistyped closing tag with the enclosure before it",
         "<item><enclosure url=\"5.mp3\"/><title>Ep 5</titel></item>" + next, {five, six}},
        {"an author and a date left open",
         "<item><author>Ann</autor><pubDate>Mon, 1 Jun 2009<title>Ep 5</title><enclosure url=\"5.mp3\"/></item>" + next,
         {"Ann|Ep 5|Mon, 1 Jun 2009|http://h/5.mp3|0", six}},
        {"a mistyped link that names the file",
         "<item><title>Ep 5</title><link>http://h/5.mp3</lnk></item><item><title>Ep 6</title><link>6.mp3</link></item>",
         {five, six}},
        {"the channel's title mistyped", "<rss><channel><title>Show</titel>\n" + next + "</channel></rss>", {six}},
        {"an item's name that only begins like one", "<item><title>Ep 5<itemCount>2</itemCount></title>"
                                                      "<enclosure url=\"5.mp3\"/></item>" + next,
         {"|Ep 5<itemCount>2</itemCount>||http://h/5.mp3|0", six}},
        {"Atom entries",
         "<feed><entry><title>Ep 5</titel><link rel=\"enclosure\" href=\"5.mp3\"/></entry>\n"
         "<entry><title>Ep 6</title><link rel=\"enclosure\" href=\"6.mp3\"/></entry></feed>",
         {five, six}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.shape);
        QStringList entries;
        for (const rssMan::feedItem& f : rssMan::parseFeed(r.feed, "http://h/f.xml", context()).items)
            entries << shown(f);
        EXPECT_EQ(entries.join("\n").toStdString(), r.entries.join("\n").toStdString());
    }
}
