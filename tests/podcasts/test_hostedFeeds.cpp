#include "podcastTest.h"
#include "app/mainModule.h"
#include "core/frmConfirm.h"
#include "core/mainModule.h"
#include "dripServer.h"
#include "library/libraryMan.h"
#include "mainwindow/frmPlayer.h"
#include "platform/events.h"
#include "platform/textfile.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include "song/song.h"
#include "support/feedServer.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>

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
    static QByteArray media(const char* name) { return episodeOf(QByteArray(name).repeated(50)); }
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
    // without sleeping would turn the loop thousands of times in that second; one that sleeps
    // wakes some ten times a second, with the main window's fast timers stopped (they tick
    // whatever the wait does).
    frmMain::get()->tmrPositionPlayer->stop();
    frmMain::get()->tmrMouseScroll->stop();
    const quint64 turns0 = loopTurns();
    files.writeGapMs = 400;
    rssMan::sendFilesToAnotherMode(3, 1); // the Playlist: into the download folder
    files.writeGapMs = 0;
    const quint64 turns = loopTurns() - turns0;
    EXPECT_LT(turns, 200u) << "turns of the loop while the send waited for wget";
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
    EXPECT_EQ(status(), "gone.mp3 download failed: the server answered 404 Not Found.");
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
    // title, the author and the date. (The C1 codes that Windows-1252 gives a character read as
    // that character, as feed readers read them; these five it gives none.)
    feeds.reply = FeedServer::withLength(
        "<rss><channel><item><title>Ep&#1;1&#x7F;&#x81;&#x2028;Pilot\xC2\x8D!</title>"
        "<author>Ann\xE2\x80\xA9" "B&#27;</author><pubDate>Mon,&#9;1 Jun&#x9D;2009</pubDate>"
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

TEST_F(HostedFeeds, EpisodesWhoseAddressesEndInTheSameNameGetAFileEach)
{
    FeedServer files;
    ASSERT_TRUE(files.listening());
    const QStringList paths = {"/download.mp3?id=1001", "/download.mp3?id=1002", "/download.mp3?id=1003",
                               "/showA/episode.mp3", "/showB/episode.mp3"};
    QStringList lines;
    for (int i = 0; i < paths.size(); ++i) {
        files.routes[paths[i].toUtf8()] = FeedServer::withLength(media(qPrintable("ep" + QString::number(i + 1))), "audio/mpeg");
        lines << itemLines("Ep " + QString::number(i + 1), files.address(paths[i]));
    }
    parse(lines);
    ASSERT_EQ(rssMan::getFileCount(), 5);
    const QString down = tmp("down");
    frmSettings::get()->txtRssDownloadPath->setText(win(down));
    frmSettings::get()->chkShowBat->setChecked(false);
    writeFile(down + "/episode.mp3", "the user's own"); // a file no download made

    // Three episodes of one feed to the Playlist, two shows' episodes to the Library.
    for (int n = 1; n <= 3; ++n)
        rssMan::checkFile(n, "t");
    rssMan::sendFilesToAnotherMode(3, 1);
    rssMan::checkAll(false);
    rssMan::sendFilesToAnotherMode(0, 4);
    rssMan::sendFilesToAnotherMode(0, 5);

    const QStringList names = {"download.mp3", "download (2).mp3", "download (3).mp3", "episode (2).mp3",
                               "episode (3).mp3"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(readFile(down + "/" + names[i]), media(qPrintable("ep" + QString::number(i + 1))));
        EXPECT_EQ(rssMan::fileAt(i + 1)->downloadFile(), win(down) + "\\" + names[i]);
    }
    EXPECT_EQ(readFile(down + "/episode.mp3"), "the user's own");
    ASSERT_EQ(playlistMan::getSongCount(), 3);
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(playlistMan::getSongReference(i + 1)->longFilename(), names[i]) << i;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(libraryMan::songAt(i + 1)->longFilename(), names[i + 3]) << i;

    // The same item again refreshes its own file.
    files.routes["/showA/episode.mp3"] = FeedServer::withLength(media("ep4 again"), "audio/mpeg");
    EXPECT_TRUE(rssMan::beginDownload(4, false));
    EXPECT_EQ(readFile(down + "/episode (2).mp3"), media("ep4 again"));
    EXPECT_EQ(QDir(down).entryList(QDir::Files).size(), 6); // the five episodes and the user's file
}

TEST_F(HostedFeeds, ACutDownloadAWebPageOrAStoppedOneFailsAndLeavesNothing)
{
    FeedServer files;
    ASSERT_TRUE(files.listening());
    // Announces 1,000,000 bytes and closes after 500,000 (every time it is asked).
    files.routes["/half.mp3"] = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 1000000\r\n\r\n" +
                                QByteArray(500000, 'h');
    // A login page served with status 200 in place of the episode, as a web page and as bytes.
    files.routes["/login.mp3"] = FeedServer::withLength(
        "<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body>Please sign in.</body></html>\n",
        "text/html; charset=utf-8");
    files.routes["/login2.mp3"] = FeedServer::withLength(
        "\r\n<html>\r\n<head><title>Log in</title></head>\r\n<body><form action=/login>Log in</form></body>\r\n</html>\r\n",
        "application/octet-stream");
    // A long episode, stopped in the window while it comes.
    const QByteArray slowBody(1000000, 's');
    DripServer slow("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 1000000\r\n\r\n" + slowBody, 20000,
                    100);
    const struct {
        const char* name;
        QString address;
        QString cause;
    } cases[] = {
        {"half.mp3", files.address("/half.mp3"), "the downloader failed"},
        {"login.mp3", files.address("/login.mp3"), "the server sent a web page (text/html), not an episode"},
        {"login2.mp3", files.address("/login2.mp3"),
         "the server sent a web page (application/octet-stream), not an episode"},
        {"long.mp3", slow.address("/long.mp3"), "stopped by the user"},
    };
    QStringList lines;
    for (const auto& c : cases)
        lines << itemLines(c.name, c.address);
    parse(lines);
    ASSERT_EQ(rssMan::getFileCount(), int(std::size(cases)));
    const QString down = tmp("down");
    frmSettings::get()->txtRssDownloadPath->setText(win(down));
    frmSettings::get()->chkShowBat->setChecked(false);

    // The user presses Stop once the window shows how far the long one is.
    QString progressAtStop;
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (!frmRSSFileDownload::exists() || !frmRSSFileDownload::get()->isVisible() ||
            !frmRSSFileDownload::get()->lblFile->text().contains("long.mp3") ||
            !frmRSSFileDownload::get()->lblProgress->text().contains(" of "))
            return;
        stopper.stop();
        progressAtStop = frmRSSFileDownload::get()->lblProgress->text();
        click(frmRSSFileDownload::get()->lbcStop);
    });
    stopper.start(20);

    for (int n = 1; n <= int(std::size(cases)); ++n) {
        const auto& c = cases[n - 1];
        SCOPED_TRACE(c.name);
        const qsizetype logged = debugLog().size();
        rssMan::sendFilesToAnotherMode(3, n);
        EXPECT_TRUE(status().startsWith(QString(c.name) + " download failed: " + c.cause)) << status().toStdString();
        EXPECT_TRUE(rssMan::fileAt(n)->isNew());
        EXPECT_EQ(rssMan::fileAt(n)->downloadedTo(), "(Not downloaded)");
        EXPECT_EQ(playlistMan::getSongCount(), 0);
        EXPECT_EQ(QDir(down).entryList(QDir::Files), QStringList()); // no episode, part file or log
        EXPECT_TRUE(debugLog().mid(logged).contains("Error in rssFile.download() : [" + c.address + "] " + c.cause))
            << debugLog().mid(logged).toStdString();
        EXPECT_FALSE(frmRSSFileDownload::get()->isVisible());
    }
    // The window showed the bytes and the share of the announced length; Stop ended the downloader.
    EXPECT_TRUE(QRegularExpression("^\\d+ KB of 977 KB \\(\\d+%\\)$").match(progressAtStop).hasMatch())
        << progressAtStop.toStdString();
    EXPECT_TRUE(slow.clientGone());
    EXPECT_EQ(QDir(home()).entryList({"thread*.bat", "~*.lck"}, QDir::Files), QStringList());
}

