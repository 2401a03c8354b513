#include "podcastTest.h"
#include "platform/textfile.h"
#include "library/libraryMan.h"
#include "mainwindow/frmPlayer.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include "song/song.h"
#include "support/feedServer.h"
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <ctime>

// Feeds as today's hosts serve them, fetched and downloaded through real peers: servers of our
// own (http and https) and the real wget.
class HostedFeeds : public PodcastTest {
protected:
    void TearDown() override
    {
        playlistMan::reset();
        mp3man::clearSongs();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        PodcastTest::TearDown();
    }
    // A small file of its own for each download, so a mix-up shows.
    static QByteArray media(const char* name) { return QByteArray("ID3") + QByteArray(name).repeated(50); }
};

TEST_F(HostedFeeds, TodaysFeedsListEveryEpisodeAndSendToTheLists)
{
    const TestCertificates certs(tmp("tls"));
    ASSERT_TRUE(certs.ok());
    const QSslConfiguration tls = certs.serverConfiguration();
    FeedServer secure(&tls);
    FeedServer plain;
    FeedServer files;
    ASSERT_TRUE(secure.listening() && plain.listening() && files.listening());
    Winsock::setExtraAuthorities({certs.authority});
    const QString site = files.address("");

    // Feed 1: an http address redirected to https, chunked, on a connection kept open.
    const QByteArray first = QString(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>The Show</title>\n"
        "<item><title><![CDATA[Ep 3: Roses & Thorns]]></title><pubDate>Wed, 3 Jun 2009</pubDate>"
        "<enclosure url=\"" + site + "/My%20Show.mp3\" length=\"153\" type=\"audio/mpeg\"/></item>\n"
        "<item>\n <title>Tom &amp; Jerry&#39;s</title>\n <link>http://h/ep2.html</link>\n"
        " <enclosure url=\"" + site + "/get.php?file=show12.mp3\" type=\"audio/mpeg\"/>\n</item>\n"
        "</channel></rss>\n").toUtf8();
    secure.routes["/show.xml"] = FeedServer::chunked(first, 40);
    secure.closeAfterReply = false;
    plain.routes["/show.xml"] = FeedServer::redirect(301, secure.address("/show.xml"));
    // Feed 2: plain http with a length, kept open, an enclosure with a query string.
    plain.routes["/other.xml"] = FeedServer::withLength(
        "<rss><channel><item><title>Ep 1 &#x2014; Pilot</title><author>Ann</author>"
        "<enclosure url=\"http://h/ep1.mp3?source=rss\" length=\"99\" type=\"audio/mpeg\"/></item></channel></rss>");
    plain.closeAfterReply = false;
    files.routes["/My%20Show.mp3"] = FeedServer::withLength(media("my show"), "audio/mpeg");
    files.routes["/get.php?file=show12.mp3"] = FeedServer::withLength(media("show12"), "audio/mpeg");
    files.routes["/gone.mp3"] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";

    writeFile(tmp("casts.rfl"),
              textfile::encodeLines({"<feed>", " url:" + plain.address("/show.xml"), "</feed>", "<feed>",
                                     " url:" + plain.address("/other.xml"), "</feed>"}));
    QTimer guard; // a fetch that waits for the server to close would end only here
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { rssMan::cancelAllFeeds(); });
    guard.start(30000);
    rssMan::openFeedsList(win(tmp("casts.rfl")));
    guard.stop();
    EXPECT_FALSE(rssMan::feedAt(1)->cancel || rssMan::feedAt(2)->cancel);

    ASSERT_EQ(rssMan::getFileCount(), 3);
    const struct {
        const char* title;
        const char* author;
        const char* file;
        double size;
    } listed[] = {
        {"Ep 3: Roses & Thorns", "", "My%20Show.mp3", 153},
        {"Tom & Jerry's", "", "show12.mp3", 0},
        {"Ep 1 \u2014 Pilot", "Ann", "ep1.mp3", 99},
    };
    for (int i = 0; i < 3; ++i) {
        const clsRssFile* it = rssMan::fileAt(i + 1);
        EXPECT_EQ(it->title(), QString::fromUtf8(listed[i].title)) << i;
        EXPECT_EQ(it->author(), listed[i].author) << i;
        EXPECT_EQ(it->FileName(), listed[i].file) << i;
        EXPECT_EQ(it->fileSize(), listed[i].size) << i;
    }
    EXPECT_EQ(rssMan::fileAt(1)->RssUrl(), plain.address("/show.xml"));
    EXPECT_EQ(rssMan::fileAt(1)->DateTime(), "Wed, 3 Jun 2009");
    EXPECT_EQ(rssMan::fileAt(2)->DateTime(), ""); // nothing carried over

    // Sending: a fresh install has neither the download folder nor the temporary one.
    const QString downloads = tmp("fresh/My RSS Feeds");
    const QString temp = tmp("fresh/temp");
    frmSettings::get()->txtRssDownloadPath->setText(win(downloads));
    frmSettings::get()->txtRssTempPath->setText(win(temp));
    frmSettings::get()->chkShowBat->setChecked(false);

    // The first download comes in three parts 400 ms apart: a wait for wget that looked again
    // without sleeping would spend most of that second on the core. One that sleeps takes some
    // 45 to 75 ms of the thread's CPU, with the main window's fast timers stopped (they tick
    // whatever the wait does).
    frmMain::get()->tmrPositionPlayer->stop();
    frmMain::get()->tmrMouseScroll->stop();
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    QElapsedTimer clock;
    clock.start();
    files.writeGapMs = 400;
    rssMan::sendFilesToAnotherMode(3, 1); // the Playlist: into the download folder
    files.writeGapMs = 0;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    const double cpuMs = (cpu1.tv_sec - cpu0.tv_sec) * 1000.0 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
    const qint64 waited = clock.elapsed();
    EXPECT_LT(cpuMs, 400.0) // the thread's CPU time
        << cpuMs << " ms of CPU while the send took " << waited << " ms";
    ASSERT_EQ(readFile(downloads + "/My Show.mp3"), media("my show"));
    ASSERT_EQ(playlistMan::getSongCount(), 1);
    const songPtr onPlaylist = playlistMan::getSongReference(1);
    EXPECT_EQ(onPlaylist->title(), "Ep 3: Roses & Thorns");
    EXPECT_EQ(onPlaylist->longFilename(), "My Show.mp3");
    EXPECT_EQ(onPlaylist->fileSize(), media("my show").size());
    EXPECT_EQ(rssMan::fileAt(1)->downloadedTo(), win(downloads) + "\\");

    rssMan::sendFilesToAnotherMode(1, 2); // the MP3 Player list: into the temporary folder
    ASSERT_EQ(readFile(temp + "/show12.mp3"), media("show12"));
    ASSERT_EQ(mp3man::getSongCount(), 1);
    EXPECT_EQ(mp3man::getSongReference(1)->title(), "Tom & Jerry's");
    EXPECT_EQ(status(), "Tom & Jerry's added to mp3 player");
    EXPECT_EQ(QDir(temp).entryList(QDir::Files), QStringList({"show12.mp3"})); // no part file left

    // A download that fails leaves the earlier copy as it was and says so.
    rssMan::fileAt(1)->url(site + "/gone.mp3");
    rssMan::fileAt(1)->init(1); // the item now names gone.mp3
    writeFile(downloads + "/gone.mp3", "earlier");
    rssMan::sendFilesToAnotherMode(3, 1);
    EXPECT_EQ(status(), "gone.mp3 download failed.");
    EXPECT_EQ(readFile(downloads + "/gone.mp3"), "earlier");
    EXPECT_FALSE(QFile::exists(downloads + "/gone.mp3.part"));
    EXPECT_EQ(playlistMan::getSongCount(), 1);
}

