#include "playlistTest.h"
#include "library/trashMan.h"
#include "mixdisc/mixDiscMan.h"
#include "players/mp3man.h"
#include "platform/fs.h"
#include "platform/textfile.h"
#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <fcntl.h>
#include <unistd.h>
#include <functional>
#include <optional>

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
    // Text with its line ends made CR LF, as the program writes them.
    static QByteArray crlf(QByteArray text) { return text.replace("\n", "\r\n"); }
    // A saved file without the program's own tag lines.
    static QByteArray withoutOwnLines(const QByteArray& saved)
    {
        QByteArray out;
        for (const QByteArray& line : saved.split('\n'))
            if (!line.startsWith("#VQ_") && !line.isEmpty())
                out += line + "\n";
        return out;
    }
    // The playlist as the user sees it: each entry's title, file and ID number, a line each in
    // list order.
    static QString entries()
    {
        QStringList out;
        for (int n = 1; n <= playlistMan::getSongCount(); ++n) {
            const songPtr s = playlistMan::getSongReference(n);
            out << s->title() + " | " + s->fullFilenameWithPath(true) + " | " + s->IDnum();
        }
        return out.join('\n');
    }
    // Opens a playlist file through the open dialog; appended answers the question of a list
    // that holds songs.
    void open(const QString& hostPath, std::optional<bool> appended = {})
    {
        expectOpenFile("Open Playlist", win(hostPath));
        if (appended)
            expectMsgBox("Append new entries to existing ones?", *appended ? dialogs::vbYes : dialogs::vbNo);
        playlistMan::openPlaylistAskForFilename();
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
        {"a song listed twice", "twice.m3u", "music/a.mp3\nmusic/sub/b.mp3\nmusic/a.mp3\n", {"A", "B", "A"}},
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

TEST_F(OtherPlayersLists, AnEditedTitleKeepsTheLengthAndAttributesOfItsLineAndNewSongsGoInTheListsForm)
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
    EXPECT_EQ(saved.mid(saved.indexOf("#EXTINF:,Song C")).last(), "../elsewhere/c.mp3");

    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(tmp("lists/attr.m3u")));
    EXPECT_EQ(titles(), QStringList({"New Title", "Song C"}));
}

// What the program guesses of an entry from its path (the artist from a folder, the title from the
// file's name) shows in the list but is no value of the file's: a save of the unchanged list
// writes none of it into the program's own lines, and saved again it writes the same bytes; a
// value the user gives is written.
TEST_F(OtherPlayersLists, AnUnchangedSaveWritesNoGuessOfTheProgramsIntoTheFile)
{
    writeFile(tmp("Band/Record/Track.mp3"), "12345");
    const QString file = tmp("guess.m3u");
    writeFile(file, "#EXTM3U\r\nBand/Record/Track.mp3\r\n");
    open(file);
    ASSERT_EQ(playlistMan::getSongCount(), 1);
    const songPtr s = playlistMan::getSongReference(1);
    EXPECT_EQ(s->title(), "Track");
    EXPECT_FALSE(s->artist().isEmpty());
    EXPECT_FALSE(s->album().isEmpty());
    playlistMan::setDirty(true);
    playlistMan::savePlaylist();
    const QStringList saved = fileLines(file);
    for (const char* empty : {"#VQ_ARTIST:", "#VQ_ALBUM:", "#VQ_TITLE:"})
        EXPECT_TRUE(saved.contains(empty)) << empty << "\n" << saved.join('\n').toStdString();
    EXPECT_EQ(saved.last(), "Band/Record/Track.mp3");

    // Opened again: the same guesses shown, and the same bytes saved.
    const QByteArray once = readFile(file);
    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(file));
    EXPECT_EQ(playlistMan::getSongReference(1)->title(), "Track");
    EXPECT_EQ(playlistMan::getSongReference(1)->artist(), s->artist());
    playlistMan::setDirty(true);
    playlistMan::savePlaylist();
    EXPECT_EQ(readFile(file).toStdString(), once.toStdString());

    // The user's artist is written.
    playlistMan::getSongReference(1)->artist("The Band");
    playlistMan::savePlaylist();
    EXPECT_TRUE(fileLines(file).contains("#VQ_ARTIST:The Band"));
}

// A song added to a list goes into its file in the form of the list's own entries: relative to
// the list's folder with the separator they have, with a drive letter, or (host paths, file
// addresses, a list of no entries) as the host path; and reads back as the same file.
TEST_F(OtherPlayersLists, ASongAddedIsWrittenInTheFormOfTheListsEntries)
{
    writeFile(tmp("elsewhere/c.mp3"), "123");
    const QByteArray a = tmp("music/a.mp3").toUtf8();
    const QByteArray aURL = QUrl::fromLocalFile(tmp("music/a.mp3")).toEncoded();
    const struct {
        const char* name;
        QByteArray entry; // the list's own entry, in lists/
        QString added;    // the line the song added gets
    } forms[] = {
        {"relative", "../music/a.mp3", "../elsewhere/c.mp3"},
        {"relative with Windows separators", "..\\music\\a.mp3", "..\\elsewhere\\c.mp3"},
        {"drive letters", win(tmp("music/a.mp3")).toUtf8(), win(tmp("elsewhere/c.mp3"))},
        {"host paths", a, tmp("elsewhere/c.mp3")},
        {"file addresses", aURL, tmp("elsewhere/c.mp3")},
        {"no entries", "", tmp("elsewhere/c.mp3")},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        playlistMan::reset();
        const QString file = tmp("lists/form.m3u");
        writeFile(file, "#EXTM3U\n" + (f.entry.isEmpty() ? QByteArray() : "#EXTINF:201,Song A\n" + f.entry + "\n"));
        playlistMan::loadPlaylistContents(win(file));
        song c = makeSong("Song C", "idC", win(tmp("elsewhere")), "c.mp3");
        playlistMan::addSong(c, "", true);
        playlistMan::savePlaylist();
        const QStringList saved = fileLines(file);
        EXPECT_EQ(saved.last().toStdString(), f.added.toStdString());
        if (!f.entry.isEmpty())
            EXPECT_TRUE(saved.contains(QString::fromUtf8(f.entry))) << saved.join('\n').toStdString();
        playlistMan::reset();
        playlistMan::loadPlaylistContents(win(file));
        ASSERT_EQ(playlistMan::getSongCount(), f.entry.isEmpty() ? 1 : 2);
        EXPECT_EQ(playlistMan::getSongReference(playlistMan::getSongCount())->fullFilenameWithPath(true),
                  win(tmp("elsewhere/c.mp3")));
    }
}