TEST_F(HostedFeeds, BehindARedirectPageTheWindowShowsTheEpisodesTotalAndAudioIsKeptWhateverItsType)
{
    FeedServer files;
    ASSERT_TRUE(files.listening());
    files.writeGapMs = 600; // each reply in three parts: the window shows the episode coming
    // A tracking hop with a page of its own in front of the episode on the CDN.
    const QByteArray episode = episodeOf(QByteArray(4000000 - 10, 'e'));
    files.routes["/track/ep.mp3"] = "HTTP/1.1 302 Found\r\nLocation: " + files.address("/cdn/ep.mp3").toUtf8() +
                                    "\r\nContent-Type: text/html\r\nContent-Length: 600\r\n\r\n" +
                                    "<html><body>Moved</body></html>" + QByteArray(569, ' ');
    files.routes["/cdn/ep.mp3"] = FeedServer::withLength(episode, "audio/mpeg");
    // Audio whose first byte is "<", served as a web page.
    const QByteArray lessThan = QByteArray("<\x01\x9a\xff\0\x10", 6) + QByteArray(5000, 'a');
    files.routes["/lt.mp3"] = FeedServer::withLength(lessThan, "text/html");
    parse(itemLines("Ep", files.address("/track/ep.mp3")) + itemLines("Lt", files.address("/lt.mp3")));
    ASSERT_EQ(rssMan::getFileCount(), 2);
    const QString down = tmp("down");
    frmSettings::get()->txtRssDownloadPath->setText(win(down));
    frmSettings::get()->chkShowBat->setChecked(false);

    // What the window says, each time it changes.
    QStringList shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!frmRSSFileDownload::exists() || !frmRSSFileDownload::get()->isVisible())
            return;
        const QString text = frmRSSFileDownload::get()->lblProgress->text();
        if (shown.isEmpty() || shown.last() != text)
            shown << text;
    });
    watch.start(20);
    EXPECT_TRUE(rssMan::beginDownload(1, false));
    EXPECT_EQ(status(), "ep.mp3 downloaded.");
    EXPECT_EQ(readFile(down + "/ep.mp3"), episode);
    const QStringList totals = shown.filter(" of ");
    ASSERT_FALSE(totals.isEmpty()) << shown.join(" | ").toStdString();
    for (const QString& text : totals)
        EXPECT_TRUE(QRegularExpression("^[\\d.]+ [KM]B of 3\\.8 MB \\(\\d+%\\)$").match(text).hasMatch())
            << shown.join(" | ").toStdString();

    EXPECT_TRUE(rssMan::beginDownload(2, false));
    EXPECT_EQ(status(), "lt.mp3 downloaded.");
    EXPECT_EQ(readFile(down + "/lt.mp3"), lessThan);
    EXPECT_EQ(QDir(down).entryList(QDir::Files), QStringList({"ep.mp3", "lt.mp3"}));
}

