/*
 * Runs feeds through a local FeedServer and downloads their episodes, checking each stage.
 * rssMan::addFeed fetches and parses a served feed, and the checks read every listed item's title,
 * address, size, date and author through fileAt. beginDownload then saves items into a per-test
 * "down" folder, and the checks read the status line, the log and the files left there. Further
 * cases cover a volume unmounted after it was registered, a file name taken by another process
 * while a download runs, and fs::move refusing to replace a file.
 */
#include "podcastTest.h"
#include "support/looks.h"
#include "dripServer.h"
#include "platform/fs.h"
#include "playlist/playlistMan.h"
#include "support/feedServer.h"
#include "platform/drives.h"
#include "support/fullDisk.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cerrno>

// Feeds shaped as hosts publish them, fetched from a server of the test's own, and their
// episodes downloaded with the real wget.
class FeedShapes : public PodcastTest {
protected:
    // Base setup runs first; everything after it overrides settings for every test of this suite.
    void SetUp() override
    {
        PodcastTest::SetUp();
        toolBox::saveFileType(4, "mp4"); // a video enclosure is of a known type
        // The type list is read again so the type saved on the line above is in use for the
        // fetches that follow.
        toolBox::reloadFileTypes();
        // Downloads go to the test's own temporary folder, in the form win() gives, so
        // filesInDown() sees only what this test saved.
        frmSettings::get()->txtRssDownloadPath->setText(win(down()));
        frmSettings::get()->chkShowBat->setChecked(false);
    }
    void TearDown() override
    {
        // Resetting the playlist before the base teardown keeps what playFile or a download added
        // from reaching the next test.
        playlistMan::reset();
        PodcastTest::TearDown();
    }
    QString down() { return tmp("down"); }
    // Files only, sorted by name, so whole-list comparisons are stable: "ep (2).mp3" sorts before
    // "ep.mp3" because a space comes before '.'.
    QStringList filesInDown() { return QDir(down()).entryList(QDir::Files, QDir::Name); }
    // Each body depends on its name, so bodies from different sources can be told apart; "one"
    // gives 180 bytes handed to episodeOf.
    static QByteArray media(const char* name) { return episodeOf(QByteArray(name).repeated(60)); }
};