// Another player lists a song twice: each listing is an entry of its own, which plays again in
// its place. Whatever the user does to the list, a save and a reopen give it back as it was left,
// each listing with the lines its file gave it; removing one listing leaves the other.
TEST_F(OtherPlayersLists, ASongListedTwiceKeepsEveryEditThroughASaveAndAReopen)
{
    writeFile(tmp("music/c.mp3"), "123");
    const QString file = tmp("lists/twice.m3u");
    const QByteArray original =
        crlf("#EXTM3U\n#PLAYLIST:Twice\n#EXTINF:201,Song A\n#EXTGRP:Morning\n../music/a.mp3\n#EXTINF:180,Song B\n"
             "../music/sub/b.mp3\n#EXTINF:201,Song A again\n#EXTVLCOPT:start-time=30\n../music/a.mp3\n"
             "#EXTINF:170,Song C\n../music/c.mp3\n#EXTINF:180,Song B again\n../music/sub/b.mp3\n# end of list\n");
    const QByteArray repeat = crlf("#EXTINF:201,Song A again\n#EXTVLCOPT:start-time=30\n../music/a.mp3\n");
    const auto trash = [this](int n) {
        answerConfirm("Delete the file as well?", 2);
        playlistMan::trashSong(n);
    };
    struct Edit {
        const char* name;
        std::function<void()> edit;
        QStringList shown; // the titles after the edit ("" for a shuffle)
        bool repeatKept = true; // the later listing of A with its lines as written
    };
    const QStringList all{"Song A", "Song B", "Song A again", "Song C", "Song B again"};
    const QList<Edit> edits{
        {"nothing", [] {}, all},
        {"the repeat moved to the top", [] { playlistMan::moveSong(3, 1); },
         {"Song A again", "Song A", "Song B", "Song C", "Song B again"}},
        {"A trashed", [&] { trash(1); }, {"Song B", "Song A again", "Song C", "Song B again"}},
        {"the repeat trashed", [&] { trash(3); }, {"Song A", "Song B", "Song C", "Song B again"}, false},
        {"the repeat's title edited", [] { playlistMan::getSongReference(3)->title("New again"); },
         {"Song A", "Song B", "New again", "Song C", "Song B again"}, false},
        {"shuffled", [] { playlistMan::shuffleSongs(); }, {}},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        playlistMan::reset();
        writeFile(file, original);
        open(file);
        ASSERT_EQ(titles(), all);
        EXPECT_NE(playlistMan::getSongReference(1)->IDnum(), playlistMan::getSongReference(3)->IDnum());
        e.edit();
        if (!e.shown.isEmpty())
            ASSERT_EQ(titles(), e.shown);
        const QString left = entries();
        playlistMan::savePlaylist();
        const QByteArray saved = readFile(file);
        if (QString(e.name) == "nothing")
            EXPECT_EQ(withoutOwnLines(saved).toStdString(), original.toStdString());
        EXPECT_EQ(withoutOwnLines(saved).count(repeat), e.repeatKept ? 1 : 0) << saved.toStdString();
        EXPECT_TRUE(saved.endsWith("# end of list\r\n"));

        playlistMan::reset();
        playlistMan::loadPlaylistContents(win(file));
        EXPECT_EQ(entries().toStdString(), left.toStdString());
        // Saved again as it was reopened: the same bytes.
        playlistMan::savePlaylist();
        EXPECT_EQ(readFile(file).toStdString(), saved.toStdString());
    }
}