TEST_F(HostedFeeds, EnclosuresOfOtherSchemesAreNeitherPlayedNorDownloaded)
{
    FeedServer files; // would serve any of them
    ASSERT_TRUE(files.listening());
    files.reply = FeedServer::withLength(media("x"), "audio/mpeg");
    const QString at = "127.0.0.1:" + QString::number(files.port());
    const QStringList addresses = {"ftp://" + at + "/a.mp3", "gopher://" + at + "/b.mp3", "file:///tmp/c.mp3"};
    QStringList lines;
    for (const QString& address : addresses)
        lines << itemLines("Item", address);
    parse(lines);
    ASSERT_EQ(rssMan::getFileCount(), 3);
    frmSettings::get()->txtRssDownloadPath->setText(win(tmp("down")));
    frmSettings::get()->chkShowBat->setChecked(false);
    for (int n = 1; n <= 3; ++n) {
        const QString address = addresses[n - 1];
        frmSettings::get()->opnSongPlayer[0]->setChecked(true); // the built-in player
        rssMan::playFile(n);
        EXPECT_FALSE(frmPlayer::exists()) << address.toStdString();
        EXPECT_EQ(status(), "Not a web address: " + address);
        frmSettings::get()->opnSongPlayer[1]->setChecked(true); // the system's player
        rssMan::playFile(n);
        EXPECT_FALSE(rssMan::beginDownload(n, false)) << address.toStdString(); // the downloader
        EXPECT_TRUE(rssMan::fileAt(n)->isNew());
        EXPECT_TRUE(debugLog().contains("Error in rssFile.play() : not a web address [" + address + "]"));
        EXPECT_TRUE(debugLog().contains("Error in rssFile.download() : not a web address [" + address + "]"));
    }
    EXPECT_TRUE(opened.isEmpty());
    // Checkmarked, none of them reaches the temporary playlist.
    frmSettings::get()->opnSongPlayer[0]->setChecked(true);
    rssMan::checkAll(true);
    rssMan::playCheckedFiles();
    EXPECT_EQ(readFile(home() + "/~tmpPlaylist.m3u"), "");
    EXPECT_TRUE(files.requests.isEmpty());
    EXPECT_FALSE(QDir(tmp("down")).exists() && !QDir(tmp("down")).isEmpty());
}