// Each feed is served at /shows/feed.xml (or at /moved/feed.xml, redirected there from /old.xml)
// and read through the fetch; "@" in an address stands for the server ("http://127.0.0.1:port").
TEST_F(FeedShapes, EveryEpisodeIsOfferedWithItsOwnFields)
{
    // One item as fileAt must show it. An "@" in url is replaced by the server's base address, and
    // an empty date or author means none is expected.
    struct expected {
        const char* title;
        const char* url;
        double size;
        const char* date;
        const char* author;
    };
    // When redirected is set, the feed is served at /moved/feed.xml and fetched through /old.xml.
    const struct {
        const char* shape;
        bool redirected;
        const char* feed;
        // Items in the order fileAt(1..n) returns them. The first case expects seven: six from its
        // items, plus one titled "Unknown" from the bare.wav link after the feed, while the
        // repeated media/x.mp3 link adds nothing.
        std::vector<expected> items;
    } cases[] = {
        {"relative enclosures and links", false,
         "<rss><channel><item><title>A</title><enclosure url=\"example.mp3\" length=\"1\" type=\"audio/mpeg\"/></item>\n"
         "<item><title>B</title><enclosure url=\"media/x.mp3\" length=\"2\"/></item>\n"
         "<item><title>C</title><enclosure url=\"/root/x.mp3\" length=\"3\"/></item>\n"
         "<item><title>D</title><enclosure url=\"../up.mp3?id=4\" length=\"4\"/></item>\n"
         "<item><title>E</title><link>pages/e.ogg</link></item>\n"
         "<item><title>F</title><enclosure url=\"//127.0.0.1:9/cdn/f.mp3\" length=\"6\"/></item>\n"
         "</channel></rss>\n<a href=\"media/x.mp3\">again</a> <a href=\"bare.wav\">bare</a>\n",
         {{"A", "@/shows/example.mp3", 1, "", ""},
          {"B", "@/shows/media/x.mp3", 2, "", ""},
          {"C", "@/root/x.mp3", 3, "", ""},
          {"D", "@/up.mp3?id=4", 4, "", ""},
          {"E", "@/shows/pages/e.ogg", 0, "", ""},
          {"F", "http://127.0.0.1:9/cdn/f.mp3", 6, "", ""},
          {"Unknown", "@/shows/bare.wav", 0, "Unknown", "Unknown"}}},
        {"relative to the address redirected to", true,
         "<rss><channel><item><title>A</title><enclosure url=\"ep.mp3\" length=\"5\"/></item></channel></rss>\n",
         {{"A", "@/moved/ep.mp3", 5, "", ""}}},
        {"quoted values across line breaks", false,
         "<rss><channel><item><title>A</title><enclosure\n   url=\"\n   http://h/a.mp3\"\n   length=\"12\"\n"
         "   type=\"audio/mpeg\"/></item>\n"
         "<item><title>B</title><enclosure url='http://h/b.mp3\n' length='\n34\n'/></item>\n"
         "<item><title>C</title><enclosure length=\"7\" url=\"http://h/c.mp3\"\n/></item></channel></rss>\n",
         {{"A", "http://h/a.mp3", 12, "", ""}, {"B", "http://h/b.mp3", 34, "", ""}, {"C", "http://h/c.mp3", 7, "", ""}}},
        {"media:content only, alone and in a group", false,
         "<rss xmlns:media=\"http://search.yahoo.com/mrss/\"><channel>\n"
         "<item><title>A</title><media:content url=\"http://h/a.mp3\" fileSize=\"345\" type=\"audio/mpeg\"/></item>\n"
         "<item><title>B</title><media:group>\n<media:content url=\"http://h/b.jpg\" type=\"image/jpeg\"/>\n"
         "<media:content url=\"http://h/b.mp4\" fileSize=\"900\" type=\"video/mp4\"/>\n"
         "<media:content url=\"http://h/b.ogg\" fileSize=\"88\" type=\"audio/ogg\"/>\n</media:group></item>\n"
         "<item><title>C</title><enclosure url=\"http://h/c.mp3\" length=\"1\"/>"
         "<media:content url=\"http://h/c.ogg\" fileSize=\"2\"/></item>\n"
         "<item><title>D</title><media:content url=\"rel/d.mp3\" fileSize=\"3\" medium=\"audio\"/></item>\n"
         "</channel></rss>\n",
         {{"A", "http://h/a.mp3", 345, "", ""},
          {"B", "http://h/b.ogg", 88, "", ""},
          {"C", "http://h/c.mp3", 1, "", ""},
          {"D", "@/shows/rel/d.mp3", 3, "", ""}}},
        {"audio over video", false,
         "<rss><channel>\n<item><title>A</title>"
         "<enclosure url=\"http://h/a.mp4\" length=\"100\" type=\"video/mp4\"/>"
         "<enclosure url=\"http://h/a.mp3\" length=\"9\" type=\"audio/mpeg\"/></item>\n"
         "<item><title>B</title><enclosure url=\"http://h/b.mp3\" length=\"1\" type=\"audio/mpeg\"/>"
         "<enclosure url=\"http://h/b.mp4\" length=\"2\" type=\"video/mp4\"/></item>\n"
         "<item><title>C</title><enclosure url=\"http://h/c.mp4\" length=\"3\" type=\"video/mp4\"/></item>\n"
         "<item><title>D</title><enclosure url=\"http://h/d.mp4\" length=\"4\"/>"
         "<enclosure url=\"http://h/d.mp3\" length=\"5\" type=\"audio/mpeg\"/></item>\n</channel></rss>\n",
         {{"A", "http://h/a.mp3", 9, "", ""},
          {"B", "http://h/b.mp3", 1, "", ""},
          {"C", "http://h/c.mp4", 3, "", ""},
          {"D", "http://h/d.mp4", 4, "", ""}}},
        {"Atom entries", false,
         "<?xml version=\"1.0\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Chan</title>\n"
         "<updated>2009-06-09T00:00:00Z</updated><author><name>Chan Host</name></author>\n"
         "<link rel=\"self\" href=\"http://h/feed.xml\"/>\n"
         "<entry><title>E1</title><published>2009-06-01T10:00:00Z</published>"
         "<updated>2009-06-02T10:00:00Z</updated>\n<author>\n  <name>Ann &amp; Bo</name>\n  <email>a@h</email>\n</author>"
         "<link rel=\"alternate\" type=\"text/html\" href=\"http://h/e1.html\"/>\n"
         "<link rel=\"enclosure\" type=\"audio/mpeg\" length=\"77\" href=\"e1.mp3\"/></entry>\n"
         "<entry><title type=\"html\">E2 &amp;amp; more</title><updated>2009-06-03T10:00:00Z</updated>"
         "<link href=\"http://h/e2.ogg\"></link></entry>\n"
         "<entry><title>E3</title><link rel=\"enclosure\" href=\"http://h/e3.mp4\" length=\"1\" type=\"video/mp4\"/>"
         "<link rel=\"enclosure\" href=\"http://h/e3.mp3\" length=\"2\" type=\"audio/mpeg\"/></entry>\n</feed>\n",
         {{"E1", "@/shows/e1.mp3", 77, "2009-06-01T10:00:00Z", "Ann & Bo"},
          {"E2 &amp; more", "http://h/e2.ogg", 0, "2009-06-03T10:00:00Z", ""},
          {"E3", "http://h/e3.mp3", 2, "", ""}}},
        {"closing tags mistyped or left open", false,
         "<rss><channel><title>Show</titel>\n"
         "<item><title>Ep 5</titel><enclosure url=\"http://h/5.mp3\" length=\"5\"/></item>\n"
         "<item><title>Ep 6</title><pubDate>Tue, 2 Jun 2009<enclosure url=\"http://h/6.mp3\" length=\"6\"/></item>\n"
         "<item><title>Ep 7</title><enclosure url=\"http://h/7.mp3\" length=\"7\"/></item>\n</channel></rss>\n",
         {{"Ep 5", "http://h/5.mp3", 5, "", ""},
          {"Ep 6", "http://h/6.mp3", 6, "Tue, 2 Jun 2009", ""},
          {"Ep 7", "http://h/7.mp3", 7, "", ""}}},
    };
    FeedServer server;
    ASSERT_TRUE(server.listening());
    const QString at = server.address("");
    // The redirect target is relative, so a relative enclosure in the redirected case resolves
    // under /moved/, giving "@/moved/ep.mp3".
    server.routes["/old.xml"] = FeedServer::redirect(301, "/moved/feed.xml");
    for (const auto& c : cases)
        for (const char* lineEnd : {"\n", "\r\n"}) {
            SCOPED_TRACE(std::string(c.shape) + (QByteArray(lineEnd) == "\n" ? " (LF)" : " (CR LF)"));
            // Cleared on each run so fileAt(1) is the first item of this feed alone.
            rssMan::reset();
            server.routes[c.redirected ? "/moved/feed.xml" : "/shows/feed.xml"] =
                FeedServer::withLength(QByteArray(c.feed).replace("\n", lineEnd));
            rssMan::addFeed(server.address(c.redirected ? "/old.xml" : "/shows/feed.xml"));
            EXPECT_EQ(rssMan::getFileCount(), int(c.items.size()));
            // After a count mismatch the item checks are skipped, since fileAt(i + 1) could point
            // past the list.
            if (rssMan::getFileCount() != int(c.items.size()))
                continue;
            for (int i = 0; i < int(c.items.size()); ++i) {
                const expected& e = c.items[size_t(i)];
                // fileAt counts from 1.
                const clsRssFile* it = rssMan::fileAt(i + 1);
                SCOPED_TRACE(e.title);
                EXPECT_EQ(it->title(), e.title);
                // E.g. "@/shows/example.mp3" becomes at + "/shows/example.mp3".
                EXPECT_EQ(it->url(), QString(e.url).replace("@", at));
                EXPECT_EQ(it->fileSize(), e.size);
                EXPECT_EQ(it->DateTime(), e.date);
                EXPECT_EQ(it->author(), e.author);
            }
        }
}