// Appending a second playlist: the file the list is saved to keeps its own lines outside the
// entries (the second file's, when the open dialog made it current; the first's, when it was
// dropped on the window), never the other file's; each entry keeps its own lines (each listing of
// a song listed twice is an entry), its path written as the file's own entries are where the line
// it had would name another file from the file written.
TEST_F(OtherPlayersLists, AnAppendedPlaylistIsSavedWithTheHeadAndTailOfTheFileWritten)
{
    writeFile(tmp("music/c.mp3"), "123");
    const QByteArray a = crlf("#EXTM3U\n#PLAYLIST:List A\n#EXTINF:201 tvg-id=\"a.1\",Song A\n#EXTGRP:Morning\n"
                              "../music/a.mp3\n#EXTINF:201,Song A again\n../music/a.mp3\n# end of A\n");
    const QByteArray b = crlf("#EXTM3U\n#PLAYLIST:List B\n# made by another player\n#EXTINF:180,Song B\n"
                              "../../music/sub/b.mp3\n#EXTINF:170,Song C\n../../music/c.mp3\n# end of B\n");
    const QString aFile = tmp("lists/a.m3u"), bFile = tmp("lists/deeper/b.m3u");
    struct Case {
        const char* name;
        bool dropped;    // B dropped on the window: A stays the current file
        QByteArray head; // of the file saved
        QByteArray tail;
        QStringList foreign; // lines of the other file
    };
    const QList<Case> cases{
        {"B opened", false, crlf("#EXTM3U\n#PLAYLIST:List B\n# made by another player\n#EXTINF:201 tvg-id"),
         crlf("../../music/c.mp3\n# end of B\n"), {"List A", "end of A"}},
        {"B dropped", true, crlf("#EXTM3U\n#PLAYLIST:List A\n#EXTINF:201 tvg-id"),
         crlf("\n../music/c.mp3\n# end of A\n"),
         {"List B", "made by another player", "end of B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playlistMan::reset();
        writeFile(aFile, a);
        writeFile(bFile, b);
        open(aFile);
        if (c.dropped) {
            expectMsgBox("Append new entries to existing ones?", dialogs::vbYes);
            playlistMan::loadPlaylistContents(win(bFile));
        } else {
            open(bFile, true);
        }
        ASSERT_EQ(titles(), QStringList({"Song A", "Song A again", "Song B", "Song C"}));
        const QString saved = c.dropped ? aFile : bFile;
        const QString other = c.dropped ? bFile : aFile;
        ASSERT_EQ(playlistMan::getPlaylistFile(), win(saved));
        const QString left = entries();
        playlistMan::savePlaylist();

        const QByteArray bytes = readFile(saved);
        EXPECT_TRUE(bytes.startsWith(c.head)) << bytes.toStdString();
        EXPECT_TRUE(bytes.endsWith(c.tail)) << bytes.toStdString();
        for (const QString& line : c.foreign)
            EXPECT_FALSE(bytes.contains(line.toUtf8())) << line.toStdString();
        for (const char* line : {"#EXTGRP:Morning\r\n", "\r\n#EXTINF:180,Song B\r\n#VQ_IDNUM:"})
            EXPECT_TRUE(bytes.contains(line)) << line;
        EXPECT_EQ(readFile(other).toStdString(), (c.dropped ? b : a).toStdString());
        playlistMan::reset();
        playlistMan::loadPlaylistContents(win(saved));
        EXPECT_EQ(entries().toStdString(), left.toStdString());
    }
    // A file appended to itself adds nothing, and its save no line twice.
    playlistMan::reset();
    writeFile(aFile, a);
    open(aFile);
    playlistMan::savePlaylist();
    const QByteArray once = readFile(aFile);
    open(aFile, true);
    EXPECT_EQ(titles(), QStringList({"Song A", "Song A again"}));
    playlistMan::savePlaylist();
    EXPECT_EQ(readFile(aFile).toStdString(), once.toStdString());
}

// A playlist song sent to another list leaves its file's lines there: sent on to another
// playlist, it writes none of them into that one.
TEST_F(OtherPlayersLists, ASongSentToAnotherListTakesNoLinesOfItsPlaylistFileAlong)
{
    frmSettings::get()->chkLibHDDCopy->setChecked(false);
    writeFile(tmp("lists/a.m3u"), crlf("#EXTM3U\n#EXTGRP:Morning\n#EXTINF:201 tvg-id=\"a.1\",Song A\n"
                                       "#EXTVLCOPT:start-time=30\n../music/a.mp3\n"));
    struct Target {
        const char* name;
        int mode;
        std::function<int()> count;
        std::function<void(int)> sendToPlaylist;
    };
    const QList<Target> targets{
        {"Library", 0, [] { return libraryMan::getSongCount(); },
         [](int n) { libraryMan::sendSongsToAnotherMode(3, n); }},
        {"MP3 Player", 1, [] { return mp3man::getSongCount(); }, [](int n) { mp3man::sendSongsToAnotherMode(3, n); }},
        {"Mix Disc", 2, [] { return mixDiscMan::getSongCount(); },
         [](int n) { mixDiscMan::sendSongsToAnotherMode(3, n); }},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        playlistMan::reset();
        open(tmp("lists/a.m3u"));
        ASSERT_EQ(titles(), QStringList({"Song A"}));
        playlistMan::sendSongsToAnotherMode(t.mode, 1);
        ASSERT_EQ(t.count(), 1);

        // Another playlist: B, opened in place of A.
        const QByteArray b = crlf("#EXTM3U\n#EXTINF:180,Song B\n../music/sub/b.mp3\n");
        writeFile(tmp("lists/b.m3u"), b);
        open(tmp("lists/b.m3u"), false);
        t.sendToPlaylist(1);
        ASSERT_EQ(titles(), QStringList({"Song B", "Song A"}));
        playlistMan::savePlaylist();
        const QByteArray saved = readFile(tmp("lists/b.m3u"));
        EXPECT_TRUE(saved.startsWith(crlf("#EXTM3U\n#EXTINF:180,Song B\n")));
        EXPECT_TRUE(saved.contains("\r\n#EXTINF:,Song A\r\n#VQ_IDNUM:"));
        for (const char* line : {"Morning", "tvg-id", "start-time"})
            EXPECT_FALSE(saved.contains(line)) << line;

        playlistMan::reset();
        libraryMan::closeLibrary(false);
        mp3man::clearSongs();
        mixDiscMan::reset();
    }
}

// Smaller things a save keeps: a byte-order mark, a title line standing alone before another,
// and the length of a title line without a title when the title is edited.
TEST_F(OtherPlayersLists, ASaveKeepsTheMarkLoneTitleLinesAndLengthsOfTheFile)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    struct Shape {
        const char* name;
        QByteArray text;
        QString title;     // edited to, or "" for none
        QByteArray saved;  // without the program's own tag lines
    };
    const QList<Shape> shapes{
        {"a byte-order mark", bom + crlf("#EXTM3U\n#EXTINF:201,Song A\n../music/a.mp3\n"), "",
         bom + crlf("#EXTM3U\n#EXTINF:201,Song A\n../music/a.mp3\n")},
        {"a byte-order mark, the title edited", bom + crlf("#EXTM3U\n#EXTINF:201,Song A\n../music/a.mp3\n"), "New A",
         bom + crlf("#EXTM3U\n#EXTINF:201,New A\n../music/a.mp3\n")},
        {"a title line alone before another", crlf("#EXTM3U\n#EXTINF:100,Intro\n#EXTINF:201,Song A\n../music/a.mp3\n"),
         "", crlf("#EXTM3U\n#EXTINF:100,Intro\n#EXTINF:201,Song A\n../music/a.mp3\n")},
        {"the same, the title edited", crlf("#EXTM3U\n#EXTINF:100,Intro\n#EXTINF:201,Song A\n../music/a.mp3\n"),
         "New A", crlf("#EXTM3U\n#EXTINF:100,Intro\n#EXTINF:201,New A\n../music/a.mp3\n")},
        {"a length without a title", crlf("#EXTM3U\n#EXTINF:30\n../music/a.mp3\n"), "",
         crlf("#EXTM3U\n#EXTINF:30\n../music/a.mp3\n")},
        {"the same, the title edited", crlf("#EXTM3U\n#EXTINF:30\n../music/a.mp3\n"), "New A",
         crlf("#EXTM3U\n#EXTINF:30,New A\n../music/a.mp3\n")},
        {"a length and attributes without a title", crlf("#EXTM3U\n#EXTINF:-1 tvg-id=\"a.1\"\n../music/a.mp3\n"),
         "New A", crlf("#EXTM3U\n#EXTINF:-1 tvg-id=\"a.1\",New A\n../music/a.mp3\n")},
        {"a title without a length", crlf("#EXTM3U\n#EXTINF:Song A\n../music/a.mp3\n"), "New A",
         crlf("#EXTM3U\n#EXTINF:,New A\n../music/a.mp3\n")},
    };
    const QString file = tmp("lists/small.m3u");
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        playlistMan::reset();
        writeFile(file, shape.text);
        open(file);
        ASSERT_EQ(playlistMan::getSongCount(), 1);
        if (!shape.title.isEmpty())
            playlistMan::getSongReference(1)->title(shape.title);
        const QString left = entries();
        playlistMan::savePlaylist();
        const QByteArray saved = readFile(file);
        EXPECT_EQ(withoutOwnLines(saved).toStdString(), shape.saved.toStdString());

        playlistMan::reset();
        playlistMan::loadPlaylistContents(win(file));
        EXPECT_EQ(entries().toStdString(), left.toStdString());
        playlistMan::savePlaylist();
        EXPECT_EQ(readFile(file).toStdString(), saved.toStdString());
    }
}

}

