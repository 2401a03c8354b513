#include "podcastTest.h"
#include "playlist/playlistMan.h"
#include "support/feedServer.h"
#include "support/gzip.h"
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
        // Episodes of the other kinds told by their start, known by their types too.
        int n = 4;
        for (const char* type : {"flac", "m4a", "wma", "aac"})
            toolBox::saveFileType(n++, type);
        toolBox::reloadFileTypes();
    }
    QString down() const { return tmp("down"); }
    QStringList filesInDown() const { return QDir(down()).entryList(QDir::Files, QDir::Name); }
    // An episode of its own: a tag's head, then the title again and again.
    static QByteArray episode(const char* title)
    {
        return episodeOf(QByteArray(title).repeated(30));
    }
};

// A 200 reply whose bytes are text (an error document, a feed, a message) is no episode, whatever
// name the address gives it and whatever type the server gives it, or none: the download fails
// naming what came, leaves no file and keeps the item new. An episode still downloads whatever
// its type says, a known kind by its start and any other whose bytes are no text; one the
// server packed with gzip is saved unpacked, and packed data that cannot be read is refused.
TEST_F(NotEpisodes, WhatCameIsJudgedByItsBytesWhateverItsTypeSays)
{
    FeedServer files;
    ASSERT_TRUE(files.listening());
    const QByteArray id3 = QByteArray("ID3\x04\x00\x00\x00\x00\x00\x0A", 10) + QByteArray(10, '\0') +
                           QByteArray("\xFF\xFB\x90\x64", 4) + QByteArray(400, 'a');
    const QByteArray frame = QByteArray("\xFF\xFB\x90\x64", 4) + QByteArray(413, '\0');
    const QByteArray ogg = QByteArray("OggS\x00\x02", 6) + QByteArray(300, 'o');
    const QByteArray wave = QByteArray("RIFF\x24\x08\x00\x00WAVEfmt ", 16) + QByteArray(300, 'w');
    const QByteArray flac = QByteArray("fLaC\x00\x00\x00\x22", 8) + QByteArray(300, 'f');
    const QByteArray mp4 = QByteArray("\x00\x00\x00\x20" "ftypM4A ", 12) + QByteArray(300, 'm');
    const QByteArray asf =
        QByteArray("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16) + QByteArray(300, 's');
    QByteArray unknownKind; // of no kind known by its start, and no text
    for (int i = 0; i < 600; ++i)
        unknownKind += char((i * 37 + 11) & 0xFF);
    QByteArray damaged = gzip(id3);
    damaged[10] = char(0xFF); // a first block of a kind deflate has not
    const QByteArray cut = gzip(id3).chopped(12);
    const struct {
        const char* name;
        QByteArray head;    // the lines the server sends of the content: its type, its packing
        QByteArray body;    // as sent
        const char* failed; // why the download failed; nullptr: an episode, downloaded
        QByteArray saved;   // what the episode's file holds (empty: the body)
    } replies[] = {
        {"error.mp3", "Content-Type: application/xml\r\n",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>AccessDenied</Code>"
         "<Message>Access Denied</Message></Error>",
         "the server sent application/xml, not an episode", {}},
        {"json.mp3", "Content-Type: application/json; charset=utf-8\r\n", "{\"error\":\"episode not found\"}",
         "the server sent application/json, not an episode", {}},
        {"text.mp3", "Content-Type: Text/Plain\r\n", "Not Found\n", "the server sent Text/Plain, not an episode", {}},
        {"feed.mp3", "Content-Type: application/rss+xml\r\n",
         "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Show</title></channel></rss>\n",
         "the server sent application/rss+xml, not an episode", {}},
        {"problem.mp3", "Content-Type: application/problem+json\r\n", "{\"status\":403}",
         "the server sent application/problem+json, not an episode", {}},
        {"octet.mp3", "Content-Type: application/octet-stream\r\n", "Error: the file is gone\r\n",
         "the server sent text typed application/octet-stream, not an episode", {}},
        {"untyped.mp3", "", "File not found", "the server sent text with no type, not an episode", {}},
        {"jsonAsAudio.mp3", "Content-Type: audio/mpeg\r\n", "{\"error\":\"no such episode\"}",
         "the server sent JSON typed audio/mpeg, not an episode", {}},
        {"pageAsAudio.mp3", "Content-Type: audio/mpeg\r\n", "<!DOCTYPE html>\n<html><body>Sign in</body></html>",
         "the server sent a web page (audio/mpeg), not an episode", {}},
        {"packedText.mp3", "Content-Type: audio/mpeg\r\nContent-Encoding: gzip\r\n", gzip("Not Found\n"),
         "the server sent text typed audio/mpeg, not an episode", {}},
        {"damaged.mp3", "Content-Type: audio/mpeg\r\nContent-Encoding: gzip\r\n", damaged,
         "the episode's gzip data is damaged (invalid block type)", {}},
        {"cut.mp3", "Content-Type: audio/mpeg\r\nContent-Encoding: gzip\r\n", cut,
         "the episode's gzip data is cut short", {}},
        {"brotli.mp3", "Content-Type: audio/mpeg\r\nContent-Encoding: br\r\n", unknownKind,
         "the episode came packed as br, which cannot be read", {}},
        {"tagged.mp3", "Content-Type: text/plain\r\n", id3, nullptr, {}},
        {"frame.mp3", "Content-Type: application/xml\r\n", frame, nullptr, {}},
        {"vorbis.ogg", "Content-Type: text/xml\r\n", ogg, nullptr, {}},
        {"wave.wav", "Content-Type: application/json\r\n", wave, nullptr, {}},
        {"lossless.flac", "", flac, nullptr, {}},
        {"book.m4a", "Content-Type: application/octet-stream\r\n", mp4, nullptr, {}},
        {"windows.wma", "Content-Type: text/plain\r\n", asf, nullptr, {}},
        {"unknown.aac", "Content-Type: application/octet-stream\r\n", unknownKind, nullptr, {}},
        {"packed.mp3", "Content-Type: audio/mpeg\r\nContent-Encoding: gzip\r\n", gzip(id3), nullptr, id3},
        {"packedUnsaid.mp3", "Content-Type: application/gzip\r\n", gzip(frame), nullptr, frame},
    };
    QStringList lines;
    for (const auto& r : replies) {
        files.routes[QByteArray("/") + r.name] = "HTTP/1.1 200 OK\r\n" + r.head + "Content-Length: " +
                                                 QByteArray::number(r.body.size()) +
                                                 "\r\nConnection: keep-alive\r\n\r\n" + r.body;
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
        if (r.failed) {
            EXPECT_FALSE(downloaded);
            EXPECT_EQ(status(), QString(r.name) + " download failed: " + r.failed + ".");
            EXPECT_TRUE(rssMan::fileAt(n)->isNew());
            EXPECT_EQ(rssMan::seenCount(), seen);
            EXPECT_EQ(rssMan::fileAt(n)->downloadedTo(), "(Not downloaded)");
        } else {
            EXPECT_TRUE(downloaded);
            EXPECT_EQ(status(), QString(r.name) + " downloaded.");
            EXPECT_EQ(readFile(down() + "/" + r.name), r.saved.isEmpty() ? r.body : r.saved);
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
// Hosts serve episodes at addresses that name no type ("/episodes/123"): the enclosure's type
// decides, fetched and downloaded through the real peers, and the episode is saved under that
// type's extension. A feed whose items offer nothing the program can take says so, alone and
// in a refresh of all feeds.
TEST_F(NotEpisodes, AnEpisodeAtAnAddressOfNoTypeIsTakenByItsTypeAndSavedWithItsExtension)
{
    FeedServer feeds;
    FeedServer files;
    ASSERT_TRUE(feeds.listening() && files.listening());
    const auto item = [&files](const char* title, const char* path, const char* type) {
        return "<item><title>" + QString(title) + "</title><enclosure url=\"" + files.address(path) +
               "\" length=\"1234\" type=\"" + type + "\"/></item>\n";
    };
    const auto feed = [](const QString& items) {
        return ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel><title>C</title>\n" +
                items + "</channel></rss>\n").toUtf8();
    };
    const QString refused = item("Notes", "/notes/7", "application/pdf") + item("Odd", "/odd/8", "audio/x-no-such");
    feeds.routes["/cast.xml"] = FeedServer::withLength(
        feed(item("One", "/episodes/123", "audio/mpeg") + item("Two", "/episodes/124?sig=a=b", "audio/ogg; codecs=vorbis") +
             refused));
    feeds.routes["/nothing.xml"] = FeedServer::withLength(feed(refused));
    files.routes["/episodes/123"] = FeedServer::withLength(episode("one"), "audio/mpeg");
    files.routes["/episodes/124?sig=a=b"] = FeedServer::withLength(episode("two"), "audio/ogg");

    rssMan::addFeed(feeds.address("/cast.xml"));
    EXPECT_EQ(status(), "Done updating RSS feeds");
    ASSERT_EQ(rssMan::getFileCount(), 2);
    EXPECT_EQ(rssMan::fileAt(1)->FileName(), "123.mp3");
    EXPECT_EQ(rssMan::fileAt(2)->FileName(), "124.ogg");
    EXPECT_EQ(rssMan::fileAt(1)->fileSize(), 1234);

    // To the Playlist as a song of its type, and into the download folder.
    rssMan::sendFilesToAnotherMode(3, 1);
    ASSERT_EQ(playlistMan::getSongCount(), 1);
    EXPECT_EQ(playlistMan::getSongReference(1)->longFilename(), "123.mp3");
    EXPECT_TRUE(rssMan::beginDownload(2, false));
    EXPECT_EQ(filesInDown(), QStringList({"123.mp3", "124.ogg"}));
    EXPECT_EQ(readFile(down() + "/123.mp3"), episode("one"));
    EXPECT_EQ(readFile(down() + "/124.ogg"), episode("two"));
    EXPECT_EQ(rssMan::fileAt(2)->downloadFile(), win(down()) + "\\124.ogg");

    const QString nothing = "none of its 2 items offers a sound or video file of a type the program plays (the first offers " +
                            files.address("/notes/7") + " typed application/pdf)";
    rssMan::addFeed(feeds.address("/nothing.xml"));
    EXPECT_EQ(status(), "The feed offers nothing the program can take: " + nothing + ".");
    EXPECT_EQ(rssMan::getFileCount(), 2);
    EXPECT_TRUE(debugLog().contains(nothing)) << debugLog().toStdString();

    rssMan::refreshAllFeeds();
    EXPECT_EQ(status(), "1 of 2 feeds offer nothing the program can take: " + feeds.address("/nothing.xml") + ": " +
                            nothing + ".");
    EXPECT_EQ(rssMan::getFileCount(), 2);
    playlistMan::reset();
}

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
        files.routes[c.path] = FeedServer::withLength(episode(c.title), "audio/mpeg");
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
        EXPECT_EQ(readFile(down() + "/" + c.file), episode(c.title));
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(frmRSSFileDownload::get()->lblFile->text(), QString(c.title) + " (" + c.file + ")");
        EXPECT_EQ(rssMan::fileAt(n)->downloadFile(), win(down()) + "\\" + c.file);
    }
}

}
