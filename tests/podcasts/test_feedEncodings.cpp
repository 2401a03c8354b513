/*
 * Checks how the program decodes podcast feeds against python3-feedparser, with both sides fed the
 * same bytes. Each Python script is written into the test's temporary folder, run there, and
 * builds its feeds with Python's codecs. It writes each feed to a file and records in a JSON file
 * what the feed reader found in it. The tests read that JSON back: one passes each file straight
 * to rssMan::parseFeed, another serves the files from a FeedServer and fetches them through
 * rssMan::openFeedsList. A table test checks rssMan::feedEncoding's choice and the length of
 * byte-order mark it reports, and a last test fetches two hand-built feeds, one in KOI8-R named
 * only by the server and one in UTF-16 with a mark.
 */
#include "podcastTest.h"
#include "platform/textfile.h"
#include "support/feedServer.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringEncoder>
#include <QTimer>

// Feeds as other programs write them, read as a feed reader reads them: every encoding a feed
// may be in (a byte-order mark, the XML declaration, the server's charset), HTML's named
// references, elements nested in an item, and tags written with a namespace prefix. Each feed is
// made by Python's own codecs and read by python3-feedparser beside the program.
namespace {

// Writes each feed to a file of its own and what the feed reader found in it to feeds.json.
const char* const kFeedMaker = R"PY(
import json, os, sys
import feedparser

folder = sys.argv[1]
RU = "Привет, мир"

def rss(declared, title, author, extra=""):
    head = '<?xml version="1.0" encoding="%s"?>\n' % declared if declared else ''
    return (head + '<rss version="2.0"><channel><title>Chan</title>\n<item><title>%s</title>'
            '<author>%s</author>\n<enclosure url="http://h/ep.mp3" length="5" type="audio/mpeg"/>%s'
            '</item>\n</channel></rss>\n' % (title, author, extra))

cases = []
def case(name, text, codec, mark=False, charset=None, expect=None):
    cases.append((name, text, codec, mark, charset, expect))

# name, feed, Python's codec, a byte-order mark, the server's charset, the title expected
case("utf-8 with a mark", rss("UTF-8", RU, "Иван"), "utf-8", True, expect=RU)
case("utf-8 undeclared", rss(None, RU, "Иван"), "utf-8", expect=RU)
case("utf-16le with a mark", rss("UTF-16", RU, "Иван"), "utf-16-le", True, expect=RU)
case("utf-16be with a mark", rss("UTF-16", RU, "Иван"), "utf-16-be", True, expect=RU)
case("utf-16le declared", rss("UTF-16", RU, "Иван"), "utf-16-le", expect=RU)
case("utf-16be declared", rss("UTF-16", RU, "Иван"), "utf-16-be", expect=RU)
case("utf-32le with a mark", rss("UTF-32", RU, "Иван"), "utf-32-le", True, expect=RU)
case("utf-32be with a mark", rss("UTF-32", RU, "Иван"), "utf-32-be", True, expect=RU)
case("windows-1251", rss("windows-1251", RU, "Иван"), "cp1251", expect=RU)
case("koi8-r", rss("KOI8-R", RU, "Иван"), "koi8_r", expect=RU)
case("iso-8859-2", rss("ISO-8859-2", "Zażółć gęślą jaźń", "Łukasz"), "iso8859_2", expect="Zażółć gęślą jaźń")
case("gb2312", rss("GB2312", "你好，世界", "王"), "gb2312", expect="你好，世界")
case("big5", rss("Big5", "妳好，世界", "陳"), "big5", expect="妳好，世界")
case("euc-kr", rss("EUC-KR", "안녕하세요", "김"), "euc_kr", expect="안녕하세요")
case("shift_jis", rss("Shift_JIS", "こんにちは世界", "山田"), "shift_jis", expect="こんにちは世界")
case("iso-8859-1", rss("ISO-8859-1", "Café Müller", "Zoë"), "latin-1", expect="Café Müller")
case("windows-1252", rss("windows-1252", "“Quoted” – café", "Zoë"), "cp1252", expect="“Quoted” – café")
case("the server's koi8-r", rss(None, RU, "Иван"), "koi8_r", charset="koi8-r", expect=RU)
case("the server's windows-1251", rss(None, RU, "Иван"), "cp1251", charset="windows-1251", expect=RU)
case("declared and the server's agree", rss("ISO-8859-2", "Łódź", "Ola"), "iso8859_2", charset="iso-8859-2",
     expect="Łódź")

# HTML's named references, as RSS 0.91 declares them.
case("references", rss("UTF-8", "Caf&eacute; &mdash; &Agrave;l&egrave;s &hellip; &euro;5 &Eacute;t&eacute; &thetasym;",
                        "Ren&eacute;e"), "utf-8", expect="Café — Àlès … €5 Été ϑ")
# An item's source and image are not the item: their title, author and link stay theirs.
case("source and image in an item",
     rss("UTF-8", "Mine", "Me", '<source url="http://other/feed.xml">Other Show</source>'
         '<image><title>Picture</title><link>http://h/picture.mp3</link><url>http://h/p.png</url></image>'),
     "utf-8", expect="Mine")
case("an entry's source",
     '<?xml version="1.0" encoding="utf-8"?>\n<feed xmlns="http://www.w3.org/2005/Atom"><title>F</title>\n'
     '<entry><title>Mine</title><author><name>Me</name></author>'
     '<link rel="enclosure" type="audio/mpeg" href="http://h/mine.mp3"/>\n'
     '<source><title>Theirs</title><author><name>Them</name></author>'
     '<link rel="alternate" href="http://other/"/></source></entry>\n</feed>\n', "utf-8", expect="Mine")
case("an item's file in its link, an image after it",
     '<rss version="2.0"><channel><item><title>Own</title><link>http://h/own.mp3</link>'
     '<image><title>Picture</title><link>http://h/picture.html</link><url>http://h/p.png</url></image>'
     '</item></channel></rss>\n', "utf-8", expect="Own")
# Tags written with a prefix bound to RSS's or Atom's namespace.
case("rss 1.0 with a prefix",
     '<?xml version="1.0"?>\n<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" '
     'xmlns:rss="http://purl.org/rss/1.0/">\n<rss:channel><rss:title>C</rss:title></rss:channel>\n'
     '<rss:item><rss:title>Prefixed <![CDATA[& kept]]></rss:title><rss:link>http://h/pre.mp3</rss:link></rss:item>\n'
     '</rdf:RDF>\n', "utf-8", expect="Prefixed & kept")
case("atom with a prefix",
     '<a:feed xmlns:a="http://www.w3.org/2005/Atom"><a:title>F</a:title>\n<a:entry><a:title>In Atom</a:title>'
     '<a:author><a:name>Ann</a:name></a:author><a:link rel="enclosure" href="http://h/atom.mp3"/></a:entry>\n</a:feed>\n',
     "utf-8", expect="In Atom")

# Atom titles in other forms: XHTML inside its div, base64 said so or by a type of no text.
def atom(title_tag, ns="http://www.w3.org/2005/Atom"):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<feed xmlns="%s"><title>F</title>\n<entry>%s'
            '<author><name>Ann</name></author><link rel="enclosure" type="audio/mpeg" href="http://h/a.mp3"/>'
            '</entry>\n</feed>\n' % (ns, title_tag))
