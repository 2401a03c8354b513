#include "platform/MediaPlayer.h"
#include "platform/fs.h"
#include "platform/textfile.h"
#include "playlist/playlistTest.h"
#include "support/mutate.h"
#include "robustness/records.h"
#include <QUrl>

namespace {

struct Entry {
    QString id, title, artist, album, genre, volume, file;
    int rating = 0;
    bool bookmarked = false;
    double size = 0;
    bool operator==(const Entry&) const = default;
};

// The songs of the playlist as its file keeps them.
QList<Entry> listed()
{
    QList<Entry> out;
    for (int n = 1; n <= playlistMan::getSongCount(); ++n) {
        songPtr s = playlistMan::getSongReference(n);
        // A file named either way ("E:\\a/b", "E:\\a\\b") is the same file.
        const QString path = s->fullFilenameWithPath(true);
        const QString host = fs::host(path);
        out << Entry{s->IDnum(), s->title(), s->artist(), s->album(), s->genre(), s->volumeLabel(),
                     host.isEmpty() ? path : host, s->rating(), s->bookmarked(), s->fileSize()};
    }
    return out;
}

class PlaylistRobustness : public PlaylistTest {
protected:
    // Feeds damaged copies of a playlist whose songs and lists lie in the folder `dir` (under
    // the test's root and on the player drive); returns the number of inputs fed.
    int loadDamagedPlaylists(const QString& dir, const mutate::Limits& limits);
};

}

