#include "podcastTest.h"
#include "dripServer.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include "support/feedServer.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

// Downloads through the real wget from servers of our own: what a second download does to the
// file of the first, what an empty reply and a closed window count as.
namespace {

class DownloadsAgain : public PodcastTest {
protected:
    void SetUp() override
    {
        PodcastTest::SetUp();
        frmSettings::get()->txtRssDownloadPath->setText(win(down()));
        frmSettings::get()->chkShowBat->setChecked(false);
    }
    void TearDown() override
    {
        playlistMan::reset();
        mp3man::clearSongs();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        PodcastTest::TearDown();
    }
    QString down() const { return tmp("down"); }
    QStringList filesInDown() const { return QDir(down()).entryList(QDir::Files, QDir::Name); }
    static QByteArray media(const char* text) { return episodeOf(QByteArray(text).repeated(40)); }
    static bool setModified(const QString& path, const QDateTime& when)
    {
        QFile f(path);
        return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
    }
};

// An item downloaded again refreshes its own earlier file only while that file is as the first
// download left it. A file the user changed since (its bytes at the same length, or its length
// with the time put back) is the user's: it stays, and the episode comes in beside it.
TEST_F(DownloadsAgain, ASecondDownloadKeepsAnEarlierFileTheUserChanged)
{
    FeedServer files;
    ASSERT_TRUE(files.listening());
    const struct {
        const char* name;
        bool sameLength; // the user's bytes are as long as the download's
        bool sameTime;   // the file's time is put back to the download's
    } cases[] = {
        {"edited.mp3", true, false},
        {"replaced.mp3", false, true},
    };
    QStringList lines;
    for (const auto& c : cases)
        lines << itemLines(c.name, files.address(QString("/") + c.name));
    parse(lines);
    ASSERT_EQ(rssMan::getFileCount(), 2);
    for (int n = 1; n <= 2; ++n) {
        const auto& c = cases[n - 1];
        SCOPED_TRACE(c.name);
        const QString first = down() + "/" + c.name;
        files.routes[QByteArray("/") + c.name] = FeedServer::withLength(media("first"), "audio/mpeg");
        ASSERT_TRUE(rssMan::beginDownload(n, false));
        ASSERT_EQ(readFile(first), media("first"));

        // The user's own version of the file.
        const QDateTime downloadedAt = QFileInfo(first).lastModified();
        const QByteArray mine = c.sameLength ? QByteArray(media("first").size(), 'u') : QByteArray("my own cut");
        writeFile(first, mine);
        ASSERT_TRUE(setModified(first, c.sameTime ? downloadedAt : downloadedAt.addSecs(-3600)));

        files.routes[QByteArray("/") + c.name] = FeedServer::withLength(media("again"), "audio/mpeg");
        EXPECT_TRUE(rssMan::beginDownload(n, false));
        EXPECT_EQ(readFile(first), mine);
        const QString beside = down() + "/" + toolBox::numberedFilename(c.name, 2);
        EXPECT_EQ(readFile(beside), media("again"));
        EXPECT_EQ(rssMan::fileAt(n)->downloadFile(), win(beside));
    }
    EXPECT_EQ(filesInDown(), QStringList({"edited (2).mp3", "edited.mp3", "replaced (2).mp3", "replaced.mp3"}));
}

// A download folder typed as the shell writes it ("/home/me/Podcasts", "~/Podcasts") takes the
// episode through the real downloader, leaves no work file, and is kept in its drive form.
TEST_F(DownloadsAgain, AFolderTypedAsTheHostWritesItTakesTheEpisode)
{
    FeedServer files;
    ASSERT_TRUE(files.listening());
    files.routes["/ep1.mp3"] = FeedServer::withLength(media("one"), "audio/mpeg");
    files.routes["/ep2.mp3"] = FeedServer::withLength(media("two"), "audio/mpeg");
    parse(itemLines("ep1.mp3", files.address("/ep1.mp3")) + itemLines("ep2.mp3", files.address("/ep2.mp3")));
    ASSERT_EQ(rssMan::getFileCount(), 2);
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", tmp().toUtf8());
    const QString typed[2] = {down(), "~/down"};
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(typed[n - 1].toStdString());
        frmSettings::get()->txtRssDownloadPath->setText(typed[n - 1]);
        EXPECT_TRUE(rssMan::beginDownload(n, false));
        const QString episode = down() + QString("/ep%1.mp3").arg(n);
        EXPECT_EQ(readFile(episode), media(n == 1 ? "one" : "two"));
        EXPECT_EQ(rssMan::fileAt(n)->downloadFile(), win(episode));
    }
    EXPECT_EQ(filesInDown(), QStringList({"ep1.mp3", "ep2.mp3"}));
    EXPECT_TRUE(mainModule::saveSettingsOrShowError());
    qputenv("HOME", oldHome);
    EXPECT_EQ(frmSettings::get()->txtRssDownloadPath->text(), win(down()));
}