// A song whose name is not text, or holds a line break (which would end a path line): the
// playlist gives other players the file's own bytes, as a file address, and reads the same file
// back from it.
TEST_F(OtherPlayersLists, ANameThatIsNotTextOrHoldsALineBreakGoesAsTheAddressOfItsBytes)
{
    const struct {
        QByteArray raw;
        QString name; // as the program holds it
        QString escaped;
    } cases[] = {
        {"c\xe9.mp3", "c" + QString(QChar(0xF0E9)) + ".mp3", "c%E9.mp3"},
        {"c\nd.mp3", "c" + QString(QChar(0xF00A)) + "d.mp3", "c%0Ad.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped.toStdString());
        QDir().mkpath(tmp("elsewhere"));
        const QByteArray raw = tmp("elsewhere").toUtf8() + "/" + c.raw;
        struct Removed {
            QByteArray path;
            ~Removed() { ::unlink(path.constData()); } // Qt's own removal passes over such a name
        } removed{raw};
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "123", 3), 3);
        ::close(fd);
        playlistMan::reset();
        song s = makeSong("Song C", "idC", win(tmp("elsewhere")), c.name);
        playlistMan::addSong(s, "", true);
        QDir().mkpath(tmp("lists"));
        ASSERT_TRUE(playlistMan::writeCopy(win(tmp("lists/bytes.m3u"))));
        const QStringList saved = fileLines(tmp("lists/bytes.m3u"));
        EXPECT_EQ(saved.last(), "file://" + QUrl::toPercentEncoding(tmp("elsewhere"), "/") + "/" + c.escaped);

        playlistMan::reset();
        playlistMan::loadPlaylistContents(win(tmp("lists/bytes.m3u")));
        ASSERT_EQ(playlistMan::getSongCount(), 1);
        EXPECT_EQ(playlistMan::getSongReference(1)->longFilename(), c.name);
        EXPECT_EQ(fs::length(playlistMan::getSongReference(1)->folder() + "\\" + c.name), 3);
    }
}

// Another player lists two songs of one name in two folders, missing here or there with one
// size: each is an entry of its own, and removing one leaves the other in the file. The same
// file listed again in another case is an entry too: the list's repeat.
TEST_F(OtherPlayersLists, SongsOfOneNameInTwoFoldersAreEntriesOfTheirOwn)
{
    writeFile(tmp("lists/SideA/07.mp3"), "1234");
    writeFile(tmp("lists/SideB/07.mp3"), "1234");
    const QString file = tmp("lists/albums.m3u");
    const QByteArray aSix = "#EXTINF:100,A six\r\nAlbumA\\06.mp3\r\n";
    const QByteArray bSix = "#EXTINF:100,B six\r\nAlbumB\\06.mp3\r\n";
    const QByteArray aSeven = "#EXTINF:100,A seven\r\nSideA\\07.mp3\r\n";
    const QByteArray bSeven = "#EXTINF:100,B seven\r\nSideB\\07.mp3\r\n";
    const QByteArray bSevenAgain = "#EXTINF:100,B seven again\r\nsideb\\07.MP3\r\n";
    writeFile(file, "#EXTM3U\r\n" + aSix + bSix + aSeven + bSeven + bSevenAgain);
    open(file);
    ASSERT_EQ(titles(), QStringList({"A six", "B six", "A seven", "B seven", "B seven again"}));
    const QStringList folders{"AlbumA", "AlbumB", "SideA", "SideB", "SideB"};
    for (int n = 1; n <= 5; ++n) {
        const songPtr s = playlistMan::getSongReference(n);
        EXPECT_EQ(s->fullFilenameWithPath(true).toLower(),
                  (win(tmp("lists/" + folders[n - 1])) + (n <= 2 ? "\\06.mp3" : "\\07.mp3")).toLower());
        EXPECT_EQ(s->offline(), n <= 2) << n;
    }

    // Removed from the list, their files kept.
    for (int n : {3, 1}) {
        answerConfirm("Delete the file as well?", 2);
        playlistMan::trashSong(n);
    }
    ASSERT_EQ(titles(), QStringList({"B six", "B seven", "B seven again"}));
    playlistMan::savePlaylist();
    const QByteArray saved = readFile(file);
    EXPECT_EQ(withoutOwnLines(saved).toStdString(), ("#EXTM3U\r\n" + bSix + bSeven + bSevenAgain).toStdString());
    EXPECT_TRUE(QFile::exists(tmp("lists/SideA/07.mp3")));

    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(file));
    EXPECT_EQ(titles(), QStringList({"B six", "B seven", "B seven again"}));
    playlistMan::savePlaylist();
    EXPECT_EQ(readFile(file).toStdString(), saved.toStdString());
}

// A relative entry written percent-encoded names its file by the decoded name when no file has
// the name as written; a tag line indented by its player is a tag line. Both go back as written.
TEST_F(OtherPlayersLists, PercentEncodedEntriesAndIndentedTagLinesReadAsTheirPlayerWroteThem)
{
    writeFile(tmp("lists/Some Artist/01 - Song.mp3"), "123456");
    writeFile(tmp("lists/50%20off.mp3"), "12"); // a name that holds "%20" itself
    writeFile(tmp("lists/50 off.mp3"), "1");
    const QString file = tmp("lists/encoded.m3u");
    const QByteArray half = "#EXTINF:20,Half\r\n50%20off.mp3\r\n";
    const QByteArray head = "#EXTM3U\r\n#EXTINF:200,Some Artist - Song\r\nSome%20Artist/01%20-%20Song.mp3\r\n";
    const QByteArray indented = "  #EXTINF:150,Indented\r\n\t#EXTGRP:Rock\r\n../music/a.mp3\r\n";
    writeFile(file, head + half + indented);
    open(file);
    ASSERT_EQ(titles(), QStringList({"Some Artist - Song", "Half", "Indented"}));
    const QStringList paths{win(tmp("lists/Some Artist/01 - Song.mp3")), win(tmp("lists/50%20off.mp3")),
                            win(tmp("music/a.mp3"))};
    for (int n = 1; n <= 3; ++n) {
        const songPtr s = playlistMan::getSongReference(n);
        EXPECT_EQ(s->fullFilenameWithPath(true), paths[n - 1]);
        EXPECT_FALSE(s->offline()) << n;
    }
    EXPECT_EQ(playlistMan::getSongReference(1)->fileSize(), 6);
    EXPECT_EQ(playlistMan::getSongReference(2)->fileSize(), 2);

    answerConfirm("Delete the file as well?", 2);
    playlistMan::trashSong(2);
    playlistMan::savePlaylist();
    const QByteArray saved = readFile(file);
    EXPECT_EQ(withoutOwnLines(saved).toStdString(), (head + indented).toStdString());

    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(file));
    EXPECT_EQ(titles(), QStringList({"Some Artist - Song", "Indented"}));
    EXPECT_EQ(playlistMan::getSongReference(1)->fullFilenameWithPath(true), paths[0]);
    playlistMan::savePlaylist();
    EXPECT_EQ(readFile(file).toStdString(), saved.toStdString());
}