TEST_F(HostedFeeds, ControlCharactersOfItemTextsAreReadAsBlanksAndNeverReachTheListsFiles)
{
    FeedServer feeds;
    FeedServer files;
    ASSERT_TRUE(feeds.listening() && files.listening());
    // Control characters written as references and as they are (a C1 control in UTF-8), in the
    // title, the author and the date.
    feeds.reply = FeedServer::withLength(
        "<rss><channel><item><title>Ep&#1;1&#x7F;&#x85;&#x2028;Pilot\xC2\x85!</title>"
        "<author>Ann\xE2\x80\xA9" "B&#27;</author><pubDate>Mon,&#9;1 Jun&#x9F;2009</pubDate>"
        "<enclosure url=\"" + files.address("/ep.mp3").toUtf8() + "\" length=\"9\"/></item></channel></rss>\n");
    files.routes["/ep.mp3"] = FeedServer::withLength(media("ep"), "audio/mpeg");
    rssMan::addFeed(feeds.address("/cast.xml"));
    ASSERT_EQ(rssMan::getFileCount(), 1);
    const clsRssFile* it = rssMan::fileAt(1);
    EXPECT_EQ(it->title(), "Ep 1   Pilot !");
    EXPECT_EQ(it->author(), "Ann B");
    EXPECT_EQ(it->DateTime(), "Mon, 1 Jun 2009");

    // Sent to the Playlist and to the library, and both saved: their files hold only the blanks.
    frmSettings::get()->txtRssDownloadPath->setText(win(tmp("down")));
    frmSettings::get()->chkShowBat->setChecked(false);
    rssMan::sendFilesToAnotherMode(3, 1);
    ASSERT_EQ(playlistMan::getSongCount(), 1);
    expectSaveFile("Save Playlist", win(tmp("casts.m3u")));
    playlistMan::savePlaylist();
    rssMan::sendFilesToAnotherMode(0, 1);
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    expectSaveFile("Save Library As", win(tmp("casts.vql")));
    libraryMan::saveLibraryAs();
    for (const char* file : {"casts.m3u", "casts.vql"}) {
        SCOPED_TRACE(file);
        const QString text = QString::fromUtf8(readFile(tmp(file)));
        EXPECT_TRUE(text.contains("Ep 1   Pilot !")) << text.toStdString();
        EXPECT_TRUE(text.contains("Ann B")) << text.toStdString();
        EXPECT_FALSE(toolBox::hasControls(QString(text).remove("\r\n"))) << text.toStdString();
    }
}
