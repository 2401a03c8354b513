#include "playlistTest.h"
#include <QUrl>

// Playlists that other players wrote, in the shapes they write them. The program reads them,
// plays them, and its saves (the bookmark's among them) leave every line it does not own as it
// was written, in its place.
namespace {

class OtherPlayersLists : public PlaylistTest {
protected:
    void SetUp() override
    {
        PlaylistTest::SetUp();
        writeFile(tmp("music/a.mp3"), "12345");
        writeFile(tmp("music/sub/b.mp3"), "1234567");
    }
    // The lines of a file, without their ends (CR LF, or LF alone).
    QStringList fileLines(const QString& hostPath) const
    {
        QStringList out = QString::fromUtf8(readFile(hostPath)).split('\n');
        for (QString& line : out)
            if (line.endsWith('\r'))
                line.chop(1);
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
    // Empty when the saved lines hold every original line, in order, and every other line is
    // one of the program's own; otherwise what is wrong.
    static QString keptAsWritten(const QStringList& original, const QStringList& saved)
    {
        qsizetype next = 0;
        for (const QString& line : saved) {
            if (next < original.size() && line == original[next]) {
                ++next;
                continue;
            }
            if (line != "#EXTM3U" && !line.startsWith("#VQ_") && !line.startsWith("#EXTINF:,"))
                return "a line the program does not write: [" + line + "]";
        }
        if (next < original.size())
            return "missing or moved: [" + original[next] + "]";
        return QString();
    }
};

TEST_F(OtherPlayersLists, PlayingKeepsEveryLineTheProgramDoesNotOwnAsWrittenInItsPlace)
{
    const QByteArray a = tmp("music/a.mp3").toUtf8();
    const QByteArray b = tmp("music/sub/b.mp3").toUtf8();
    const QByteArray aURL = QUrl::fromLocalFile(tmp("music/a.mp3")).toEncoded();
    const QByteArray bURL = QUrl::fromLocalFile(tmp("music/sub/b.mp3")).toEncoded();
    struct Shape {
        const char* name;
        QString file; // under tmp()
        QByteArray text;
        QStringList titles;
        bool stream = false; // a web address first, then the two songs
    };
    const QList<Shape> shapes{
        {"bare relative paths", "bare.m3u", "music/a.mp3\nmusic/sub/b.mp3\n", {"A", "B"}},
        {"lengths", "lists/len.m3u",
         "#EXTM3U\n#EXTINF:201,Artist A - Song A\n../music/a.mp3\n#EXTINF:-1,Song B\n../music/sub/b.mp3\n",
         {"Artist A - Song A", "Song B"}},
        {"a title and attributes", "lists/attr.m3u",
         "#EXTM3U\n#PLAYLIST:Road Trip\n#EXTINF:201 tvg-id=\"a.1\" group-title=\"Rock, Pop\",Song A\n" + a +
             "\n#EXTINF:180 tvg-logo=\"http://127.0.0.1:9/l.png\",Song B\n" + b + "\n",
         {"Song A", "Song B"}},
        {"groups", "lists/grp.m3u",
         "#EXTM3U\n#EXTGRP:Rock\n#EXTINF:201,Song A\n../music/a.mp3\n#EXTINF:180,Song B\n#EXTGRP:Pop\n"
         "../music/sub/b.mp3\n",
         {"Song A", "Song B"}},
        {"player options and file addresses", "lists/vlc.m3u",
         "#EXTM3U\n#EXTINF:201,Song A\n#EXTVLCOPT:start-time=10\n#EXTVLCOPT:network-caching=1000\n" + aURL +
             "\n#EXTINF:180,Song B\n" + bURL + "\n",
         {"Song A", "Song B"}},
        {"Windows separators and line ends", "lists/win.m3u",
         "#EXTM3U\r\n#EXTINF:201,Song A\r\n..\\music\\a.mp3\r\n#EXTINF:180,Song B\r\n..\\music\\sub\\b.mp3\r\n",
         {"Song A", "Song B"}},
        {"comments, blank lines and a last line", "lists/notes.m3u",
         "#EXTM3U\n# made by another player\n\n#EXTINF:201,Song A\n../music/a.mp3\n\n#EXTINF:180,Song B\n"
         "../music/sub/b.mp3\n# end of list\n",
         {"Song A", "Song B"}},
        {"a song listed twice", "twice.m3u", "music/a.mp3\nmusic/a.mp3\nmusic/sub/b.mp3\n", {"A", "B"}},
        {"header attributes, album and artist lines, a stream", "iptv.m3u",
         "#EXTM3U url-tvg=\"http://127.0.0.1:9/guide.xml\"\n#EXTINF:-1 tvg-id=\"r\",Radio\nhttp://127.0.0.1:9/radio\n"
         "#EXTALB:Album A\n#EXTART:Artist A\n#EXTINF:201,Song A\nmusic/a.mp3\n#EXTINF:180,Song B\nmusic/sub/b.mp3\n",
         {"Radio", "Song A", "Song B"}, true},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        playlistMan::reset();
        writeFile(tmp(shape.file), shape.text);
        const QStringList original = fileLines(tmp(shape.file));
        expectOpenFile("Open Playlist", win(tmp(shape.file)));
        playlistMan::openPlaylistAskForFilename();

        const auto expectEntries = [&] {
            ASSERT_EQ(titles(), shape.titles);
            const int first = shape.stream ? 2 : 1;
            EXPECT_EQ(playlistMan::getSongReference(first)->fullFilenameWithPath(true), win(tmp("music/a.mp3")));
            EXPECT_EQ(playlistMan::getSongReference(first + 1)->fullFilenameWithPath(true),
                      win(tmp("music/sub/b.mp3")));
            for (int n = 1; n <= playlistMan::getSongCount(); ++n)
                EXPECT_FALSE(playlistMan::getSongReference(n)->offline()) << n;
        };
        expectEntries();

        // Play: the first song is bookmarked and the file saved (continuous playback passes
        // over a web address).
        playlistMan::startContinuousPlay();
        ASSERT_TRUE(playlistMan::continuousPlay());
        const int played = playlistMan::getSongNumByID(playlistMan::getPlayingSongID());
        EXPECT_EQ(played, shape.stream ? 2 : 1);
        playlistMan::stopPlayback();
        const QStringList saved = fileLines(tmp(shape.file));
        ASSERT_NE(saved, original) << "the bookmark was not saved";
        EXPECT_EQ(keptAsWritten(original, saved).toStdString(), "");
        EXPECT_EQ(saved.count("#VQ_BOOKMARK:True"), 1);

        // The other player reads its file as before, and so does this program; a second save
        // writes the same.
        playlistMan::reset();
        playlistMan::loadPlaylistContents(win(tmp(shape.file)));
        expectEntries();
        for (int n = 1; n <= playlistMan::getSongCount(); ++n)
            EXPECT_EQ(playlistMan::getSongReference(n)->bookmarked(), n == played) << n;
        playlistMan::savePlaylist();
        EXPECT_EQ(fileLines(tmp(shape.file)), saved);
    }
}

TEST_F(OtherPlayersLists, AnEditedTitleKeepsTheLengthAndAttributesOfItsLineAndNewSongsGoAsHostPaths)
{
    writeFile(tmp("lists/attr.m3u"), "#EXTM3U\n#PLAYLIST:Road Trip\n#EXTINF:201 tvg-id=\"a.1\" group-title=\"Rock, "
                                     "Pop\",Song A\n#EXTGRP:Rock\n../music/a.mp3\n");
    writeFile(tmp("elsewhere/c.mp3"), "123");
    playlistMan::loadPlaylistContents(win(tmp("lists/attr.m3u")));
    ASSERT_EQ(titles(), QStringList({"Song A"}));
    playlistMan::getSongReference(1)->title("New Title");
    song c = makeSong("Song C", "idC", win(tmp("elsewhere")), "c.mp3");
    playlistMan::addSong(c, "", true);
    playlistMan::savePlaylist();
    const QStringList saved = fileLines(tmp("lists/attr.m3u"));
    EXPECT_EQ(saved.mid(0, 4), QStringList({"#EXTM3U", "#PLAYLIST:Road Trip",
                                            "#EXTINF:201 tvg-id=\"a.1\" group-title=\"Rock, Pop\",New Title",
                                            "#VQ_IDNUM:" + playlistMan::getSongID(1)}));
    EXPECT_TRUE(saved.contains("#EXTGRP:Rock"));
    EXPECT_TRUE(saved.contains("../music/a.mp3"));
    EXPECT_EQ(saved.mid(saved.indexOf("#EXTINF:,Song C")).last(), tmp("elsewhere/c.mp3"));

    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(tmp("lists/attr.m3u")));
    EXPECT_EQ(titles(), QStringList({"New Title", "Song C"}));
}

}