// A relative enclosure is downloaded and played from where the feed really is (behind a
// redirect), and a failed download says why.
TEST_F(FeedShapes, ARelativeEnclosureDownloadsAndAFailedDownloadSaysWhy)
{
    FeedServer server;
    ASSERT_TRUE(server.listening());
    // This redirect gives an absolute address, so item 1's "media/ep1.mp3" resolves under /new/.
    server.routes["/old.xml"] = FeedServer::redirect(302, server.address("/new/feed.xml"));
    server.routes["/new/feed.xml"] = FeedServer::withLength(
        "<rss><channel>"
        "<item><title>Here</title><enclosure url=\"media/ep1.mp3\" length=\"183\" type=\"audio/mpeg\"/></item>"
        "<item><title>Gone</title><enclosure url=\"gone.mp3\" type=\"audio/mpeg\"/></item>"
        "<item><title>Closed</title><enclosure url=\"http://127.0.0.1:1/closed.mp3\" type=\"audio/mpeg\"/></item>"
        "<item><title>Other</title><enclosure url=\"ftp://h/other.mp3\" type=\"audio/mpeg\"/></item>"
        "<item><title>Big</title><enclosure url=\"big.mp3\" type=\"audio/mpeg\"/></item>"
        "</channel></rss>");
    server.routes["/new/media/ep1.mp3"] = FeedServer::withLength(media("one"), "audio/mpeg");
    // Four failure kinds follow: a 404 with an empty body here, a refused port 1 for "Closed", an
    // ftp address for "Other", and a body larger than the limit set for item 5.
    server.routes["/new/gone.mp3"] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    // 3,000,000 bytes, three times the 1,000,000-byte file size limit that item 5 downloads under.
    server.routes["/new/big.mp3"] = FeedServer::withLength(QByteArray(3000000, 'b'), "audio/mpeg");
    rssMan::addFeed(server.address("/old.xml"));
    ASSERT_EQ(rssMan::getFileCount(), 5);
    EXPECT_EQ(rssMan::fileAt(1)->url(), server.address("/new/media/ep1.mp3"));

    EXPECT_TRUE(rssMan::beginDownload(1, false));
    EXPECT_EQ(status(), "ep1.mp3 downloaded.");
    EXPECT_EQ(readFile(down() + "/ep1.mp3"), media("one"));
    // The size announced in the feed (183) is replaced by the size actually received.
    EXPECT_EQ(rssMan::fileAt(1)->fileSize(), media("one").size());
    frmSettings::get()->opnSongPlayer[1]->setChecked(true); // the system's player is handed the address
    rssMan::playFile(1);
    // Only the item's web address is handed to the player, not the path of the downloaded file.
    EXPECT_EQ(opened, QStringList({server.address("/new/media/ep1.mp3")}));

    const struct {
        int item;
        QString said;
    } failures[] = {
        {2, "gone.mp3 download failed: the server answered 404 Not Found."},
        {3, "closed.mp3 download failed: the server cannot be reached (Connection refused)."},
        {4, "other.mp3 download failed: not a web address."},
        {5, "big.mp3 download failed: the folder " + win(down()) + " cannot be written (File too large)."},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.said.toStdString());
        const qsizetype logged = debugLog().size();
        {
            // The limit is scoped to this block: only item 5 runs under 1,000,000 bytes, and the
            // limit is lifted again before the status and log are read.
            FileSizeLimit limit(f.item == 5 ? 1000000 : RLIM_INFINITY);
            ASSERT_TRUE(limit.ok());
            EXPECT_FALSE(rssMan::beginDownload(f.item, false));
        }
        EXPECT_EQ(status(), f.said);
        // The reason is the text after the first ": " with its final "." chopped off, e.g. "the
        // server answered 404 Not Found".
        const QString why = f.said.section(": ", 1).chopped(1);
        EXPECT_TRUE(debugLog().mid(logged).contains(why)) << debugLog().mid(logged).toStdString();
        // A failed download leaves its item marked new.
        EXPECT_TRUE(rssMan::fileAt(f.item)->isNew());
    }
    // No failed download leaves a file behind, not even a partial big.mp3.
    EXPECT_EQ(filesInDown(), QStringList({"ep1.mp3"}));
}