case("an xhtml title", atom('<title type="xhtml">\n <div xmlns="http://www.w3.org/1999/xhtml">Caf\u00e9 <b>Live</b>'
                            ' &amp; &lt;more&gt;</div>\n</title>'), "utf-8", expect="Café <b>Live</b> &amp; &lt;more&gt;")
case("an xhtml title of two divs", atom('<title type="xhtml"><div>One</div><div>Two</div></title>'), "utf-8",
     expect="<div>One</div><div>Two</div>")
case("a base64 title by its type", atom('<title type="application/octet-stream">Q2Fmw6kgTGl2ZQ==</title>'), "utf-8",
     expect="Café Live")
case("a base64 title said so", atom('<title mode="base64">Q2Fmw6kgTGl2ZQ==</title>', "http://purl.org/atom/ns#"),
     "utf-8", expect="Café Live")

found = []
for i, (name, text, codec, mark, charset, expect) in enumerate(cases):
    data = (("\ufeff" + text) if mark else text).encode(codec)
    path = os.path.join(folder, "feed%02d.xml" % i)
    with open(path, "wb") as f:
        f.write(data)
    headers = {"content-type": "application/rss+xml" + ("; charset=" + charset if charset else "")}
    parsed = feedparser.parse(data, response_headers=headers)
    entries = []
    for e in parsed.entries:
        files = [x.get("href") for x in e.get("enclosures", [])]
        entries.append({"title": e.get("title", ""), "author": e.get("author", ""),
                        "address": files[0] if files else e.get("link", "")})
    found.append({"name": name, "file": path, "charset": charset or "", "expect": expect, "entries": entries})