// A reply of no bytes is no episode: the download failed, nothing is kept, the item stays new.
TEST_F(DownloadsAgain, AnEmptyReplyIsAFailedDownload)
{
    FeedServer files;
    ASSERT_TRUE(files.listening());
    const struct {
        const char* name;
        QByteArray reply;
    } cases[] = {
        {"empty.mp3", "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 0\r\n\r\n"},
        {"unsized.mp3", "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nConnection: close\r\n\r\n"},
    };
    QStringList lines;
    for (const auto& c : cases) {
        files.routes[QByteArray("/") + c.name] = c.reply;
        lines << itemLines(c.name, files.address(QString("/") + c.name));
    }
    parse(lines);
    ASSERT_EQ(rssMan::getFileCount(), 2);
    for (int n = 1; n <= 2; ++n) {
        const auto& c = cases[n - 1];
        SCOPED_TRACE(c.name);
        const qsizetype logged = debugLog().size();
        rssMan::sendFilesToAnotherMode(3, n);
        EXPECT_EQ(status(), QString(c.name) + " download failed: nothing was downloaded.");
        EXPECT_EQ(playlistMan::getSongCount(), 0);
        EXPECT_TRUE(rssMan::fileAt(n)->isNew());
        EXPECT_EQ(rssMan::fileAt(n)->downloadedTo(), "(Not downloaded)");
        EXPECT_EQ(filesInDown(), QStringList());
        EXPECT_TRUE(debugLog().mid(logged).contains("] nothing was downloaded")) << debugLog().mid(logged).toStdString();
    }
}

// The download window's close box stops the download as its Stop button does: the downloader
// ends, nothing of the episode is kept, and the item stays new.
TEST_F(DownloadsAgain, TheDownloadWindowsCloseBoxStopsTheDownload)
{
    const QByteArray body(1000000, 's');
    DripServer slow("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 1000000\r\n\r\n" + body, 20000, 100);
    parse(itemLines("Long", slow.address("/long.mp3")));
    ASSERT_EQ(rssMan::getFileCount(), 1);
    bool closed = false;
    QTimer closer; // the user closes the window once part of the episode has come
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!frmRSSFileDownload::exists() || !frmRSSFileDownload::get()->isVisible() ||
            partSize(down()) <= 0)
            return;
        closer.stop();
        closed = true;
        frmRSSFileDownload::get()->close();
    });
    closer.start(20);
    const qsizetype logged = debugLog().size();
    rssMan::sendFilesToAnotherMode(3, 1);
    closer.stop();
    ASSERT_TRUE(closed);
    EXPECT_EQ(status(), "long.mp3 download failed: stopped by the user.");
    EXPECT_TRUE(debugLog().mid(logged).contains("] stopped by the user")) << debugLog().mid(logged).toStdString();
    QElapsedTimer waited; // only a bound for a connection that is never closed
    waited.start();
    while (!slow.clientGone() && waited.elapsed() < 10000)
        QThread::msleep(10);
    EXPECT_TRUE(slow.clientGone());
    EXPECT_EQ(playlistMan::getSongCount(), 0);
    EXPECT_TRUE(rssMan::fileAt(1)->isNew());
    EXPECT_EQ(filesInDown(), QStringList());
    EXPECT_FALSE(frmRSSFileDownload::get()->isVisible());
}

}