int PlaylistRobustness::loadDamagedPlaylists(const QString& dir, const mutate::Limits& limits)
{
    // One song of each way a path is written: drive letter, host path, relative to the playlist,
    // file URL, Windows-relative; every file exists, each of its own size.
    struct Block {
        QString id, title, line, hostFile;
    };
    const QList<Block> blocks{
        {"11", QString::fromUtf8("\xC3\x84rger"),
         "E:\\" + QString(dir).replace('/', '\\') + QString::fromUtf8("Music\\\xC3\x84rger.mp3"),
         playerDir() + "/" + dir + QString::fromUtf8("Music/\xC3\x84rger.mp3")},
        {"2222", "Two", tmp(dir + "music/b b.mp3"), tmp(dir + "music/b b.mp3")},
        {"333333", "Three", "sub/c.mp3", tmp(dir + "lists/sub/c.mp3")},
        {"44444444", "Four", QString::fromUtf8(QUrl::fromLocalFile(tmp(dir + "music/d d.mp3")).toEncoded()),
         tmp(dir + "music/d d.mp3")},
        {"5555555555", "Five", "..\\music\\e.mp3", tmp(dir + "music/e.mp3")},
    };
    QByteArray seed = "#EXTM3U\r\n";
    QList<QList<QByteArray>> seedBlocks;
    for (int i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        writeFile(b.hostFile, QByteArray(i + 1, 'x'));
        const QByteArray text = ("#EXTINF:" + QString::number(100 + i) + ",B\xC3\xA4nde - " + b.title + "\r\n#VQ_IDNUM:" +
                                 b.id + "\r\n#VQ_ARTIST:B\xC3\xA4nde\r\n#VQ_ALBUM:Erste\r\n#VQ_TITLE:" + b.title +
                                 "\r\n#VQ_GENRE:Rock\r\n#VQ_RATING:" + QString::number(20 * i) +
                                 "\r\n#VQ_VOLUME:VOL" + QString::number(i) + "\r\n#VQ_BOOKMARK:" +
                                 (i == 2 ? "True" : "False") + "\r\n" + b.line + "\r\n")
                                    .toUtf8();
        seed += text;
        seedBlocks << byteLines(text);
    }
    // A list as other players write it: bare paths with blanks around them, a name whose guessed
    // title ends in a blank ("take_"), a line naming a folder.
    writeFile(tmp(dir + "music/take_.mp3"), "123456");
    const QByteArray bare = tmp(dir + "music/take_.mp3").toUtf8() + "\n#EXTINF:201,Someone - B\n  " +
                            tmp(dir + "music/b b.mp3").toUtf8() + "  \nsub/c.mp3\n" +
                            win(tmp(dir + "music")).toUtf8() + "\\\n";

    // The playlist open before the damaged one: it must never take the damaged one's songs.
    const QString keep = tmp(dir + "lists/keep.m3u");
    const QByteArray keepBytes = "#EXTM3U\r\n#VQ_IDNUM:7\r\n" + blocks[1].line.toUtf8() + "\r\n";
    writeFile(keep, keepBytes);
    const QString list = tmp(dir + "lists/mix.m3u");

    QStringList unexpected;
    dialogs::setResponder([&](const dialogs::Question& q) -> QVariant {
        if (q.kind == dialogs::Kind::MsgBox && q.text == "Append new entries to existing ones?")
            return dialogs::vbNo;
        if (q.kind == dialogs::Kind::SaveFile)
            return QString(); // cancelled
        unexpected << q.text;
        return q.kind == dialogs::Kind::MsgBox ? QVariant(dialogs::vbCancel) : QVariant(QString());
    });

    return mutate::run({seed, "#EXTM3U\n" + bare}, 1601, [&](const QByteArray& bytes) {
        playlistMan::reset();
        playlistMan::loadPlaylistContents(win(keep));
        ASSERT_EQ(playlistMan::getSongCount(), 1);
        writeFile(list, bytes);
        playlistMan::loadPlaylistContents(win(list));
        ASSERT_TRUE(unexpected.isEmpty()) << unexpected.join(" | ").toStdString();
        const QList<Entry> loaded = listed();
        const QList<QByteArray> lines = byteLines(bytes);
        ASSERT_LE(loaded.size(), lines.size());
        for (const Entry& e : loaded) {
            ASSERT_LE(e.title.size(), bytes.size());
            ASSERT_LE(e.id.size(), bytes.size() + 40);
        }

        if (playlistMan::getPlaylistFile() == win(keep)) {
            // No text at all (a NUL byte, a broken wide encoding): it was not opened, and the
            // playlist open before stays as it was, its file untouched.
            ASSERT_EQ(playlistMan::getSongCount(), 1);
            ASSERT_EQ(readFile(keep), keepBytes);
            return;
        }
        if (playlistMan::getPlaylistFile() != win(list)) {
            // Read only in part: the list belongs to no file, so a save asks for a name and the
            // playlist open before keeps its songs.
            EXPECT_TRUE(playlistMan::getPlaylistFile().isEmpty()) << playlistMan::getPlaylistFile().toStdString();
            playlistMan::savePlaylist();
            ASSERT_EQ(readFile(keep), keepBytes);
            return;
        }
        // Read whole: every block that came through undamaged is in the list (unless an earlier
        // entry holds its ID or its file: a list holds a song once), and the save followed by a
        // new load gives the very same list.
        for (int i = 0; i < blocks.size(); ++i) {
            if (!standsWhole(lines, seedBlocks[i]))
                continue;
            const Block& b = blocks[i];
            const bool found = std::any_of(loaded.begin(), loaded.end(), [&](const Entry& e) {
                return e.id == b.id && e.title == b.title && e.artist == QString::fromUtf8("B\xC3\xA4nde") &&
                       e.file == b.hostFile && e.rating == 20 * i && e.bookmarked == (i == 2);
            });
            const bool heldBefore = std::any_of(loaded.begin(), loaded.end(), [&](const Entry& e) {
                return e.id == b.id || (e.file.section('/', -1) == b.hostFile.section('/', -1) && e.size == i + 1);
            });
            EXPECT_TRUE(found || heldBefore) << "lost " << b.id.toStdString() << " from:\n" << bytes.left(2000).toStdString();
        }
        playlistMan::savePlaylist();
        ASSERT_FALSE(playlistMan::isDirty());
        playlistMan::reset();
        playlistMan::loadPlaylistContents(win(list));
        const QList<Entry> again = listed();
        ASSERT_EQ(again.size(), loaded.size()) << bytes.left(2000).toStdString();
        // A list read as 8-bit only for a damaged line of the program's own, which the save
        // writes anew, reads as UTF-8 the next time: the same bytes, each entry's text read the
        // other way (its file is then found by its name).
        const auto sameBytes = [](const QString& eightBit, const QString& utf8) {
            return eightBit == utf8 || (textfile::fitsAnsi(eightBit) &&
                                        QString::fromUtf8(textfile::toAnsi(eightBit)) == utf8);
        };
        const auto sameEntry = [&sameBytes](Entry a, const Entry& b) {
            for (auto field : {&Entry::id, &Entry::title, &Entry::artist, &Entry::album, &Entry::genre,
                               &Entry::volume, &Entry::file}) {
                if (!sameBytes(a.*field, b.*field))
                    return false;
                a.*field = b.*field;
            }
            a.size = b.size; // the file it names may be found now
            return a == b;
        };
        for (qsizetype i = 0; i < again.size(); ++i)
            ASSERT_TRUE(again[i] == loaded[i] || sameEntry(loaded[i], again[i]))
                << "entry " << i << ": " << loaded[i].id.toStdString() << " " << loaded[i].file.toStdString() << " / "
                << again[i].file.toStdString() << ", titles " << loaded[i].title.toStdString() << " / "
                << again[i].title.toStdString();
        ASSERT_EQ(readFile(keep), keepBytes);
    }, limits);
}