TEST_F(HostedFeeds, ANameAsLongAsAFolderHoldsDownloadsAndAFolderThatCannotBeWrittenIsNamed)
{
    FeedServer files;
    ASSERT_TRUE(files.listening());
    const QString longName = QString(246, u'n') + ".mp3"; // 250 characters: the folder holds it
    files.routes[("/" + longName).toUtf8()] = FeedServer::withLength(media("long"), "audio/mpeg");
    files.routes["/ro.mp3"] = FeedServer::withLength(media("ro"), "audio/mpeg");
    parse(itemLines("Long", files.address("/" + longName)) + itemLines("Ro", files.address("/ro.mp3")));
    ASSERT_EQ(rssMan::getFileCount(), 2);
    const QString down = tmp("down");
    frmSettings::get()->txtRssDownloadPath->setText(win(down));
    frmSettings::get()->chkShowBat->setChecked(false);
    EXPECT_TRUE(rssMan::beginDownload(1, false));
    EXPECT_EQ(readFile(down + "/" + longName), media("long"));
    EXPECT_EQ(QDir(down).entryList(QDir::Files), QStringList{longName});

    // A folder the program may not write into (made immutable when the tests run as root).
    const QString ro = tmp("ro");
    QDir().mkpath(ro);
    QFile::setPermissions(ro, QFile::ReadOwner | QFile::ExeOwner);
    const bool root = QFile(ro + "/probe").open(QIODevice::WriteOnly);
    if (root) {
        QFile::remove(ro + "/probe");
        if (QProcess::execute("chattr", {"+i", ro}) != 0) {
            QFile::setPermissions(ro, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            GTEST_SKIP() << "cannot make a read-only folder here";
        }
    }
    frmSettings::get()->txtRssDownloadPath->setText(win(ro));
    const qsizetype logged = debugLog().size();
    const bool downloaded = rssMan::beginDownload(2, false);
    if (root)
        QProcess::execute("chattr", {"-i", ro});
    QFile::setPermissions(ro, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(downloaded);
    EXPECT_EQ(status(), "ro.mp3 download failed: the folder " + win(ro) + " cannot be written.");
    EXPECT_TRUE(debugLog().mid(logged).contains("[" + files.address("/ro.mp3") + "] the folder [" + win(ro) +
                                                "] cannot be written"))
        << debugLog().mid(logged).toStdString();
    EXPECT_EQ(QDir(ro).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(home()).entryList({"thread*.bat", "~*.lck"}, QDir::Files), QStringList());
}

namespace {
// True while a process of this machine (one that has not ended) names the text in its command line.
bool processNames(const QString& text)
{
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/" + pid + "/cmdline");
        if (!pid.front().isDigit() || !f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = f.readAll();
        QFile stat("/proc/" + pid + "/stat");
        const bool zombie = stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
        if (!zombie && line.contains(text.toLocal8Bit()))
            return true;
    }
    return false;
}

// The program run in its own message loop, as the user runs it: an episode downloads slowly
// for the Playlist, and the user confirms Exit (or the updater takes over) once its part file
// grows. Ends the process: 0 when the loop returned with the downloader ended, nothing
// renamed, no song added and no work file left, in the download folder or the program's.
class DownloadEnds : public HostedFeeds {
protected:
    [[noreturn]] void endDuringADownload(bool byUpdate)
    {
        const QString down = tmp("down");
        frmSettings::get()->chkCheckUpdate->setChecked(false);
        frmSettings::get()->chkAutoLoadLibrary->setChecked(false);
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 2000000\r\n\r\n";
        DripServer slow(head + QByteArray(2000000, 'b'), 20000, 100);
        QTimer start; // once the program's own loop runs: the item, sent to the Playlist
        QObject::connect(&start, &QTimer::timeout, [&] {
            if (QThread::currentThread()->loopLevel() == 0 || !frmMain::exists() || !frmMain::get()->isVisible())
                return;
            start.stop();
            frmSettings::get()->txtRssDownloadPath->setText(win(down));
            frmSettings::get()->chkShowBat->setChecked(false);
            rssMan::parseFeedData("<item>\r\n<title>Big</title>\r\n<enclosure url=\"" + slow.address("/big2g.mp3") +
                                  "\" length=\"2000000\" type=\"audio/mpeg\"/>\r\n</item>\r\n");
            rssMan::setDirty(false);
            QTimer::singleShot(0, [] { rssMan::sendFilesToAnotherMode(3, 1); });
        });
        start.start(20);
        bool ended = false;
        QTimer end; // the user ends the program while the episode comes
        QObject::connect(&end, &QTimer::timeout, [&] {
            const QFileInfoList parts = QDir(down).entryInfoList({"*.part"}, QDir::Files);
            if (parts.isEmpty() || parts.first().size() <= 0)
                return;
            end.stop();
            ended = true;
            if (byUpdate) {
                // The updater is there and starts (its start stands in for it).
                writeFile(home() + "/update", "#!/bin/sh\n");
                shell::setStarter([](const QString&, const QStringList&, const QString&, shell::Show) { return true; });
                // The offer of a newer version, answered with Update.
                expectModal("", [](QWidget*) {
                    frmConfirm::get()->cmd[1]->click();
                    return 0;
                });
                mainModule::setStartupUpdateCheck(false);
                frmMain::get()->notifyUpdate("9.9.9");
            } else {
                frmMain::get()->close();
            }
        });
        end.start(20);
        QTimer guard; // a program that did not end is ended here
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(1); });
        guard.start(30000);
        const int code = mainModule::runProgram(QString());
        // At the return the downloader has ended and nothing of the download is left.
        const bool downloaderGone = !processNames(slow.address("/big2g.mp3"));
        const QStringList left = QDir(down).entryList(QDir::Files);
        const QStringList work = QDir(home()).entryList({"thread*.bat", "~*.lck"}, QDir::Files);
        const bool nothingAdded = playlistMan::getSongCount() == 0 && rssMan::fileAt(1) && rssMan::fileAt(1)->isNew();
        // Nothing of the program runs after its end: no file comes later.
        QThread::msleep(1000);
        const QStringList later = QDir(down).entryList(QDir::Files);
        fprintf(stderr,
                "ended %d, code %d, downloader gone %d, left [%s], later [%s], work files [%s], nothing added %d\n",
                ended, code, downloaderGone, qPrintable(left.join(", ")), qPrintable(later.join(", ")),
                qPrintable(work.join(", ")), nothingAdded);
        fflush(stderr);
        const bool clean = left.isEmpty() && later.isEmpty() && work.isEmpty();
        std::_Exit(ended && code == 0 && downloaderGone && clean && nothingAdded ? 0 : 1);
    }
};
}