// A playlist is saved in the encoding its writer used: an 8-bit file (read as Windows-1252)
// stays 8-bit byte for byte, the program's own lines in it too; a UTF-8 file stays UTF-8, with
// its mark when it had one. A line of an 8-bit file whose bytes happen to be UTF-8 is 8-bit too.
// A recovered copy of the list is saved in its file's encoding.
TEST_F(OtherPlayersLists, APlaylistIsSavedInTheEncodingItWasWrittenIn)
{
    writeFile(tmp("lists/" + QString::fromUtf8("\xC3\xA6\xC3\xB8\xC3\xA5.mp3")), "1234"); // æøå.mp3
    writeFile(tmp("lists/" + QString::fromUtf8("caf\xC3\xA9.mp3")), "123");
    writeFile(tmp("lists/other.mp3"), "12");
    const QString blaabaer = QString::fromUtf8("Bl\xC3\xA5" "b\xC3\xA6r");
    const QString mangled = QString::fromUtf8("Caf\xC3\x83\xC2\xA9"); // "é" once read in the wrong code page
    const QString kept =
        "#EXTM3U\r\n#EXTINF:100," + blaabaer + QString::fromUtf8("\r\n\xC3\xA6\xC3\xB8\xC3\xA5.mp3\r\n");
    const QString other = "#EXTINF:100,Other\r\nother.mp3\r\n";
    // In 8-bit the title's bytes are those of "é" in UTF-8.
    const QString last = "#EXTINF:100," + mangled + QString::fromUtf8("\r\ncaf\xC3\xA9.mp3\r\n");
    struct Form {
        const char* name;
        QByteArray mark;
        bool eightBit;
    };
    const QList<Form> forms{{"8-bit", "", true}, {"UTF-8", "", false}, {"UTF-8 marked", "\xEF\xBB\xBF", false}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const auto encoded = [&form](const QString& text) {
            return form.mark + (form.eightBit ? textfile::toAnsi(text) : text.toUtf8());
        };
        const QString file = tmp("lists/coded.m3u");
        playlistMan::reset();
        writeFile(file, encoded(kept + other + last));
        if (form.eightBit)
            ASSERT_TRUE(encoded(kept).contains("\n#EXTINF:100,Bl\xE5" "b\xE6r\r\n\xE6\xF8\xE5.mp3\r\n"));
        open(file);
        const QStringList shown{blaabaer, "Other", mangled};
        ASSERT_EQ(titles(), shown);
        for (int n = 1; n <= 3; ++n)
            EXPECT_FALSE(playlistMan::getSongReference(n)->offline()) << n;

        answerConfirm("Delete the file as well?", 2);
        playlistMan::trashSong(2);
        playlistMan::savePlaylist();
        const QByteArray saved = readFile(file);
        EXPECT_EQ(withoutOwnLines(saved).toStdString(), encoded(kept + last).toStdString());
        EXPECT_TRUE(saved.contains(encoded("\r\n#VQ_TITLE:" + mangled + "\r\n").mid(form.mark.size())));
        EXPECT_EQ(saved.isValidUtf8(), !form.eightBit);

        playlistMan::reset();
        playlistMan::loadPlaylistContents(win(file));
        EXPECT_EQ(titles(), QStringList({shown[0], shown[2]}));
        playlistMan::savePlaylist();
        EXPECT_EQ(readFile(file).toStdString(), saved.toStdString());

        // The list as a recovered copy after a crash, saved to its own file.
        ASSERT_TRUE(playlistMan::writeCopy(win(tmp("copy.m3u"))));
        playlistMan::reset();
        ASSERT_TRUE(playlistMan::openRecovered(win(tmp("copy.m3u")), win(file)));
        EXPECT_EQ(titles(), QStringList({shown[0], shown[2]}));
        playlistMan::savePlaylist();
        EXPECT_EQ(readFile(file).toStdString(), saved.toStdString());
    }
}