with open(os.path.join(folder, "feeds.json"), "w", encoding="utf-8") as f:
    json.dump(found, f, ensure_ascii=False)
)PY";

// Bytes as written, NULs included.
template <size_t N>
QByteArray bytes(const char (&text)[N])
{
    // N counts the literal's closing NUL, so N - 1 keeps every byte written, embedded NULs too; a
    // literal of six bytes gives N = 7 and a QByteArray of length 6, where building from a plain
    // char pointer would stop at the first NUL.
    return QByteArray(text, N - 1);
}

// Adds to PodcastTest one helper that runs the first Python script and hands back its records; the
// other tests run their scripts inline.
class FeedEncodings : public PodcastTest {
protected:
    // The feeds the maker wrote and what the feed reader found in each; empty when it could not run.
    QJsonArray madeFeeds()
    {
        // The script is written afresh each run into the test's temporary folder, which is also
        // where it writes its output.
        writeFile(tmp("maker.py"), kFeedMaker);
        // The process object lives on the stack, so waitForFinished must return before this helper
        // does.
        QProcess python;
        // Merging stderr into stdout lets the single readAll below show a Python traceback, such
        // as a missing feedparser module, in the failure message.
        python.setProcessChannelMode(QProcess::MergedChannels);
        // Debian's own Python, whose feedparser the install brings (not one on the PATH before it).
        python.start("/usr/bin/python3", {tmp("maker.py"), tmp("")});
        // Both a timeout after 120 seconds and a non-zero exit are reported as a non-fatal
        // failure; the empty array returned then also fails the caller's size check.
        if (!python.waitForFinished(120000) || python.exitCode() != 0) {
            ADD_FAILURE() << "the feed maker failed: " << python.readAll().toStdString();
            return {};
        }
        QFile json(tmp("feeds.json"));
        // A missing feeds.json gives an empty array with no message of its own; the caller's
        // minimum count catches it.
        if (!json.open(QIODevice::ReadOnly))
            return {};
        // Malformed JSON yields a null document, whose array() is empty, so it fails the same way.
        return QJsonDocument::fromJson(json.readAll()).array();
    }
};

// Each record names a file the script wrote, the server charset of its case, the title expected,
// and feedparser's entries; the program reads the same file's bytes with that charset.
TEST_F(FeedEncodings, EveryFormReadsAsAFeedReaderReadsIt)
{
    const QJsonArray feeds = madeFeeds();
    // A floor on the record count, so a truncated or empty run cannot pass with no feed checked.
    ASSERT_GE(feeds.size(), 25);
    for (const QJsonValue& v : feeds) {
        const QJsonObject feed = v.toObject();
        // The case's name from the script labels every failure inside this pass of the loop.
        SCOPED_TRACE(feed["name"].toString().toStdString());
        QFile file(feed["file"].toString());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Only mp3 is given as a file type. The charset is the one the script recorded, an empty
        // string where its case gave none, just as feedparser saw it in the content-type header.
        const rssMan::parsedFeed ours =
            rssMan::parseFeed(file.readAll(), QString(), {.fileTypes = {"mp3"}}, feed["charset"].toString());
        const QJsonArray theirs = feed["entries"].toArray();
        // An assertion, not an expectation: when feedparser itself does not find one entry, the
        // case is broken, and comparing against it would mean nothing.
        ASSERT_EQ(theirs.size(), 1);
        EXPECT_EQ(ours.items.size(), 1);
        // Skips the comparisons so items[0] is never read from a list of another size; the EXPECT
        // above has already recorded the failure.
        if (ours.items.size() != 1)
            continue;
        const QJsonObject entry = theirs[0].toObject();
        // The title is held both to feedparser's reading and to the expected text, so a title
        // where the program and the reader are wrong alike still fails.
        EXPECT_EQ(ours.items[0].title.toStdString(), entry["title"].toString().toStdString());
        EXPECT_EQ(ours.items[0].title.toStdString(), feed["expect"].toString().toStdString());
        // The author is compared only with feedparser, since the script records no expected
        // author.
        EXPECT_EQ(ours.items[0].author.toStdString(), entry["author"].toString().toStdString());
        // The script's address is the first enclosure's href or, with none, the entry's link, so
        // the case whose file is only in its link is held to that link.
        EXPECT_EQ(ours.items[0].address.toStdString(), entry["address"].toString().toStdString());
    }
}

