#include "podcastTest.h"
#include "core/MD5.h"
#include "platform/textfile.h"

class Items : public PodcastTest {};

TEST_F(Items, FileNameIsTheTextAfterTheLastSeparator)
{
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://h/casts/show12.mp3", "show12.mp3"},
        {"http://h/download.php?f=show12.mp3", "show12.mp3"},
        {"http://h/show12.mp3?id=7", "7"},
        {"C:\\casts\\a.mp3", "a.mp3"},
        {"plain.mp3", "plain.mp3"},
        {"http://h/a&b", "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clsRssFile::fileNameFromUrl(c.url), c.name) << c.url;
}

TEST_F(Items, DownloadNamesStayInsideTheFolder)
{
    EXPECT_EQ(clsRssFile::localFileName("show12.mp3"), "show12.mp3");
    for (const char* name : {"..", ".", "..\\x", " .. "}) {
        const QString safe = clsRssFile::localFileName(name);
        EXPECT_NE(safe, "..") << name;
        EXPECT_NE(safe, ".") << name;
        EXPECT_FALSE(safe.contains('\\') || safe.contains('/')) << name;
    }
    EXPECT_EQ(clsRssFile::localFileName("a:b*.mp3"), "a_b_.mp3");
    EXPECT_TRUE(clsRssFile::isWebAddress("HTTP://h/a.mp3"));
    EXPECT_TRUE(clsRssFile::isWebAddress("ftp://h/a.mp3"));
    EXPECT_FALSE(clsRssFile::isWebAddress("--output-document=/tmp/x.mp3"));
    EXPECT_FALSE(clsRssFile::isWebAddress("file:///etc/passwd"));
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
}

TEST_F(Items, AVeryLongKeyIsDigestedWithoutFailing)
{
    const QString key(40000, QChar('x'));
    EXPECT_TRUE(rssMan::isUnseen(key));
    rssMan::markSeen(key);
    EXPECT_FALSE(rssMan::isUnseen(key));
}

class Parser : public PodcastTest {};

TEST_F(Parser, AnEnclosureItemGivesOneItem)
{
    parse({"HTTP/1.1 200 OK", "Content-Type: text/xml", "", "<rss><channel>", "<title>Channel</title>", "<item>",
           "  <title>Show 12</title>",
           "  <enclosure url=\"http://h/show12.mp3\" length=\"1234\" type=\"audio/mpeg\"/>", "</item>"});
    ASSERT_EQ(rssMan::getFileCount(), 1);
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
    EXPECT_TRUE(rssMan::isDirty());
    EXPECT_EQ(status(), "Done");
    EXPECT_EQ(rssMan::feedStatusLight(), "green");
}

TEST_F(Parser, FieldsCarryOverWhenTheLinkIsAWebPage)
{
    parse({"<item>", "<title>Show 1", "<author>Bob</author>", "<enclosure url=\"http://h/one.mp3\" length=\"5\">",
           "<link>http://h/page.html</link>", "</item>", "<item>", "<link>http://h/two.ogg</link>", "</item>"});
    ASSERT_EQ(rssMan::getFileCount(), 1);
    clsRssFile* it = rssMan::fileAt(1);
    EXPECT_EQ(it->url(), "http://h/two.ogg");
    EXPECT_EQ(it->title(), "Show "); // no closing tag: the text less its last character
    EXPECT_EQ(it->author(), "Bob");
    EXPECT_EQ(it->fileSize(), 5);
}

TEST_F(Parser, LineEndsLinksAndTheLastLine)
{
    // LF alone; the same address as enclosure and as href gives one item; an href to a file
    // of a known type gives a bare-link item; text after the last line break is not read.
    const QString reply = "<item>\n<title>A</title>\n<enclosure url=\"http://h/a.mp3\" length=\"7\"/>\n</item>\n"
                          "<a href=\"HTTP://H/A.MP3\">again</a> <a href=\"http://h/b.wav\">b</a>\n"
                          "<a href=\"http://h/page.html\">page</a>\n<item>\n<title>C</title>\n"
                          "<enclosure url=\"http://h/c.mp3\"/>\n</item>";
    rssMan::parseFeedData(reply);
    ASSERT_EQ(rssMan::getFileCount(), 2);
    EXPECT_EQ(rssMan::fileAt(1)->title(), "A");
    clsRssFile* link = rssMan::fileAt(2);
    EXPECT_EQ(link->url(), "http://h/b.wav");
    EXPECT_EQ(link->author(), "Unknown");
    EXPECT_EQ(link->DateTime(), "Unknown");
    EXPECT_EQ(link->title(), "Unknown");
    EXPECT_EQ(link->fileSize(), 0);
    EXPECT_EQ(link->RssUrl(), "");
}

TEST_F(Parser, OddLinesDoNotStopTheParse)
{
    parse({"<title>", "<enclosure url=", "<enclosure url=\"http://h/x.mp3", "<pubDate>", "</item>", "no tag here",
           "<link>", "<author>", "</ITEM>"});
    // The unterminated address loses its last character and is no music file: nothing added.
    EXPECT_EQ(rssMan::getFileCount(), 0);
    parse({"<enclosure url=\"http://h/y.mp3\" length=\"12abc\"", "  </item>  "});
    ASSERT_EQ(rssMan::getFileCount(), 1);
    EXPECT_EQ(rssMan::fileAt(1)->fileSize(), 12);
}