// An 8-bit playlist cannot hold a song whose name has no code in its code page: the save says
// which, and the user keeps the file as it was or has the playlist saved in UTF-8.
TEST_F(OtherPlayersLists, ASongThatAnEightBitPlaylistCannotHoldIsNamedAndTheUserChooses)
{
    writeFile(tmp("lists/" + QString::fromUtf8("caf\xC3\xA9.mp3")), "123");
    const QString japanese = QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"); // 日本
    writeFile(tmp("elsewhere/" + japanese + ".mp3"), "1");
    const QString file = tmp("lists/ansi.m3u");
    const QByteArray original = "#EXTM3U\r\n#EXTINF:100,Caf\xE9\r\ncaf\xE9.mp3\r\n";
    writeFile(file, original);
    open(file);
    song j = makeSong(japanese + " song", "idJ", win(tmp("elsewhere")), japanese + ".mp3");
    j.artist("Someone");
    j.album("Something");
    playlistMan::addSong(j, "", true);
    ASSERT_EQ(titles(), QStringList({QString::fromUtf8("Caf\xC3\xA9"), japanese + " song"}));

    expectMsgBox("Windows-1252, which cannot hold", dialogs::vbNo);
    playlistMan::savePlaylist();
    ASSERT_FALSE(asked().isEmpty());
    EXPECT_TRUE(asked().last().contains(japanese + " song [" + win(tmp("elsewhere/" + japanese + ".mp3")) + "]"))
        << asked().last().toStdString();
    EXPECT_FALSE(asked().last().contains("Caf"));
    EXPECT_EQ(readFile(file), original);
    EXPECT_TRUE(playlistMan::isDirty());
    EXPECT_EQ(status(), "Playlist not saved");

    // Another list opened in its place: the save asked for first is declined, and the list stays.
    writeFile(tmp("lists/next.m3u"), "#EXTM3U\r\nnext.mp3\r\n");
    expectOpenFile("Open Playlist", win(tmp("lists/next.m3u")));
    expectMsgBox("Append new entries to existing ones?", dialogs::vbNo);
    expectMsgBox("Save current playlist before closing it?", dialogs::vbYes);
    expectMsgBox("Windows-1252, which cannot hold", dialogs::vbNo);
    playlistMan::openPlaylistAskForFilename();
    EXPECT_EQ(titles(), QStringList({QString::fromUtf8("Caf\xC3\xA9"), japanese + " song"}));
    EXPECT_EQ(playlistMan::getPlaylistFile(), win(file));
    EXPECT_TRUE(playlistMan::isDirty());
    EXPECT_EQ(readFile(file), original);

    expectMsgBox("Save the whole playlist in UTF-8 instead?", dialogs::vbYes);
    playlistMan::savePlaylist();
    EXPECT_FALSE(playlistMan::isDirty());
    const QByteArray saved = readFile(file);
    EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:100,Caf\xC3\xA9\r\n")) << saved.toStdString();
    // Written in the list's own form: relative to its folder, as its other entry is.
    EXPECT_TRUE(saved.contains(("\r\n../elsewhere/" + japanese + ".mp3\r\n").toUtf8())) << saved.toStdString();
    EXPECT_TRUE(saved.isValidUtf8());

    // UTF-8 from now on: no more questions.
    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(file));
    EXPECT_EQ(titles(), QStringList({QString::fromUtf8("Caf\xC3\xA9"), japanese + " song"}));
    playlistMan::savePlaylist();
    EXPECT_EQ(readFile(file).toStdString(), saved.toStdString());
}

namespace {
// A form a playlist file's text is written in, and its bytes for a text, made here byte by
// byte rather than by the program's converters.
struct Coding {
    const char* name;
    QByteArray mark;
    int unit;        // bytes of a code unit: 1 (8-bit or UTF-8), 2 (UTF-16), 4 (UTF-32)
    bool bigEndian = false;
    bool eightBit = false; // Windows-1252: the test's texts hold Latin-1 characters only
};
QByteArray encodeAs(const Coding& c, const QString& text)
{
    QByteArray out = c.mark;
    if (c.eightBit)
        return out + text.toLatin1();
    if (c.unit == 1)
        return out + text.toUtf8();
    const auto put = [&](char32_t u) {
        for (int i = 0; i < c.unit; ++i)
            out += char((u >> (8 * (c.bigEndian ? c.unit - 1 - i : i))) & 0xFF);
    };
    if (c.unit == 2) {
        for (QChar ch : text)
            put(ch.unicode());
    } else {
        for (char32_t u : text.toUcs4())
            put(u);
    }
    return out;
}
const QList<Coding> kCodings{
    {"8-bit", "", 1, false, true},
    {"UTF-8", "", 1},
    {"UTF-8 marked", "\xEF\xBB\xBF", 1},
    {"UTF-16 LE", "\xFF\xFE", 2},
    {"UTF-16 BE", "\xFE\xFF", 2, true},
    {"UTF-32 LE", QByteArray("\xFF\xFE\0\0", 4), 4},
    {"UTF-32 BE", QByteArray("\0\0\xFE\xFF", 4), 4, true},
};
// The program's own lines of entry n as a save writes them, each ended by `end`. `none`: the texts
// ("ARTIST", "ALBUM", "TITLE") its file gave none of, which the entry took from its tag or a guess
// from its path: they are written without a value.
QString ownLines(int n, const QString& end, const QStringList& none = {})
{
    const songPtr s = playlistMan::getSongReference(n);
    const auto text = [&none](const QString& key, const QString& value) {
        return "#VQ_" + key + ":" + (none.contains(key) ? QString() : value);
    };
    const QStringList lines{"#VQ_IDNUM:" + s->IDnum(),
                            text("ARTIST", s->artist()),
                            text("ALBUM", s->album()),
                            text("TITLE", s->title()),
                            "#VQ_GENRE:" + s->storedGenre(),
                            "#VQ_RATING:" + QString::number(s->rating()),
                            "#VQ_VOLUME:" + s->volumeLabel(),
                            QString("#VQ_BOOKMARK:") + (s->bookmarked() ? "True" : "False")};
    return lines.join(end) + end;
}
}

// A playlist is saved in the encoding and with the line ends its writer used, byte for byte: a
// song removed, the rest of the file is as it was, and the program's own lines are written so
// too, also from a recovered copy. A title guessed from a name that begins with an accented
// letter keeps the letter.
TEST_F(OtherPlayersLists, APlaylistIsSavedBackInItsEncodingAndLineEndsByteForByte)
{
    const QString aeoeaa = QString::fromUtf8("\xC3\xA6\xC3\xB8\xC3\xA5.mp3"); // æøå.mp3
    const QString uber = QString::fromUtf8("\xC3\xBC" "ber.mp3");
    writeFile(tmp("lists/" + aeoeaa), "1234");
    writeFile(tmp("lists/other.mp3"), "12");
    writeFile(tmp("lists/" + uber), "123");
    const QString blaabaer = QString::fromUtf8("Bl\xC3\xA5" "b\xC3\xA6r");
    const QString file = tmp("lists/coded.m3u");
    for (const Coding& coding : kCodings)
        for (const QString end : {"\r\n", "\n", "\r"}) {
            SCOPED_TRACE(std::string(coding.name) + (end == "\r\n" ? " CR LF" : end == "\n" ? " LF" : " CR"));
            playlistMan::reset();
            const QStringList lines{"#EXTM3U", "#EXTINF:100," + blaabaer, aeoeaa, "#EXTINF:100,Other", "other.mp3",
                                    uber};
            writeFile(file, encodeAs(coding, lines.join(end) + end));
            open(file);
            ASSERT_EQ(titles(), QStringList({blaabaer, "Other", QString::fromUtf8("\xC3\x9C" "ber")}));
            for (int n = 1; n <= 3; ++n)
                EXPECT_FALSE(playlistMan::getSongReference(n)->offline()) << n;

            answerConfirm("Delete the file as well?", 2);
            playlistMan::trashSong(2);
            playlistMan::savePlaylist();
            EXPECT_FALSE(playlistMan::isDirty());
            const QString expected = "#EXTM3U" + end + "#EXTINF:100," + blaabaer + end +
                                     ownLines(1, end, {"ARTIST", "ALBUM"}) + aeoeaa + end + "#EXTINF:," +
                                     QString::fromUtf8("\xC3\x9C" "ber") + end +
                                     ownLines(2, end, {"ARTIST", "ALBUM", "TITLE"}) + uber + end;
            const QByteArray saved = readFile(file);
            EXPECT_EQ(saved.toHex().toStdString(), encodeAs(coding, expected).toHex().toStdString());

            // Read again and saved again: the same bytes.
            playlistMan::reset();
            playlistMan::loadPlaylistContents(win(file));
            EXPECT_EQ(titles(), QStringList({blaabaer, QString::fromUtf8("\xC3\x9C" "ber")}));
            playlistMan::savePlaylist();
            EXPECT_EQ(readFile(file).toHex().toStdString(), saved.toHex().toStdString());

            // The list as a recovered copy after a crash, saved to its own file.
            ASSERT_TRUE(playlistMan::writeCopy(win(tmp("copy.m3u"))));
            playlistMan::reset();
            ASSERT_TRUE(playlistMan::openRecovered(win(tmp("copy.m3u")), win(file)));
            playlistMan::savePlaylist();
            EXPECT_EQ(readFile(file).toHex().toStdString(), saved.toHex().toStdString());
        }
}