// What the decoder is given by each rule, with the rule's order: a mark over all, the server's
// charset over the declaration while the bytes hold it, a name no decoder knows passed over.
TEST_F(FeedEncodings, TheEncodingComesFromTheMarkTheServerTheDeclarationThenUtf8)
{
    // One row per input: the leading bytes of a feed, the server's charset, the encoding name
    // feedEncoding must return, and how many leading bytes it must report as a mark.
    const struct {
        QByteArray bytes;
        const char* charset;
        // Compared as text with feedEncoding's return value, so the name's spelling and case must
        // match exactly.
        const char* encoding;
        // Read back through feedEncoding's third argument; rows with no mark expect 0.
        qsizetype mark;
    } cases[] = {
        {bytes("\xFF\xFE<\0?\0"), "koi8-r", "UTF-16LE", 2},
        {bytes("\xFE\xFF\0<\0?"), "", "UTF-16BE", 2},
        {bytes("\xFF\xFE\0\0<\0\0\0"), "", "UTF-32LE", 4},
        {bytes("\0\0\xFE\xFF\0\0\0<"), "", "UTF-32BE", 4},
        {bytes("\0\0\0<\0\0\0?"), "", "UTF-32BE", 0},
        {bytes("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"koi8-r\"?>"), "", "", 3},
        {bytes("\xEF\xBB\xBF<?xml version=\"1.0\"?>\xD0\x9F"), "windows-1251", "", 3},
        {bytes("<?xml version='1.0' encoding='KOI8-R'?><rss/>"), "windows-1251", "windows-1251", 0},
        {bytes("  <?xml version=\"1.0\" encoding = \"windows-1251\" ?>"), "", "windows-1251", 0},
        {bytes("<?xml version=\"1.0\" encoding=\"utf-8\"?>"), "koi8-r", "koi8-r", 0},
        {bytes("<?xml version=\"1.0\" encoding=\"utf-8\"?>\xC3\xA9"), "iso-8859-1", "", 0}, // UTF-8 as declared
        {bytes("<?xml version='1.0' encoding='UTF-8'?>\xD0\x9F"), "windows-1251", "", 0},
        {bytes("<?xml version=\"1.0\" encoding=\"utf-8\"?>\xC3"), "iso-8859-1", "ISO-8859-1", 0},
        {bytes("<?xml version=\"1.0\" encoding=\"koi8-r\"?>\xF0"), "us-ascii", "koi8-r", 0},
        {bytes("<?xml version=\"1.0\" encoding=\"utf-8\"?>\xD0\x9F"), "us-ascii", "", 0},
        {bytes("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\xF0"), "utf-8", "windows-1251", 0},
        {bytes("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\xD0\x9F"), "utf-8", "", 0},
        {bytes("<?xml version=\"1.0\" encoding=\"no-such-code\"?>"), "koi8-r", "koi8-r", 0},
        {bytes("<?xml version=\"1.0\" encoding=\"utf-16\"?>"), "", "", 0}, // 8-bit bytes cannot be UTF-16
        {bytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), "", "ISO-8859-1", 0},
        {bytes("<rss>"), "koi8-r", "koi8-r", 0},
        {bytes("<rss>"), "us-ascii", "ISO-8859-1", 0},
        {bytes("<rss>"), "", "", 0},
    };
    // Rows are independent; each call gets only its own bytes and charset.
    for (const auto& c : cases) {
        // Traced as hex because the rows hold NULs and bytes that would not print.
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        // Starting at -1, a value no row expects, makes a call that never writes through the
        // pointer fail, even on the rows that expect 0.
        qsizetype mark = -1;
        EXPECT_EQ(rssMan::feedEncoding(c.bytes, c.charset, &mark), c.encoding);
        EXPECT_EQ(mark, c.mark);
    }
}

// Writes each feed to a file of its own, with the type it is served as, and the title the feed
// reader found in it given those headers to served.json.
const char* const kServedMaker = R"PY(
import json, os, sys
import feedparser

