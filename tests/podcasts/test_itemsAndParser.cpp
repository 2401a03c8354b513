#include "podcastTest.h"
#include <QFileInfo>
#include "core/MD5.h"
#include "platform/textfile.h"
#include "support/gzip.h"

class Items : public PodcastTest {};

TEST_F(Items, FileNameIsTheTextAfterTheLastSeparator)
{
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://h/casts/show12.mp3", "show12.mp3"},
        {"http://h/download.php?f=show12.mp3", "show12.mp3"},
        {"http://h/show12.mp3?id=7", "show12.mp3"}, // a query after a known type does not name the file
        {"http://h/ep1.mp3?source=rss&x=1#t", "ep1.mp3"},
        {"http://h/get.php?file=show12.mp3", "show12.mp3"},
        {"http://h/stream?id=7", "7"},
        {"C:\\casts\\a.mp3", "a.mp3"},
        {"plain.mp3", "plain.mp3"},
        {"http://h/a&b", "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clsRssFile::fileNameFromUrl(c.url), c.name) << c.url;
}

// An address that names no known type, taken by the type the feed gives its file: the type's
// extension the program knows, after the name the address gives.
TEST_F(Items, AFileTakenByItsTypeIsNamedWithTheTypesExtension)
{
    const struct {
        const char* type;
        QStringList known;
        const char* extension;
    } types[] = {
        {"audio/MPEG", {"mp3"}, "mp3"},
        {" audio/mpeg; charset=binary", {"mp3"}, "mp3"},
        {"audio/mp4", {"mp3", "m4a", "mp4"}, "m4a"}, // the usual extension first
        {"audio/x-m4a", {"mp3", "mp4"}, "mp4"},
        {"audio/mpeg", {"ogg"}, ""},                 // a type the program does not play
        {"video/mp4", {"mp3", "mp4"}, "mp4"},
        {"application/pdf", {"mp3", "pdf"}, ""},     // no sound or video
        {"", {"mp3"}, ""},
    };
    for (const auto& t : types)
        EXPECT_EQ(clsRssFile::extensionOfType(t.type, [&t](const QString& e) { return t.known.contains(e); }),
                  t.extension)
            << t.type;
    const struct {
        const char* url;
        const char* name;
    } names[] = {
        {"https://h/episodes/123", "123.mp3"},
        {"https://h/episodes/123?token=a=b&c", "123.mp3"},
        {"https://h/get.php?file=show12", "show12.mp3"}, // a page's query names the file
        {"https://h/episodes/", "episode.mp3"},
        {"https://h", "h.mp3"},
        {"https://h/ep.html", "ep.html.mp3"},            // another type's extension stays part of the name
    };
    for (const auto& n : names)
        EXPECT_EQ(clsRssFile::fileNameFromUrl(n.url, "mp3"), n.name) << n.url;
}

TEST_F(Items, DownloadNamesStayInsideTheFolder)
{
    EXPECT_EQ(clsRssFile::localFileName("show12.mp3"), "show12.mp3");
    for (const char* name : {"..", ".", "..\\x", " .. ", "..%2F..%2Fep.mp3", ".hidden.mp3", " . .x.mp3"}) {
        const QString safe = clsRssFile::localFileName(name);
        EXPECT_FALSE(safe.startsWith('.')) << name; // never a hidden file
        EXPECT_FALSE(safe.contains('\\') || safe.contains('/')) << name;
    }
    EXPECT_EQ(clsRssFile::localFileName("a:b*.mp3"), "a_b_.mp3");
    EXPECT_EQ(clsRssFile::localFileName("My%20Show%3F.mp3"), "My Show_.mp3");
    EXPECT_EQ(clsRssFile::localFileName("a%2F..%2F%22b%22.mp3"), "a_.._b.mp3");
    EXPECT_EQ(clsRssFile::localFileName("..%2F..%2Fep.mp3"), "_.._ep.mp3");
    // Escaped bytes: UTF-8 where valid, else Windows-1252, never a replacement mark.
    EXPECT_EQ(clsRssFile::localFileName("caf%C3%A9%20%E2%80%9Cx%E2%80%9D.mp3"), QString::fromUtf8("caf\u00e9 \u201cx\u201d.mp3"));
    EXPECT_EQ(clsRssFile::localFileName("caf%E9%20%93x%94.mp3"), QString::fromUtf8("caf\u00e9 \u201cx\u201d.mp3"));
    EXPECT_TRUE(clsRssFile::isWebAddress("HTTP://h/a.mp3"));
    EXPECT_TRUE(clsRssFile::isWebAddress(" https://h/a.mp3"));
    EXPECT_FALSE(clsRssFile::isWebAddress("ftp://h/a.mp3"));
    EXPECT_FALSE(clsRssFile::isWebAddress("gopher://h/a.mp3"));
    EXPECT_FALSE(clsRssFile::isWebAddress("--output-document=/tmp/x.mp3"));
    EXPECT_FALSE(clsRssFile::isWebAddress("file:///etc/passwd"));
    for (const char16_t control : {u'\r', u'\x7F', u'\x85', u'\u2028'})
        EXPECT_FALSE(clsRssFile::isWebAddress("http://h/a" + QString(QChar(control)) + "b.mp3")) << int(control);
}

TEST_F(Items, TheDownloadersLogGivesTheLastResponseAndTheWholeLengthOfWhatIsSaved)
{
    const QString redirected = "--2024-01-01 10:00:00--  http://h/a.mp3\n"
                               "HTTP request sent, awaiting response... \n"
                               "  HTTP/1.1 302 Found\n"
                               "  Location: http://cdn/a.mp3\n"
                               "  Content-Length: 0\n"
                               "Location: http://cdn/a.mp3 [following]\n"
                               "  HTTP/1.1 200 OK\n"
                               "  Content-Type: Audio/MPEG\n"
                               "  Content-Length: 1000000\n"
                               "Length: 1000000 (977K) [audio/mpeg]\n"
                               "\n"
                               "     0K ........ ........ ........ ........ ........ ........  3% 1M 1s\n";
    const QString resumed = "  HTTP/1.1 200 OK\r\n  Content-Length: 1000000\r\nRetrying.\r\n"
                            "  HTTP/1.1 206 Partial Content\r\n  Content-Range: bytes 500000-999999/1000000\r\n"
                            "  Content-Length: 500000\r\n  Content-Type: audio/mpeg\r\n";
    const QString page = "  HTTP/1.1 200 OK\n  Content-Type: text/html; charset=UTF-8\n  Transfer-Encoding: chunked\n";
    // A tracking hop whose redirect has a page of its own: its length is not the episode's, as the
    // log is read while it grows and once it is whole.
    const QString hop = "HTTP request sent, awaiting response... \n"
                        "  HTTP/1.1 302 Found\n"
                        "  Content-Type: text/html\n"
                        "  Content-Length: 600\n"
                        "  Location: http://cdn/a.mp3\n"
                        "Location: http://cdn/a.mp3 [following]\n";
    const QString hopThenEpisode = hop + "--2024-01-01 10:00:00--  http://cdn/a.mp3\n"
                                         "  HTTP/1.1 200 OK\n"
                                         "  Content-Type: audio/mpeg\n"
                                         "  Content-Length: 4000000\n"
                                         "Length: 4000000 (3.8M) [audio/mpeg]\n";
    const struct {
        const char* shape;
        QString log;
        int status;
        const char* type;
        qint64 length;
    } cases[] = {
        {"redirected", redirected, 200, "Audio/MPEG", 1000000}, // the type as the server sent it
        {"resumed", resumed, 206, "audio/mpeg", 1000000},
        {"no length", page, 200, "text/html", -1},
        {"no answer", "Connecting to h|1.2.3.4|:80... failed: Connection refused.\n", 0, "", -1},
        {"behind a hop, so far", hop, 302, "text/html", -1},
        {"behind a hop", hopThenEpisode, 200, "audio/mpeg", 4000000},
        {"a line still written", "  HTTP/1.1 200 OK\n  Content-Length: 40", 200, "", -1},
        {"an error after the episode's head", hopThenEpisode + "Retrying.\n  HTTP/1.1 503 Busy\n  Content-Length: 90\n",
         503, "", 4000000},
    };
    for (const auto& c : cases) {
        const clsRssFile::serverAnswer a = clsRssFile::readServerAnswer(c.log);
        EXPECT_EQ(a.status, c.status) << c.shape;
        EXPECT_EQ(a.contentType, c.type) << c.shape;
        EXPECT_EQ(a.length, c.length) << c.shape;
    }
}

TEST_F(Items, AWebPageIsKnownByItsFirstBytesNotByItsType)
{
    QByteArray utf16 = "\xFF\xFE";
    for (char c : QByteArray(" <!DOCTYPE html><html>"))
        utf16 += QByteArray(1, c) + '\0';
    const struct {
        QByteArray head;
        bool page;
    } cases[] = {
        {"<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body>Please sign in.</body></html>\n", true},
        {"\xEF\xBB\xBF \r\n\t<!doctype HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", true},
        {utf16, true},
        {"<?xml version=\"1.0\"?>\n<!-- served by the login service -->\n<html xmlns=\"x\">", true},
        {"<HTML>", true},
        {"\n<head><meta charset=utf-8>", true},
        {"<body onload=go()>", true},
        {"<title>404</title>", true},
        {QByteArray("<\x01\x9a\xff\0\x10 audio that starts with a less-than sign", 44), false},
        {QByteArray("ID3\x04\0\0\0\0\0\x21<html>", 15), false},
        {"<htmlish>", false},
        {"<!doctype htmlx>", false},
        {"<?xml version=\"1.0\"?><rss version=\"2.0\">", false},
        {"<!-- a comment that never ends <html>", false},
        {"", false},
        {"   ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clsRssFile::isWebPage(c.head), c.page) << c.head.left(40).toStdString();
}

// An episode the server packed with gzip is unpacked whole, member after member, what follows
// the last passed over; damaged, cut or oversized data, or a stop, is said as such.
TEST_F(Items, PackedEpisodesUnpackWithinTheCap)
{
    const QByteArray a(300000, 'a'), b = QByteArray("\x01\x02\x03", 3).repeated(1000);
    QByteArray damaged = gzip(a);
    damaged[10] = char(0xFF);
    const struct {
        const char* name;
        QByteArray packed;
        qint64 cap;
        bool goOn;
        const char* problem; // "": unpacked to `unpacked`
        QByteArray unpacked;
    } cases[] = {
        {"one member", gzip(b), 1 << 20, true, "", b},
        {"two members and padding", gzip(a) + gzip(b) + QByteArray(512, '\0'), 1 << 20, true, "", a + b},
        {"nothing", gzip(QByteArray()), 1 << 20, true, "", QByteArray()},
        {"damaged", damaged, 1 << 20, true, "is damaged (invalid block type)", {}},
        {"cut short", gzip(a).chopped(20), 1 << 20, true, "is cut short", {}},
        {"past the cap", gzip(QByteArray(3 << 20, 'z')), 2 << 20, true, "unpacks to more than 2 MB", {}},
        {"stopped", gzip(a), 1 << 20, false, "was stopped", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(tmp("packed"), c.packed);
        QFile::remove(tmp("unpacked"));
        const QString problem =
            clsRssFile::unpackGzip(win(tmp("packed")), win(tmp("unpacked")), c.cap, [&c] { return c.goOn; });
        EXPECT_EQ(problem, c.problem);
        if (problem.isEmpty())
            EXPECT_EQ(readFile(tmp("unpacked")), c.unpacked);
        EXPECT_LE(QFileInfo(tmp("unpacked")).size(), c.cap);
    }
}

TEST_F(Items, DownloadNamesFitTheFolder)
{
    const QString stem = QString(248, u'e');
    const struct {
        QString name;
        QString added;
        QString fitted;
    } cases[] = {
        {stem + ".mp3", "", stem + ".mp3"},                                     // 252 characters: as it is
        {stem + ".mp3", " (2)", QString(247, u'e') + " (2).mp3"},              // the stem gives way to the number
        {QString(300, u'x') + ".ogg", "", QString(251, u'x') + ".ogg"},        // longer than a folder holds
        {QString(1 << 20, u'y') + ".mp3", " (3)", QString(247, u'y') + " (3).mp3"}, // a megabyte of an address
        {QString(200, u'\u00e9') + ".mp3", "", QString(125, u'\u00e9') + ".mp3"}, // two bytes a character
        {QString::fromUtf8("\U0001F3B5").repeated(130) + ".mp3", "", QString::fromUtf8("\U0001F3B5").repeated(62) + ".mp3"},
        // four bytes a character, never cut in two
        {"ep. " + QString(260, u'z'), "", "ep. " + QString(251, u'z')},          // no extension: the end goes
        {QString(250, u'a') + " .. .mp3", "", QString(250, u'a') + ".mp3"},     // no blank or dot at the cut
    };
    for (const auto& c : cases) {
        const QString fitted = clsRssFile::fitName(c.name, c.added);
        EXPECT_EQ(fitted, c.fitted) << c.name.size();
        EXPECT_LE(fitted.toUtf8().size(), 255);
    }
}

TEST_F(Items, GridRowShowsSizeNewMarkAndAddress)
{
    parse(itemLines("Show 1", "http://h/a.mp3"));
    clsRssFile* it = rssMan::fileAt(1);
    ASSERT_NE(it, nullptr);
    it->fileSize(1572864);
    it->author("Tab\there");
    listman::switchMode(4);
    listman::layoutRowCheckboxes();
    FlexGrid* g = frmMain::get()->grid;
    EXPECT_EQ(g->textMatrix(1, 0), "1");
    EXPECT_EQ(g->textMatrix(1, 1), "Tab here");
    EXPECT_EQ(g->textMatrix(1, 3), "Show 1");
    EXPECT_EQ(g->textMatrix(1, 5), "1.5 MB");
    EXPECT_EQ(g->textMatrix(1, 6), "NEW");
    EXPECT_EQ(g->textMatrix(1, 7), "a.mp3");
    EXPECT_EQ(g->textMatrix(1, 8), "http://h/a.mp3");
    it->fileSize(0);
    listman::refreshList();
    EXPECT_EQ(g->textMatrix(1, 5), "???");
}

TEST_F(Items, CheckmarkAndSearchTerms)
{
    parse(itemLines("Morning Show", "http://cast.example/ep3.MP3"));
    clsRssFile* it = rssMan::fileAt(1);
    const struct {
        const char* force;
        bool before, after;
    } checks[] = {{"True", false, true}, {"t", true, true}, {"false", true, false},
                  {"", false, true},     {"x", true, false}, {"F", false, false}};
    for (const auto& c : checks) {
        EXPECT_EQ(it->checked(), c.before) << c.force;
        it->setChecked(c.force);
        EXPECT_EQ(it->checked(), c.after) << c.force;
    }

    const struct {
        const char* type;
        const char* text;
        bool match;
    } terms[] = {
        {"all", "cast.example", true}, {"All", "nothing", false}, {"author", "ann", true},
        {"title", "morning", true},    {"title", "ann", false},   {"filesize", "ep3", true},
        {"url", "example", true},      {"p", "example", true},    {"n", "1", true},
        {"n", "3", false},             {"ty", "MP3", true},       {"ty", "ogg", false},
        {"offline", "", true},         {"online", "", false},     {"checked", "", false},
    };
    for (const auto& t : terms)
        EXPECT_EQ(it->filterMatch(t.type, t.text), t.match) << t.type << " " << t.text;
}

TEST_F(Items, NewMarkFollowsTheSeenList)
{
    parse(itemLines("Show 1", "http://h/a.mp3"));
    clsRssFile* it = rssMan::fileAt(1);
    EXPECT_TRUE(it->isNew());
    const QString key = "AnnShow 1a.mp3http://h/a.mp3";
    EXPECT_TRUE(rssMan::isUnseen(key));

    it->isNew(true); // the value it has: the list does not change
    EXPECT_EQ(rssMan::seenCount(), 0);
    rssMan::playFile(1); // playing clears the mark and remembers the key
    EXPECT_FALSE(it->isNew());
    EXPECT_FALSE(rssMan::isUnseen(key));
    EXPECT_EQ(rssMan::seenCount(), 1);
    it->isNew(false);
    EXPECT_EQ(rssMan::seenCount(), 1);

    // The same item fetched again starts without the mark.
    parse(itemLines("Show 1", "http://h/a.mp3"));
    EXPECT_FALSE(rssMan::fileAt(2)->isNew());

    // Marking it new again removes every copy of its digest, in any case.
    rssMan::markSeen(key);
    MD5 md;
    rssMan::markSeen("other");
    EXPECT_EQ(rssMan::seenCount(), 3);
    rssMan::setFileNew(1, true);
    EXPECT_EQ(rssMan::seenCount(), 1);
    EXPECT_TRUE(rssMan::isUnseen(key));
    EXPECT_FALSE(rssMan::isUnseen("other"));
    EXPECT_EQ(rssMan::seenListLines(), QStringList({md.DigestStrToHexStr("other")}));
}

TEST_F(Items, SeenListFileKeepsTheNewestFiveThousandAndOne)
{
    EXPECT_TRUE(rssMan::isUnseen("anything")); // no file yet: all new
    rssMan::loadSeenList();
    EXPECT_EQ(rssMan::seenCount(), 0);

    QStringList lines;
    for (int i = 0; i < 6000; ++i)
        lines << QString("%1").arg(i, 32, 16, QChar('0')).toUpper();
    ASSERT_TRUE(textfile::writeLines(appPath() + "\\rss.old", lines));
    rssMan::loadSeenList();
    EXPECT_EQ(rssMan::seenCount(), 5000);
    rssMan::markSeen("a");
    rssMan::markSeen("b");
    rssMan::saveSeenList();
    QStringList saved;
    ASSERT_TRUE(textfile::readLines(appPath() + "\\rss.old", saved));
    ASSERT_EQ(saved.size(), 5001);
    MD5 md;
    // This run's marks come first, newest first, so the next start keeps them.
    EXPECT_EQ(saved[0], md.DigestStrToHexStr("b"));
    EXPECT_EQ(saved[1], md.DigestStrToHexStr("a"));
    EXPECT_EQ(saved[2], lines[0]);
    EXPECT_EQ(saved[5000], lines[4998]);
    rssMan::reset();
    rssMan::loadSeenList();
    EXPECT_FALSE(rssMan::isUnseen("a"));
    EXPECT_FALSE(rssMan::isUnseen("b"));

    // A file there that cannot be read (too large) is not written over by this run's marks.
    const QByteArray big(17 * 1024 * 1024, 'A');
    writeFile(home() + "/rss.old", big);
    rssMan::reset();
    rssMan::loadSeenList();
    rssMan::markSeen("c");
    rssMan::saveSeenList();
    EXPECT_EQ(QFileInfo(home() + "/rss.old").size(), big.size());
    EXPECT_TRUE(debugLog().contains("Error in rssMan.saveSeenList() : rss.old was not saved: it could not be read"));

    // Nor is one this user may write but not read (mode 0200).
    const QByteArray mine = "0123456789ABCDEF0123456789ABCDEF\r\n";
    writeWriteOnlyFile(home() + "/rss.old", mine);
    if (!asUserWithoutRights([&] {
            rssMan::reset();
            rssMan::loadSeenList();
            rssMan::markSeen("d");
            rssMan::saveSeenList();
            EXPECT_EQ(debugLog().count("Error in rssMan.saveSeenList() : rss.old was not saved: it could not be read"), 2);
        }))
        return;
    EXPECT_EQ(readFile(home() + "/rss.old"), mine);
}

TEST_F(Items, SeenDigestsOfOtherScriptsStayDistinct)
{
    // Keys that Windows-1252 writes keep the digest earlier seen lists hold.
    const QString latin = QString::fromUtf8("Caf\u00e9 \u2013 \u20ac5");
    rssMan::markSeen(latin);
    MD5 md;
    EXPECT_EQ(rssMan::seenListLines(), QStringList({md.DigestStrToHexStr(latin)}));
    // Others are digested as they are, not as question marks.
    rssMan::markSeen(QString::fromUtf8("\u65e5\u672c\u8a9e"));
    EXPECT_TRUE(rssMan::isUnseen(QString::fromUtf8("\u4e2d\u6587\u5b57")));
    EXPECT_FALSE(rssMan::isUnseen(QString::fromUtf8("\u65e5\u672c\u8a9e")));
    EXPECT_TRUE(rssMan::isUnseen("???"));
}

TEST_F(Items, AVeryLongKeyIsDigestedWithoutFailing)
{
    const QString key(40000, QChar('x'));
    EXPECT_TRUE(rssMan::isUnseen(key));
    rssMan::markSeen(key);
    EXPECT_FALSE(rssMan::isUnseen(key));
}

// The feed parser alone, on a reply's bytes, with the fixture's file types.
class Parser : public PodcastTest {
protected:
    static rssMan::parsedFeed read(const QByteArray& reply)
    {
        return rssMan::parseFeed(reply, QString(), {.fileTypes = {"mp3", "ogg", "wav"}});
    }
    // A reply whose lines end in CR LF.
    static rssMan::parsedFeed read(const QStringList& lines) { return read((lines.join("\r\n") + "\r\n").toUtf8()); }
};

TEST_F(Parser, AnEnclosureItemGivesOneItem)
{
    // A reply read into the RSS list: its entries become items, a bare link one of unknown
    // author, date and title. The Abort request is not the reply's: it stays as it was.
    frmMain::get()->abortRandomSelection = true;
    parse({"HTTP/1.1 200 OK", "Content-Type: text/xml", "", "<rss><channel>", "<title>Channel</title>", "<item>",
           "  <title>Show 12</title>",
           "  <enclosure url=\"http://h/show12.mp3\" length=\"1234\" type=\"audio/mpeg\"/>", "</item>",
           "<a href=\"http://h/b.wav\">b</a>"});
    ASSERT_EQ(rssMan::getFileCount(), 2);
    clsRssFile* it = rssMan::fileAt(1);
    EXPECT_EQ(it->title(), "Show 12");
    EXPECT_EQ(it->fileSize(), 1234);
    EXPECT_EQ(it->url(), "http://h/show12.mp3");
    EXPECT_EQ(it->server(), "h");
    EXPECT_EQ(it->FileName(), "show12.mp3");
    EXPECT_EQ(it->Num(), 1);
    EXPECT_TRUE(it->offline());
    EXPECT_EQ(it->RssUrl(), ""); // no feed was fetched
    EXPECT_EQ(it->downloadedTo(), "(Not downloaded)");
    clsRssFile* link = rssMan::fileAt(2);
    EXPECT_EQ(link->url(), "http://h/b.wav");
    EXPECT_EQ(link->author(), "Unknown");
    EXPECT_EQ(link->DateTime(), "Unknown");
    EXPECT_EQ(link->title(), "Unknown");
    EXPECT_EQ(link->fileSize(), 0);
    EXPECT_EQ(link->Num(), 2);
    EXPECT_EQ(link->RssUrl(), "");
    EXPECT_TRUE(rssMan::isDirty());
    EXPECT_EQ(status(), "Done");
    EXPECT_EQ(rssMan::feedStatusLight(), "green");
    EXPECT_TRUE(frmMain::get()->abortRandomSelection);
    frmMain::get()->abortRandomSelection = false;
}

TEST_F(Parser, FeedsAsHostsWriteThem)
{
    // CDATA and references in every value, a query string after the file, an enclosure without
    // a length, a link after the enclosure, and items written on one line.
    const QString feed = QString::fromUtf8(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel>\n"
        "<title>Chan &amp; Co</title><link>http://h/</link><author>Chan</author>\n"
        "<item>\n  <title><![CDATA[Ep 3: Roses & Thorns]]></title>\n"
        "  <author>Tom &amp; Jerry&#39;s</author>\n  <pubDate>Mon, 1 Jun 2009</pubDate>\n"
        "  <enclosure url=\"http://h/ep3.mp3?source=rss&amp;x=1\" length=\"10\" type=\"audio/mpeg\"/>\n"
        "  <link>http://h/ep3.html</link>\n"
        "  <description><![CDATA[<p>See <a href=\"http://h/ep3.mp3?source=rss&x=1\">it</a></item>]]></description>\n"
        "</item>\n"
        "<item><title>Ep 2 &#x2014; &lt;live&gt;</title><enclosure type=\"audio/mpeg\" url='http://h/ep2.mp3'/>"
        "</item><item><title type=\"text\">\n   Ep 1\n   (pilot)\n</title><link><![CDATA[http://h/ep1.ogg]]></link></item>"
        "</channel></rss>");
    const rssMan::parsedFeed found = read(feed.toUtf8());
    ASSERT_EQ(found.items.size(), 3);
    const rssMan::feedItem& ep3 = found.items[0];
    EXPECT_EQ(ep3.title, "Ep 3: Roses & Thorns");
    EXPECT_EQ(ep3.author, "Tom & Jerry's");
    EXPECT_EQ(ep3.date, "Mon, 1 Jun 2009");
    EXPECT_EQ(ep3.address, "http://h/ep3.mp3?source=rss&x=1");
    EXPECT_EQ(clsRssFile::fileNameFromUrl(ep3.address), "ep3.mp3");
    EXPECT_EQ(ep3.length, 10);
    const rssMan::feedItem& ep2 = found.items[1];
    EXPECT_EQ(ep2.title, QString::fromUtf8("Ep 2 \u2014 <live>"));
    EXPECT_EQ(ep2.address, "http://h/ep2.mp3");
    EXPECT_EQ(ep2.author, ""); // nothing carries over from the item before
    EXPECT_EQ(ep2.date, "");
    EXPECT_EQ(ep2.length, 0);
    const rssMan::feedItem& ep1 = found.items[2];
    EXPECT_EQ(ep1.title, "Ep 1 (pilot)");
    EXPECT_EQ(ep1.address, "http://h/ep1.ogg");
    for (const rssMan::feedItem& f : found.items)
        EXPECT_FALSE(f.bareLink) << f.address.toStdString();

    const struct {
        const char* raw;
        const char* text;
    } values[] = {
        {"Tom &amp; Jerry&#39;s", "Tom & Jerry's"},       {"&amp;amp; &unknown; & &#0; &#xD800;", "&amp; &unknown; & &#0; &#xD800;"},
        {"<![CDATA[a &amp; b]]> &gt; c", "a &amp; b > c"}, {"<![CDATA[open", "open"},
        {"  two\r\n   lines  ", "two lines"},              {"&#128512;&#x41;", "\xF0\x9F\x98\x80" "A"},
    };
    for (const auto& v : values)
        EXPECT_EQ(rssMan::xmlText(QString::fromUtf8(v.raw)), QString::fromUtf8(v.text)) << v.raw;
}

TEST_F(Parser, TheEnclosureWinsOverALinkAndNothingCarriesOver)
{
    const rssMan::parsedFeed found =
        read({"<item>", "<title>Show 1", "<author>Bob</author>", "<enclosure url=\"http://h/one.mp3\" length=\"5\">",
              "<link>http://h/page.html</link>", "</item>", "<item>", "<link>http://h/two.ogg</link>", "</item>"});
    ASSERT_EQ(found.items.size(), 2);
    const rssMan::feedItem& it = found.items[0];
    EXPECT_EQ(it.address, "http://h/one.mp3");
    EXPECT_EQ(it.title, "Show 1"); // no closing tag: the rest of the line
    EXPECT_EQ(it.author, "Bob");
    EXPECT_EQ(it.length, 5);
    const rssMan::feedItem& two = found.items[1];
    EXPECT_EQ(two.address, "http://h/two.ogg");
    EXPECT_EQ(two.title, "");
    EXPECT_EQ(two.author, "");
    EXPECT_EQ(two.length, 0);
}

TEST_F(Parser, TheChannelsOwnValuesAreNoEpisodes)
{
    // The channel's title, author, date and link (and its image's) come before the first item;
    // an episode without values of its own shows none of them.
    const rssMan::parsedFeed found = read(QByteArray("<rss><channel>\n<image><title>Logo</title><link>http://h/</link>"
                                                     "</image>\n<title>The Channel</title>\n<author>Chan Host</author>\n"
                                                     "<pubDate>Tue, 2 Jun 2009</pubDate>\n<link>http://h/teaser.mp3</link>\n"
                                                     "<item><enclosure url=\"http://h/ep1.mp3\" length=\"3\"/></item>\n"
                                                     "<item><title>Ep 2</title><link>http://h/ep2.ogg</link></item>\n"
                                                     "</channel></rss>"));
    ASSERT_EQ(found.items.size(), 2);
    const rssMan::feedItem& ep1 = found.items[0];
    EXPECT_EQ(ep1.address, "http://h/ep1.mp3");
    EXPECT_EQ(ep1.title, "");
    EXPECT_EQ(ep1.author, "");
    EXPECT_EQ(ep1.date, "");
    EXPECT_EQ(ep1.length, 3);
    const rssMan::feedItem& ep2 = found.items[1];
    EXPECT_EQ(ep2.address, "http://h/ep2.ogg");
    EXPECT_EQ(ep2.title, "Ep 2");
    EXPECT_EQ(ep2.author, "");
    EXPECT_EQ(ep2.date, "");
}

TEST_F(Parser, LineEndsLinksAndTheLastLine)
{
    // LF alone; the same address as enclosure and as href gives one item; an href to a file
    // of a known type gives a bare-link item; text after the last line break is read too.
    const QByteArray reply = "<item>\n<title>A</title>\n<enclosure url=\"http://h/a.mp3\" length=\"7\"/>\n</item>\n"
                             "<a href=\"HTTP://H/A.MP3\">again</a> <a href=\"http://h/b.wav\">b</a>\n"
                             "<a href=\"http://h/page.html\">page</a>\n<item>\n<title>C</title>\n"
                             "<enclosure url=\"http://h/c.mp3\"/>\n</item>";
    const rssMan::parsedFeed found = read(reply);
    ASSERT_EQ(found.items.size(), 3);
    EXPECT_EQ(found.items[0].title, "A");
    EXPECT_FALSE(found.items[0].bareLink);
    EXPECT_EQ(found.items[1].title, "C");
    const rssMan::feedItem& link = found.items[2];
    EXPECT_EQ(link.address, "http://h/b.wav");
    EXPECT_TRUE(link.bareLink);
    EXPECT_EQ(link.author, "");
    EXPECT_EQ(link.date, "");
    EXPECT_EQ(link.title, "");
    EXPECT_EQ(link.length, 0);
}

TEST_F(Parser, OddLinesDoNotStopTheParse)
{
    const rssMan::parsedFeed odd = read(QStringList{"<title>", "<enclosure url=", "<enclosure url=\"http://h/x.mp3",
                                                    "<pubDate>", "</item>", "no tag here", "<link>", "<author>",
                                                    "</ITEM>"});
    // The unterminated address runs to the end of its line; the empty values are empty. The
    // second "</item>" closes an item of no file.
    ASSERT_EQ(odd.items.size(), 1);
    EXPECT_EQ(odd.items[0].address, "http://h/x.mp3");
    EXPECT_EQ(odd.items[0].title, "");
    ASSERT_EQ(odd.passed.size(), 1);
    EXPECT_EQ(odd.passed[0].why, rssMan::passedItem::reason::noFile);
    const rssMan::parsedFeed length =
        read(QStringList{"<enclosure url=\"http://h/y.mp3\" length=\"12abc\"", "  </item>  "});
    ASSERT_EQ(length.items.size(), 1);
    EXPECT_EQ(length.items[0].length, 12);
}