// Each line of a playlist is saved back with its own end, and a last line without one stays
// so, in every encoding; a song added since gets the first line's end, as does the line that
// then is no longer the last.
TEST_F(OtherPlayersLists, EachLineIsSavedBackWithItsOwnEnd)
{
    const QString aeoeaa = QString::fromUtf8("\xC3\xA6\xC3\xB8\xC3\xA5.mp3"); // æøå.mp3
    writeFile(tmp("lists/" + aeoeaa), "1234");
    writeFile(tmp("lists/other.mp3"), "12");
    const QString file = tmp("lists/ends.m3u");
    // The end of line i of `count` lines, and the first line's end.
    struct Form {
        const char* name;
        std::function<QString(int i, int count)> end;
        QString first;
    };
    const QList<Form> forms{
        {"CR LF first, then LF and CR in turn, the last without an end",
         [](int i, int count) { return i == 0 ? "\r\n" : i == count - 1 ? "" : i % 2 ? "\n" : "\r"; }, "\r\n"},
        {"LF first, then a blank line ended by CR, one CR LF line, the last ended by CR",
         [](int i, int count) { return i == 0 ? "\n\r" : i == 3 ? "\r\n" : i == count - 1 ? "\r" : "\n"; }, "\n"},
        {"CR LF throughout, the last without an end",
         [](int i, int count) { return i == count - 1 ? "" : "\r\n"; }, "\r\n"},
        {"CR first, the rest LF", [](int i, int) { return i == 0 ? "\r" : "\n"; }, "\r"},
    };
    const QRegularExpression lineEnd("\r\n|\r|\n");
    for (const Coding& coding : kCodings)
        for (const Form& form : forms) {
            SCOPED_TRACE(std::string(coding.name) + ", " + form.name);
            playlistMan::reset();
            writeFile(file, encodeAs(coding, "#EXTM3U\r\n#EXTINF:100,Blue\r\n" + aeoeaa +
                                                 "\r\n#EXTINF:100,Other\r\nother.mp3\r\n"));
            open(file);
            ASSERT_EQ(playlistMan::getSongCount(), 2);
            // The lines the program saves for that list, with the form's ends.
            QStringList lines = ("#EXTM3U\r\n#EXTINF:100,Blue\r\n" + ownLines(1, "\r\n") + aeoeaa +
                                 "\r\n#EXTINF:100,Other\r\n" + ownLines(2, "\r\n") + "other.mp3")
                                    .split("\r\n");
            QString mixed;
            for (int i = 0; i < lines.size(); ++i)
                mixed += lines[i] + form.end(i, static_cast<int>(lines.size()));
            const QByteArray bytes = encodeAs(coding, mixed);
            writeFile(file, bytes);

            playlistMan::reset();
            open(file);
            ASSERT_EQ(playlistMan::getSongCount(), 2);
            playlistMan::setDirty(true);
            playlistMan::savePlaylist();
            EXPECT_EQ(readFile(file).toHex().toStdString(), bytes.toHex().toStdString());

            // A song added: its lines, and the line that was last, end as the first line does.
            song added = makeSong("Added", "added");
            playlistMan::addSong(added, "true", true);
            playlistMan::savePlaylist();
            if (coding.unit > 1)
                continue; // the wide forms were compared byte for byte above
            const QString& first = form.first;
            const QString lastEnd = form.end(static_cast<int>(lines.size()) - 1, static_cast<int>(lines.size()));
            const QString kept = mixed.chopped(lastEnd.size()) + (lastEnd.isEmpty() ? first : lastEnd);
            const QByteArray after = readFile(file).mid(coding.mark.size());
            const QString text = coding.eightBit ? QString::fromLatin1(after) : QString::fromUtf8(after);
            ASSERT_TRUE(text.startsWith(kept)) << text.toStdString();
            const QString rest = text.mid(kept.size());
            EXPECT_TRUE(rest.endsWith("Added.mp3" + first)) << rest.toStdString();
            for (const QRegularExpressionMatch& m : lineEnd.globalMatch(rest))
                EXPECT_EQ(m.captured(), first) << rest.toStdString();
        }
}