folder = sys.argv[1]
RU = "Привет, мир"
FR = "Café “crème”"
UNI = "Café – Ünïcödé"

def rss(declared, title, n, pad=0):
    head = '<?xml version="1.0" encoding="%s"?>\n' % declared if declared else ''
    about = '<description>%s</description>\n' % ('plain text\n' * pad) if pad else ''
    return (head + '<rss version="2.0"><channel><title>Chan</title>\n%s<item><title>%s</title>\n'
            '<enclosure url="http://h/ep%03d.mp3" length="5" type="audio/mpeg"/></item>\n</channel></rss>\n'
            % (about, title, n))

# the declaration, the title, Python's codec, a byte-order mark, the server's charset
forms = [
    ("windows-1251", RU, "cp1251", False, None),
    ("windows-1251", RU, "koi8_r", False, "koi8-r"),       # the server is right, the declaration wrong
    ("UTF-8", RU, "cp1251", False, "windows-1251"),
    ("KOI8-R", RU, "koi8_r", False, "us-ascii"),            # a charset the bytes break
    ("windows-1252", FR, "cp1252", False, "utf-8"),
    ("UTF-8", RU, "utf-8", False, "us-ascii"),
    (None, RU, "koi8_r", False, "KOI8-R"),
    (None, RU, "utf-8", False, None),
    (None, FR, "cp1252", False, None),
    ("ISO-8859-2", "Zażółć gęślą jaźń", "iso8859_2", False, "iso-8859-2"),
    ("UTF-8", RU, "utf-8", True, "utf-8"),
    ("UTF-8", RU, "utf-8", True, None),
    ("UTF-16", RU, "utf-16-le", True, None),
    ("UTF-16", RU, "utf-16-be", True, "utf-16be"),
    ("ISO-8859-1", "Café Müller", "latin-1", False, None),
    ("ISO-8859-1", "Café Müller", "latin-1", False, "ISO-8859-1"),
    ("UTF-16", RU, "utf-16-le", False, None),               # no mark: the first bytes tell
    ("UTF-16", RU, "utf-16-be", False, None),
    ("UTF-8", FR, "cp1252", False, None, 40000),            # its only 8-bit bytes far past the start
    (None, FR, "cp1252", False, "utf-8", 40000),
    # UTF-8 that the server's charset or the declaration calls Latin-1 (a server's default): the
    # feed reader reads each value whose bytes are UTF-8 as UTF-8.
    ("UTF-8", UNI, "utf-8", False, "iso-8859-1"),
    (None, UNI, "utf-8", False, "ISO-8859-1"),
    ("ISO-8859-1", UNI, "utf-8", False, None),
    ("UTF-8", UNI, "utf-8", True, "iso-8859-1"),
    ("windows-1252", "Café Müller", "utf-8", False, None),
    ("ISO-8859-1", FR, "cp1252", False, "iso-8859-1"),      # Latin-1 that is Windows-1252 really
    # References to the codes 128 to 159 read as Windows-1252, and UTF-8's bytes written as references.
    ("UTF-8", "Don&#146;t Stop &#150; Live &#133; &#x80;5", "utf-8", False, None),
    ("UTF-8", "Caf&#195;&#169;", "utf-8", False, None),
    ("UTF-8", "Zero&#xFEFF;Width", "utf-8", False, None),  # a character that is also a byte order mark
    (None, "Caf&#195;&#169; &#8211; Caf&#xE9;", "utf-8", False, "iso-8859-1"),  # not all bytes: as written
]
# Forms the feed reader reads garbled: UTF-8 that says so (by its mark or its declaration) under
# a server's charset of another code, or with a reference to the codes 128 to 159 beside it.
# The program reads the text as written.
garbled = [
    ("UTF-8", UNI, "utf-8", False, "windows-1252"),
    ("UTF-8", UNI + ", Don&#146;t", "utf-8", False, "iso-8859-1"),
    (None, UNI, "utf-8", True, "windows-1252"),
]
types = ["text/xml", "application/xml", "application/rss+xml", "application/atom+xml"]
found = []
n = 0
for t in types:
    for declared, title, codec, mark, charset, *pad in forms + garbled:
        # Text/xml without a charset is read by the feed reader as the US-ASCII of old before
        # anything else, which these letters in UTF-16 happen to be: the mark rules here.
        if t == "text/xml" and codec.startswith("utf-16") and not charset:
            continue
        n += 1
        data = (("\ufeff" if mark else "") + rss(declared, title, n, *pad)).encode(codec)
        path = os.path.join(folder, "served%03d.xml" % n)
        with open(path, "wb") as f:
            f.write(data)
        ctype = t + ("; charset=" + charset if charset else "")
        parsed = feedparser.parse(data, response_headers={"content-type": ctype})
        titles = [e.get("title", "") for e in parsed.entries]
        expect = {"Don&#146;t Stop &#150; Live &#133; &#x80;5": "Don’t Stop – Live … €5",
                  "Caf&#195;&#169;": "Café", "Caf&#195;&#169; &#8211; Caf&#xE9;": "CafÃ© – Café",
                  UNI + ", Don&#146;t": UNI + ", Don’t", "Zero&#xFEFF;Width": "Zero\ufeffWidth"}.get(title, title)
        found.append({"file": path, "type": ctype, "name": "ep%03d.mp3" % n, "expect": expect, "titles": titles,
                      "readerRight": (declared, title, codec, mark, charset, *pad) not in garbled})
