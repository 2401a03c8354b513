/*
 * Tests playing songs when the second song player option is chosen, so that songs and playlists go
 * to the desktop's opener. SetUp clears the shell's opener override, gives the MP3 player list a
 * test device with space, resets the mix disc, turns off the confirmations and the track-number
 * file names, and writes two small music files, one with a non-ASCII name. lists() describes each
 * of the four lists by how it adds, checkmarks and plays songs, and fill() puts the same three
 * songs into any of them. The tests then compare what the desktop handler received with the songs
 * whose files exist.
 */
#include "mainWindowTest.h"
#include "mixdisc/mixDiscMan.h"
#include "players/mp3man.h"
#include "platform/shell.h"
#include "support/desktopHandler.h"
#include <QFileInfo>
#include <functional>

// With "My computer's default media player" chosen, songs and playlists go to the desktop's
// real opener, which hands them to a player of the test's own.
namespace {
class DesktopPlayer : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // An empty opener lets the desktop's own opener be used, and the DesktopHandler in each
        // test records what it receives.
        shell::setOpener({});
        mp3man::clearSongs();
        mp3man::setDevicesForTests({"Standard"}, {});
        mp3man::setDeviceSpaceForTests(1, 1e9);
        mixDiscMan::reset();
        frmSettings* s = frmSettings::get();
        s->chkNoDissolve->setChecked(true);
        s->chkConfirmMove->setChecked(false);
        s->chkTrackNumFilename->setChecked(false);
        s->opnSongPlayer[1]->setChecked(true);
        writeFile(tmp("music/one song.mp3"), "1");
        writeFile(tmp("music/\xc3\x9c" "ber zwei.mp3"), "22");
    }
    void TearDown() override
    {
        mp3man::clearSongs();
        mp3man::setDevicesForTests({}, {});
        mixDiscMan::reset();
        MainWindowTest::TearDown();
    }

    struct List {
        const char* name;
        std::function<void(song&)> add;
        std::function<void(int)> check;
        std::function<void()> playChecked;
        std::function<void()> playFirst;
    };
    static std::vector<List> lists()
    {
        return {
            {"library", [](song& s) { libraryMan::addSongObject(s, "f"); },
             [](int n) { libraryMan::songAt(n)->setChecked("true"); }, [] { libraryMan::playCheckedSongs(); },
             [] { libraryMan::playSong(1); }},
            {"mp3 player", [](song& s) { mp3man::addSong(s, "f", true); }, [](int n) { mp3man::checkSong(n, "true"); },
             [] { mp3man::playCheckedSongs(); }, [] { mp3man::playSong(1); }},
            {"mix disc", [](song& s) { mixDiscMan::addSong(s, "f", true); },
             [](int n) { mixDiscMan::checkSong(n, "true"); }, [] { mixDiscMan::playCheckedSongs(); },
             [] { mixDiscMan::playSong(1); }},
            {"playlist", [](song& s) { playlistMan::addSong(s, "f", true); },
             [](int n) { playlistMan::checkSong(n, "true"); }, [] { playlistMan::playCheckedSongs(); },
             [] { playlistMan::playSong(1); }},
        };
    }
    // Two songs with files and one without, all checkmarked.
    void fill(const List& l)
    {
        const std::pair<QString, QString> files[] = {{"music", "one song.mp3"},
                                                     {"music", QString::fromUtf8("\xc3\x9c" "ber zwei.mp3")},
                                                     {"gone", "missing.mp3"}};
        // n follows the order of adding, so each song is checkmarked at its 1-based place; this
        // assumes the list starts empty.
        int n = 0;
        for (const auto& [folder, name] : files) {
            song s;
            // Each song's folder is given in Windows form; the "gone" folder is never written, so
            // its song has no file.
            s.init(0, 1, name, name, win(tmp(folder)), false, QString(), QString());
            s.title(name);
            l.add(s);
            l.check(++n);
        }
    }
};
}

TEST_F(DesktopPlayer, EveryListHandsTheDesktopsPlayerPlaylistsAndSongsItCanOpen)
{
    DesktopHandler desktop(tmp("desktop"));
    writeFile(tmp("kind.m3u"), (tmp("music/one song.mp3") + "\r\n").toUtf8());
    ASSERT_TRUE(desktop.registerFor(tmp("kind.m3u")));
    ASSERT_TRUE(desktop.registerFor(tmp("music/one song.mp3")));
    const QString tempPlaylist = home() + "/~tmpPlaylist.m3u";
    const QStringList playable{tmp("music/one song.mp3"), tmp(QString::fromUtf8("music/\xc3\x9c" "ber zwei.mp3"))};

    // The handler keeps what it received across all four lists, so these counts skip what the
    // earlier lists produced.
    int linesBefore = 0, argsBefore = 0;
    for (const List& l : lists()) {
        SCOPED_TRACE(l.name);
        fill(l);
        l.playChecked();
        const QStringList got = desktop.playlistLines().mid(linesBefore);
        linesBefore += got.size();
        EXPECT_EQ(desktop.arguments().mid(argsBefore), QStringList{tempPlaylist});
        // Every line names a file the player can open: the host path of each song found.
        EXPECT_EQ(got, playable);
        for (const QString& line : got)
            EXPECT_TRUE(QFileInfo(line).isFile()) << line.toStdString();

        // One song alone: its host file.
        l.playFirst();
        // Skipping this list's playlist argument leaves the single song's host file.
        EXPECT_EQ(desktop.arguments().mid(argsBefore + 1), QStringList{playable[0]});
        argsBefore = desktop.arguments().size();
        EXPECT_FALSE(frmPlayer::exists() && frmPlayer::get()->isVisible());
    }
}

TEST_F(DesktopPlayer, WhenNoProgramOnTheDesktopTakesItTheUserIsTold)
{
    DesktopHandler desktop(tmp("desktop")); // no handler for anything
    const List l = lists()[0];
    fill(l);
    // Each message is queued before the play that shows it: first for the temporary playlist, then
    // for the single song's file.
    expectMsgBox("No program on this computer opens " + appPath() + "\\~tmpPlaylist.m3u", dialogs::vbOK);
    l.playChecked();
    expectMsgBox("No program on this computer opens " + win(tmp("music")) + "\\one song.mp3", dialogs::vbOK);
    l.playFirst();
    EXPECT_NE(f->windowTitle(), "Playing: one song.mp3");
    EXPECT_TRUE(debugLog().contains("Error in song.play() : no program of this computer took")) << debugLog().toStdString();
    EXPECT_TRUE(desktop.arguments().isEmpty());
}