// The download folder is the root of a volume unmounted since the program started: its empty
// mount point is on the computer's own disk, and the episode is not downloaded there.
TEST_F(FeedShapes, ADownloadToAVolumeUnmountedMeanwhileFailsAndWritesNothingUnderItsMountPoint)
{
    // The test is skipped, with the disk's own reason, where no volume can be mounted.
    auto disk = std::make_unique<SmallDisk>(tmp("volume"), 256);
    if (!disk->mounted())
        GTEST_SKIP() << disk->why().toStdString();
    // Adds an entry for F that names the volume's folder, after whatever drives the variable
    // already held; drives::reload then reads it again.
    qputenv("VELLOQUIN_DRIVES", qgetenv("VELLOQUIN_DRIVES") + ";F=" + QFile::encodeName(tmp("volume")) + ":USB:BACKUP");
    drives::reload();
    frmSettings::get()->txtRssDownloadPath->setText("F:\\");
    FeedServer server;
    ASSERT_TRUE(server.listening());
    server.routes["/feed.xml"] = FeedServer::withLength(
        "<rss><channel><item><title>One</title><enclosure url=\"ep1.mp3\" type=\"audio/mpeg\"/></item></channel></rss>");
    server.routes["/ep1.mp3"] = FeedServer::withLength(media("one"), "audio/mpeg");
    rssMan::addFeed(server.address("/feed.xml"));
    ASSERT_EQ(rssMan::getFileCount(), 1);
    // Destroying the disk unmounts it after the feed was fetched, so the item exists and only its
    // download meets the empty mount point.
    disk.reset();
    EXPECT_FALSE(rssMan::beginDownload(1, false));
    EXPECT_EQ(status(), "ep1.mp3 download failed: the folder F:\\ is on a volume that is no longer mounted.");
    EXPECT_TRUE(rssMan::fileAt(1)->isNew());
    // The mount point must stay empty, hidden and system entries included; on failure its contents
    // are listed.
    EXPECT_TRUE(QDir(tmp("volume")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        << QDir(tmp("volume")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(",").toStdString();
}

// Another program (here a second downloader of its own) finishes a file of the episode's name
// in the same folder while the episode comes: neither replaces the other, and the item names
// the file it got. A download of the same item again refreshes its own file.
TEST_F(FeedShapes, AFinishedDownloadNeverReplacesAFileThatTookItsNameMeanwhile)
{
    const QByteArray ours = media("ours").repeated(2000);
    // The slow server holds our reply back so it is still arriving when the other download starts.
    DripServer slow("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " + QByteArray::number(ours.size()) +
                        "\r\n\r\n" + ours,
                    ours.size() / 4, 300);
    FeedServer other;
    ASSERT_TRUE(other.listening());
    other.reply = FeedServer::withLength(media("theirs"), "audio/mpeg");
    parse(itemLines("Ours", slow.address("/a/ep.mp3")));
    ASSERT_EQ(rssMan::getFileCount(), 1);
    // Made beforehand because the other download's -O path lies inside it.
    QDir().mkpath(down());

    // Once ours has begun, the other download runs to its end into "ep.mp3".
    QProcess wget;
    bool launched = false;
    QTimer starter;
    // Fires every 10 ms while beginDownload turns the event loop. It waits until partSize shows
    // ours has bytes on disk, and the state check keeps wget from being started twice.
    QObject::connect(&starter, &QTimer::timeout, [&] {
        if (partSize(down()) <= 0 || wget.state() != QProcess::NotRunning)
            return;
        starter.stop();
        launched = true;
        wget.start("wget", {"-q", "-O", down() + "/ep.mp3", other.address("/b/ep.mp3")});
    });
    starter.start(10);
    // Returns only after ours ends, so the timer is stopped once the race is over.
    EXPECT_TRUE(rssMan::beginDownload(1, false));
    starter.stop();
    ASSERT_TRUE(launched) << "the other download never started";
    // The other server answers in this thread; the looks bound only a download that never ends.
    lookUntil([&] { return wget.state() == QProcess::NotRunning; }, 400);
    EXPECT_EQ(wget.exitCode(), 0);
    EXPECT_EQ(readFile(down() + "/ep.mp3"), media("theirs"));
    // Ours went to the next free name; the other program's "ep.mp3" was not replaced.
    EXPECT_EQ(readFile(down() + "/ep (2).mp3"), ours);
    EXPECT_EQ(rssMan::fileAt(1)->downloadFile(), win(down()) + "\\ep (2).mp3");
    EXPECT_EQ(status(), "ep.mp3 downloaded as ep (2).mp3.");
    // The window, which named the free name of the start, ends naming the file as it was saved.
    EXPECT_EQ(frmRSSFileDownload::get()->lblFile->text(), "Ours (ep (2).mp3)");

    // Again: the item's own file is refreshed; the other stays.
    EXPECT_TRUE(rssMan::beginDownload(1, false));
    EXPECT_EQ(filesInDown(), QStringList({"ep (2).mp3", "ep.mp3"}));
    EXPECT_EQ(readFile(down() + "/ep.mp3"), media("theirs"));
    EXPECT_EQ(readFile(down() + "/ep (2).mp3"), ours);
}

// The move that refuses to replace: a taken name fails with EEXIST and leaves both files.
TEST_F(FeedShapes, AMoveWithoutOverwriteNeverReplaces)
{
    writeFile(tmp("a.mp3"), "a");
    writeFile(tmp("b.mp3"), "b");
    errno = 0;
    EXPECT_FALSE(fs::move(win(tmp("a.mp3")), win(tmp("b.mp3")), false));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readFile(tmp("a.mp3")), "a");
    EXPECT_EQ(readFile(tmp("b.mp3")), "b");
    // Moving to a name that is free succeeds and removes the source.
    EXPECT_TRUE(fs::move(win(tmp("a.mp3")), win(tmp("c.mp3")), false));
    EXPECT_EQ(readFile(tmp("c.mp3")), "a");
    EXPECT_FALSE(QFile::exists(tmp("a.mp3")));
}