// The program's own lines never keep an 8-bit playlist from being saved in its code page: the
// artist "µ-Ziq" given keeps its micro sign (the album guessed from the folder of that name is
// no value of the file's, and is not written), and a text the code page has no code for (a
// tag's title in Greek) goes without its value, which the entry takes again from its song when
// read. No question is asked.
TEST_F(OtherPlayersLists, TheProgramsOwnLinesNeverKeepAnEightBitPlaylistFromItsCodePage)
{
    const QString micro = QString::fromUtf8("\xC2\xB5-Ziq");
    const QString entry = micro + "\\" + micro + " - Brace Yourself.mp3";
    writeFile(tmp("lists/" + micro + "/" + micro + " - Brace Yourself.mp3"), "1234");
    const QString file = tmp("lists/micro.m3u");
    const QByteArray original = ("#EXTM3U\r\n#EXTINF:200,Brace Yourself\r\n" + entry + "\r\n").toLatin1();
    ASSERT_TRUE(original.contains("\xB5-Ziq\\\xB5-Ziq - Brace"));
    writeFile(file, original);
    open(file);
    ASSERT_EQ(titles(), QStringList({"Brace Yourself"}));
    EXPECT_FALSE(playlistMan::getSongReference(1)->offline());
    EXPECT_EQ(playlistMan::getSongReference(1)->album(), QString::fromUtf8("\xC2\xB5-ziq"));

    playlistMan::getSongReference(1)->rating(20);
    playlistMan::getSongReference(1)->artist(micro);
    playlistMan::setDirty(true);
    playlistMan::savePlaylist(); // no question
    EXPECT_FALSE(playlistMan::isDirty());
    EXPECT_EQ(readFile(file).toHex().toStdString(),
              ("#EXTM3U\r\n#EXTINF:200,Brace Yourself\r\n" + ownLines(1, "\r\n", {"ALBUM"}) + entry + "\r\n")
                  .toLatin1()
                  .toHex()
                  .toStdString());

    // A title in Greek: the title lines go without it; the entry is the same file.
    const QString greek = QString::fromUtf8("\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"); // Αθήνα
    playlistMan::getSongReference(1)->title(greek);
    playlistMan::setDirty(true);
    const QString own = ownLines(1, "\r\n", {"ALBUM"});
    playlistMan::savePlaylist(); // no question
    EXPECT_FALSE(playlistMan::isDirty());
    const QString withoutTitle = QString(own).replace("#VQ_TITLE:" + greek, "#VQ_TITLE:");
    ASSERT_NE(withoutTitle, own);
    EXPECT_EQ(readFile(file).toHex().toStdString(),
              ("#EXTM3U\r\n#EXTINF:200,\r\n" + withoutTitle + entry + "\r\n").toLatin1().toHex().toStdString());
    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(file));
    EXPECT_EQ(titles(), QStringList({"Brace Yourself"}));
    EXPECT_EQ(playlistMan::getSongReference(1)->rating(), 20);
}

// A file is UTF-8 only when every line of it is: a line that is not valid UTF-8 makes it 8-bit,
// however many lines are UTF-8. Its names then read right, its songs are found, and its save
// keeps its bytes.
TEST_F(OtherPlayersLists, OneLineThatIsNotUTF8MakesThePlaylistEightBit)
{
    writeFile(tmp("lists/" + QString::fromUtf8("caf\xC3\xA9.mp3")), "123");
    writeFile(tmp("lists/" + QString::fromUtf8("cr\xC3\xA8me.mp3")), "1234");
    writeFile(tmp("lists/plain.mp3"), "12");
    const QString cafe = QString::fromUtf8("Caf\xC3\xA9");
    const QString mangled = QString::fromUtf8("\xC3\x83\xC2\xA9"); // "é" in UTF-8 read in the code page
    struct Case {
        const char* name;
        QByteArray text;
        QStringList titles;
    };
    const QList<Case> cases{
        {"one 8-bit line alone", "#EXTM3U\r\n#EXTINF:10,Cafe\r\ncaf\xE9.mp3\r\n#EXTINF:10,Plain\r\nplain.mp3\r\n",
         {"Cafe", "Plain"}},
        {"two 8-bit lines against one UTF-8 line",
         "#EXTM3U\r\n#EXTINF:10,Caf\xE9\r\ncaf\xE9.mp3\r\n#EXTINF:10,Creme\r\ncr\xE8me.mp3\r\n"
         "#EXTINF:10,Plain \xC3\xA9\r\nplain.mp3\r\n",
         {cafe, "Creme", "Plain " + mangled}},
        {"one 8-bit line against one UTF-8 line",
         "#EXTM3U\r\n#EXTINF:10,Plain \xC3\xA9\r\nplain.mp3\r\n#EXTINF:10,Cafe\r\ncaf\xE9.mp3\r\n",
         {"Plain " + mangled, "Cafe"}},
    };
    const QString file = tmp("lists/edge.m3u");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playlistMan::reset();
        writeFile(file, c.text);
        open(file);
        ASSERT_EQ(titles(), c.titles);
        for (int n = 1; n <= playlistMan::getSongCount(); ++n)
            EXPECT_FALSE(playlistMan::getSongReference(n)->offline()) << n;
        playlistMan::setDirty(true);
        playlistMan::savePlaylist();
        const QByteArray saved = readFile(file);
        EXPECT_EQ(withoutOwnLines(saved).toStdString(), c.text.toStdString());
        // The program's own lines are 8-bit too: a title read from UTF-8 bytes goes back as those bytes.
        EXPECT_FALSE(saved.contains("\xC3\x83"));
    }
}

// A file the program cannot read as text is not opened, and so never saved over: UTF-16
// without its mark, or marked but broken. The list and its own file stay as they were.
TEST_F(OtherPlayersLists, AFileThatIsNoTextIsNeitherOpenedNorSavedOver)
{
    const QString own = tmp("lists/own.m3u");
    writeFile(own, "#EXTM3U\r\n#EXTINF:10,Song A\r\n../music/a.mp3\r\n");
    const QString text = "#EXTM3U\r\na.mp3\r\n";
    const QList<std::pair<const char*, QByteArray>> files{
        {"UTF-16 without its mark", encodeAs({"", "", 2}, text)},
        {"UTF-16 of an odd length", encodeAs(kCodings[3], text).chopped(1)},
        {"UTF-16 with half a pair", encodeAs(kCodings[3], "#EXTM3U\r\n" + QString(QChar(0xD800)) + "a.mp3\r\n")},
        {"UTF-32 beyond the last character", encodeAs(kCodings[5], text) + QByteArray("\0\0\x11\0", 4)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        playlistMan::reset();
        open(own);
        ASSERT_EQ(titles(), QStringList({"Song A"}));
        const QString other = tmp("lists/other.m3u");
        writeFile(other, bytes);
        open(other); // no question: nothing was read
        EXPECT_EQ(titles(), QStringList({"Song A"}));
        EXPECT_EQ(playlistMan::getPlaylistFile(), win(own));
        EXPECT_TRUE(status().startsWith("Could not read the playlist file")) << status().toStdString();
        playlistMan::setDirty(true);
        playlistMan::savePlaylist();
        EXPECT_EQ(readFile(other), bytes);
    }
}