TEST_F(DownloadEnds, AnExitOrAnUpdateDuringADownloadEndsTheDownloaderAndLeavesNothingHalfDone)
{
    // The program's own loop runs, and ends, in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool byUpdate : {false, true}) {
        SCOPED_TRACE(byUpdate ? "the updater starts" : "Exit");
        EXPECT_EXIT(endDuringADownload(byUpdate), ::testing::ExitedWithCode(0), "ended 1");
    }
}

namespace {
// The download of an earlier run that was killed while its episode came: the program ends at
// once (SIGKILL), the downloader goes on and finishes on its own.
[[noreturn]] void killedDuringADownload(const QString& home, const QString& down, const QString& downAsSeen,
                                        const QString& address)
{
    qputenv("VELLOQUIN_HOME", home.toUtf8());
    frmSettings::get()->txtRssDownloadPath->setText(downAsSeen);
    frmSettings::get()->chkShowBat->setChecked(false);
    rssMan::parseFeedData("<item>\r\n<title>Ep</title>\r\n<enclosure url=\"" + address +
                          "\" length=\"2000000\" type=\"audio/mpeg\"/>\r\n</item>\r\n");
    QTimer kill;
    QObject::connect(&kill, &QTimer::timeout, [&] {
        for (const QFileInfo& f : QDir(down).entryInfoList(QDir::Files))
            if (f.size() > 0 && f.fileName().endsWith(".part"))
                raise(SIGKILL);
    });
    kill.start(20);
    rssMan::beginDownload(1, false);
    std::_Exit(0); // the download ended before it was killed
}
}