with open(os.path.join(folder, "served.json"), "w", encoding="utf-8") as f:
    json.dump(found, f, ensure_ascii=False)
)PY";

// Feeds fetched from a server that serves them as text/xml, application/xml, RSS and Atom, with
// and without a charset, a declaration and a byte-order mark, agreeing or not: each listed
// with the title the feed reader reads in it, or, where that reader's is garbled (UTF-8 that
// says so under a server's charset of another code), with the title as written.
TEST_F(FeedEncodings, ServedFeedsReadAsAFeedReaderReadsThemByTheirTypeCharsetMarkAndDeclaration)
{
    // The second script runs the same way as the first helper, in the same folder, but its failure
    // stops the test at once.
    writeFile(tmp("served.py"), kServedMaker);
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    // Same interpreter path as above, for the same reason.
    python.start("/usr/bin/python3", {tmp("served.py"), tmp("")});
    // The merged output is streamed into the failure message, so a Python error shows its
    // traceback.
    ASSERT_TRUE(python.waitForFinished(120000) && python.exitCode() == 0) << python.readAll().toStdString();
    QFile json(tmp("served.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonArray feeds = QJsonDocument::fromJson(json.readAll()).array();
    // A floor on the number of served records, so a run that stopped early cannot pass.
    ASSERT_GE(feeds.size(), 70);

    // A single server carries every feed, one route each, for the whole test.
    FeedServer server;
    ASSERT_TRUE(server.listening());
    QStringList list;
    for (int i = 0; i < feeds.size(); ++i) {
        const QJsonObject feed = feeds[i].toObject();
        QFile file(feed["file"].toString());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Routes are numbered from the record's index, while the program's items are told apart by
        // their enclosure names (ep001.mp3 and on), so the routes need not line up with those
        // numbers.
        const QByteArray route = "/f" + QByteArray::number(i) + ".xml";
        // The content type is the exact header line feedparser was given, its charset included, so
        // the program sees the same server charset the reader did.
        server.routes[route] = FeedServer::withLength(file.readAll(), feed["type"].toString().toLatin1());
        // Each feed becomes a three-line block of the feeds list, holding only its address.
        list << "<feed>" << " url:" + server.address(QString::fromLatin1(route)) << "</feed>";
    }
    // The list file is written through the program's own text-file encoder, so openFeedsList reads
    // it the way it reads any saved list.
    writeFile(tmp("served.rfl"), textfile::encodeLines(list));
    QTimer guard; // a fetch that waited on would end only here
    guard.setSingleShot(true);
    // Cancelling every feed makes openFeedsList return, so a stuck fetch fails the title checks
    // below instead of hanging the test.
    QObject::connect(&guard, &QTimer::timeout, [] { rssMan::cancelAllFeeds(); });
    guard.start(120000);
    // The guard can fire only while this call runs the event loop; it is stopped right after, so
    // it cannot cancel anything later.
    rssMan::openFeedsList(win(tmp("served.rfl")));
    guard.stop();
    QMap<QString, QString> ours; // by file name
    // fileAt counts from 1 up to getFileCount.
    for (int n = 1; n <= rssMan::getFileCount(); ++n)
        ours[rssMan::fileAt(n)->FileName()] = rssMan::fileAt(n)->title();
    for (const QJsonValue& v : feeds) {
        const QJsonObject feed = v.toObject();
        SCOPED_TRACE((feed["type"].toString() + " " + feed["file"].toString()).toStdString());
        const QJsonArray theirs = feed["titles"].toArray();
        ASSERT_EQ(theirs.size(), 1);
        // readerRight is false only for the rows of the script's garbled list.
        if (feed["readerRight"].toBool()) {
            // For the other rows, feedparser's title must first match the expected text (decoded
            // from references where the title has them), so a change in the reader shows up here
            // rather than as a program failure.
            EXPECT_EQ(theirs[0].toString().toStdString(), feed["expect"].toString().toStdString());
            EXPECT_EQ(ours.value(feed["name"].toString()).toStdString(), theirs[0].toString().toStdString());
        } else { // the text as written, where the feed reader's is garbled
            // Confirms the reader still garbles this form; if it ever read it right, this row
            // would have to move out of the garbled list.
            EXPECT_NE(theirs[0].toString().toStdString(), feed["expect"].toString().toStdString());
            // For these rows the program must give the text as written, not the reader's.
            EXPECT_EQ(ours.value(feed["name"].toString()).toStdString(), feed["expect"].toString().toStdString());
        }
    }
}

// Through a real fetch: a server that names the charset of a feed that declares none, and a
// feed in UTF-16 with its mark, each listed with its titles as written.
TEST_F(FeedEncodings, AFetchedFeedReadsInTheServersCharsetAndInUtf16)
{
    const QString russian = QString::fromUtf8("Привет, мир");
    // Builds a one-item RSS 2.0 feed with no XML declaration; the enclosure's file name is what
    // the checks below match on.
    const auto feed = [](const QString& title, const char* file) {
        return "<rss version=\"2.0\"><channel><title>C</title><item><title>" + title +
               "</title><enclosure url=\"http://h/" + file + "\" length=\"5\" type=\"audio/mpeg\"/></item></channel></rss>";
    };
    FeedServer server;
    ASSERT_TRUE(server.listening());
    QStringEncoder koi8("KOI8-R");
    // The KOI8-R bytes carry no declaration, so only the server's charset can name their code.
    const QByteArray koiBytes = koi8(feed(russian, "koi.mp3"));
    // The charset parameter is written in quotes, so the program must strip them to read the name.
    server.routes["/koi.xml"] = FeedServer::withLength(koiBytes, "application/rss+xml; charset=\"KOI8-R\"");
    // WriteBom puts a UTF-16LE byte-order mark before the text.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray wideBytes =
        utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + feed(QString::fromUtf8("Überall — 世界"), "wide.mp3"));
    // Served as text/xml with no charset, so only the mark and the UTF-16 declaration tell the
    // program how to read it.
    server.routes["/wide.xml"] = FeedServer::withLength(wideBytes, "text/xml");
    // Both feeds go into one list file, koi.xml first, so they are fetched in the same
    // openFeedsList call.
    writeFile(tmp("casts.rfl"), textfile::encodeLines({"<feed>", " url:" + server.address("/koi.xml"), "</feed>",
                                                       "<feed>", " url:" + server.address("/wide.xml"), "</feed>"}));
    QTimer guard; // a fetch that waited on would end only here
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { rssMan::cancelAllFeeds(); });
    // Sixty seconds for two small feeds; the guard cancels them if a fetch never ends.
    guard.start(60000);
    rssMan::openFeedsList(win(tmp("casts.rfl")));
    guard.stop();
    // Exactly two items: one per feed, each with one enclosure.
    ASSERT_EQ(rssMan::getFileCount(), 2);
    // The checks by position assume items are listed in the order the feeds appear in the list
    // file, koi.xml first.
    EXPECT_EQ(rssMan::fileAt(1)->title(), russian);
    EXPECT_EQ(rssMan::fileAt(1)->FileName(), "koi.mp3");
    // The title mixes Latin, punctuation and CJK, so a UTF-16 read that lost the mark or swapped
    // the byte order would not match it.
    EXPECT_EQ(rssMan::fileAt(2)->title(), QString::fromUtf8("Überall — 世界"));
    EXPECT_EQ(rssMan::fileAt(2)->FileName(), "wide.mp3");
}

} // namespace
