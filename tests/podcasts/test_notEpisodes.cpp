#include "podcastTest.h"
#include "support/feedServer.h"
#include <QDir>

// What a download is, told by the real downloader from a server of our own: a reply that is no
// episode is refused by its type and bytes, and the file made is named as it was saved.
namespace {

class NotEpisodes : public PodcastTest {
protected:
    void SetUp() override
    {
        PodcastTest::SetUp();
        frmSettings::get()->txtRssDownloadPath->setText(win(down()));
        frmSettings::get()->chkShowBat->setChecked(false);
    }
    QString down() const { return tmp("down"); }
    QStringList filesInDown() const { return QDir(down()).entryList(QDir::Files, QDir::Name); }
};

// A 200 reply of text, XML or JSON (an error document, a feed, a message) is no episode, whatever
// name the address gives it: the download fails naming the type as the server sent it, leaves no
// file and keeps the item new. An episode the server gives a text type still downloads: its bytes
// say what it is.
TEST_F(NotEpisodes, ATextReplyIsRefusedUnlessItsBytesAreSoundOrVideo)
{
    FeedServer files;
    ASSERT_TRUE(files.listening());
    const QByteArray id3 = QByteArray("ID3\x04\x00\x00\x00\x00\x00\x0A", 10) + QByteArray(10, '\0') +
                           QByteArray("\xFF\xFB\x90\x64", 4) + QByteArray(400, 'a');
    const QByteArray frame = QByteArray("\xFF\xFB\x90\x64", 4) + QByteArray(413, '\0');
    const QByteArray ogg = QByteArray("OggS\x00\x02", 6) + QByteArray(300, 'o');
    const QByteArray wave = QByteArray("RIFF\x24\x08\x00\x00WAVEfmt ", 16) + QByteArray(300, 'w');
    const struct {
        const char* name;
        const char* type; // as the server sends it
        QByteArray body;
        const char* refusedAs; // the type the failure names; nullptr: an episode, downloaded
    } replies[] = {
        {"error.mp3", "application/xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>AccessDenied</Code>"
         "<Message>Access Denied</Message></Error>",
         "application/xml"},
        {"json.mp3", "application/json; charset=utf-8", "{\"error\":\"episode not found\"}", "application/json"},
        {"text.mp3", "Text/Plain", "Not Found\n", "Text/Plain"},
        {"feed.mp3", "application/rss+xml",
         "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Show</title></channel></rss>\n",
         "application/rss+xml"},
        {"problem.mp3", "application/problem+json", "{\"status\":403}", "application/problem+json"},
        {"tagged.mp3", "text/plain", id3, nullptr},
        {"frame.mp3", "application/xml", frame, nullptr},
        {"vorbis.ogg", "text/xml", ogg, nullptr},
        {"wave.wav", "application/json", wave, nullptr},
    };
    QStringList lines;
    for (const auto& r : replies) {
        files.routes[QByteArray("/") + r.name] = FeedServer::withLength(r.body, r.type);
        lines << itemLines(r.name, files.address(QString("/") + r.name));
    }
    parse(lines);
    ASSERT_EQ(rssMan::getFileCount(), int(std::size(replies)));
    QStringList kept;
    for (int n = 1; n <= int(std::size(replies)); ++n) {
        const auto& r = replies[n - 1];
        SCOPED_TRACE(r.name);
        const int seen = rssMan::seenCount();
        const bool downloaded = rssMan::beginDownload(n, false);
        if (r.refusedAs) {
            EXPECT_FALSE(downloaded);
            EXPECT_EQ(status(), QString(r.name) + " download failed: the server sent " + r.refusedAs + ", not an episode.");
            EXPECT_TRUE(rssMan::fileAt(n)->isNew());
            EXPECT_EQ(rssMan::seenCount(), seen);
            EXPECT_EQ(rssMan::fileAt(n)->downloadedTo(), "(Not downloaded)");
        } else {
            EXPECT_TRUE(downloaded);
            EXPECT_EQ(status(), QString(r.name) + " downloaded.");
            EXPECT_EQ(readFile(down() + "/" + r.name), r.body);
            EXPECT_FALSE(rssMan::fileAt(n)->isNew());
            kept << r.name;
        }
        kept.sort();
        EXPECT_EQ(filesInDown(), kept); // no file of a refused reply, nor a work file
    }
}

// The status line and the download window name the file as it was saved: an address's escapes
// undone ("My%20Show%20%231.mp3" is "My Show #1.mp3"), the next free name when the name was
// taken, and a name of dots keeps its type.
TEST_F(NotEpisodes, TheStatusAndTheWindowNameTheFileAsSaved)
{
    FeedServer files;
    ASSERT_TRUE(files.listening());
    const struct {
        const char* title;
        const char* path;
        const char* file;   // the file made
        const char* status; // what the status line says
    } cases[] = {
        {"First", "/a/My%20Show%20%231.mp3", "My Show #1.mp3", "My Show #1.mp3 downloaded."},
        {"Second", "/b/My%20Show%20%231.mp3", "My Show #1 (2).mp3",
         "My Show #1.mp3 downloaded as My Show #1 (2).mp3."},
        {"Dots", "/..mp3", "_.mp3", "_.mp3 downloaded."},
    };
    QStringList lines;
    for (const auto& c : cases) {
        files.routes[c.path] = FeedServer::withLength("ID3" + QByteArray(c.title).repeated(30), "audio/mpeg");
        lines << itemLines(c.title, files.address(c.path));
    }
    parse(lines);
    ASSERT_EQ(rssMan::getFileCount(), int(std::size(cases)));
    for (int n = 1; n <= int(std::size(cases)); ++n) {
        const auto& c = cases[n - 1];
        SCOPED_TRACE(c.title);
        const QStringList before = filesInDown();
        ASSERT_TRUE(rssMan::beginDownload(n, false));
        QStringList made = filesInDown();
        for (const QString& f : before)
            made.removeOne(f);
        EXPECT_EQ(made, QStringList({c.file}));
        EXPECT_EQ(readFile(down() + "/" + c.file), "ID3" + QByteArray(c.title).repeated(30));
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(frmRSSFileDownload::get()->lblFile->text(), QString(c.title) + " (" + c.file + ")");
        EXPECT_EQ(rssMan::fileAt(n)->downloadFile(), win(down()) + "\\" + c.file);
    }
}

}