TEST_F(PlaylistRobustness, DamagedPlaylistsLoadWhatTheyHoldAndSavingKeepsTheGoodEntries)
{
    // Where the damage falls depends on the lengths of the paths in the file: two depths of
    // folder, so that what is found does not hang on the name of the temporary folder alone.
    for (const QString dir : {QString(), QString("a folder of a longer name/")}) {
        SCOPED_TRACE(dir.toStdString());
        loadDamagedPlaylists(dir, {.count = 400});
        if (HasFatalFailure())
            return;
    }
}

TEST_F(PlaylistRobustness, TheMediaPlayerPlaysTheLinesOfADamagedTemporaryPlaylist)
{
    const QString path = playlistMan::tempPlaylistPath();
    const QString hostPath = home() + "/~tmpPlaylist.m3u";
    writeFile(playerDir() + QString::fromUtf8("/Music/\xC3\x84rger.mp3"), "x");
    writeFile(tmp("music/b b.mp3"), "xy");
    const QByteArray seed = QString::fromUtf8("E:\\Music\\\xC3\x84rger.mp3\r\n" + win(tmp("music/b b.mp3")).toUtf8() +
                                              "\r\nE:\\a\\gone.ogg\r\nhttp://example.invalid/stream.mp3\r\n")
                                .toUtf8();
    MediaPlayer player;
    int failed = 0;
    QObject::connect(&player, &MediaPlayer::Error, [&failed](const QString&) { ++failed; });
    mutate::run({seed}, 1602, [&](const QByteArray& bytes) {
        writeFile(hostPath, bytes);
        failed = 0;
        player.setURL(path);
        const QStringList entries = player.entries();
        ASSERT_LE(entries.size(), byteLines(bytes).size());
        for (const QString& e : entries) {
            ASSERT_FALSE(e.isEmpty());
            ASSERT_FALSE(e.startsWith('#'));
            ASSERT_LE(e.size(), bytes.size());
        }
        // Played to the end, one entry after the other; each one that cannot be played is
        // reported and passed over.
        int played = 0;
        for (int last = -1; player.playState() == MediaPlayer::Playing; ++played) {
            ASSERT_GT(player.currentEntry(), last);
            ASSERT_LT(player.currentEntry(), entries.size());
            last = player.currentEntry();
            player.simulatePlayState(MediaPlayer::MediaEnded);
        }
        EXPECT_EQ(player.playState(), MediaPlayer::Stopped);
        EXPECT_EQ(played + failed, entries.size());
    }, {.count = 800});
}