TEST_F(HostedFeeds, WhatTheDownloadOfAKilledRunLeftIsRemovedAndNeverTakesTheEpisodesName)
{
    // The killed run is this test run anew in a process of its own: it takes the server, the
    // program folder and the download folder of this one from the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* const shareVar = "VQ_TEST_KILLED_RUN";
    const QStringList shared = qEnvironmentVariable(shareVar).split(u'\n');
    std::unique_ptr<DripServer> slow;
    QString home = this->home(), down = tmp("down"), address;
    const QByteArray body = episodeOf(QByteArray(2000000 - 10, 'k'));
    if (shared.size() == 3) {
        home = shared[0];
        down = shared[1];
        address = shared[2];
    } else {
        slow = std::make_unique<DripServer>(
            "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 2000000\r\n\r\n" + body, 100000, 100);
        address = slow->address("/ep.mp3");
        qputenv(shareVar, QStringList({home, down, address}).join(u'\n').toUtf8());
    }
    EXPECT_EXIT(killedDuringADownload(home, down, win(down), address), ::testing::KilledBySignal(SIGKILL), "");
    qunsetenv(shareVar);

    // The downloader finishes on its own, and its batch ends.
    QElapsedTimer waited;
    waited.start();
    while (!QDir(home).entryList({"~*.lck"}, QDir::Files).isEmpty() && waited.elapsed() < 60000)
        QThread::msleep(50);
    ASSERT_EQ(QDir(home).entryList({"~*.lck"}, QDir::Files), QStringList());
    ASSERT_NE(QDir(home).entryList({"thread*.bat"}, QDir::Files), QStringList()) << "the killed run left its batch";
    ASSERT_NE(QDir(down).entryList(QDir::Files), QStringList()) << "the killed run left its work files";

    // The next download of the item takes the episode's own name and leaves nothing else.
    frmSettings::get()->txtRssDownloadPath->setText(win(down));
    frmSettings::get()->chkShowBat->setChecked(false);
    rssMan::parseFeedData("<item>\r\n<title>Ep</title>\r\n<enclosure url=\"" + address +
                          "\" length=\"2000000\" type=\"audio/mpeg\"/>\r\n</item>\r\n");
    EXPECT_TRUE(rssMan::beginDownload(1, false));
    EXPECT_EQ(rssMan::fileAt(1)->downloadFile(), win(down) + "\\ep.mp3");
    EXPECT_EQ(readFile(down + "/ep.mp3"), body);
    EXPECT_EQ(QDir(down).entryList(QDir::Files), QStringList{"ep.mp3"});
    EXPECT_EQ(QDir(home).entryList({"thread*.bat", "~*.lck"}, QDir::Files), QStringList());
}
