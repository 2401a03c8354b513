/*
 * Exercises the MP3 player list's operations through mp3man: marking songs as played from the
 * player's settings file, the checked-file list, offline and rating changes, sending songs to the
 * playlist or the library with an optional import-folder copy, HTML export, continuous playback
 * and a drop onto a full player. Tests build their list with addSongs and read the checkmarks back
 * with checks. TearDown restores the shell opener, stops playback and resets the playlist, so no
 * test inherits another's player window or playlist songs.
 */
#include "playertest.h"
#include "library/frmAskHDDPath.h"
#include "mainwindow/frmPlayer.h"
#include <QUrl>
#include "platform/shell.h"
#include "playlist/playlistMan.h"

namespace {

constexpr double MB = 1048576;

class Mp3ListOps : public PlayerTest {
protected:
    void TearDown() override
    {
        shell::setOpener({});
        mp3man::stopPlayback();
        playlistMan::reset();
        PlayerTest::TearDown();
    }
    // Song n is named sn.mp3, is one byte long, lies in the given folder and sits at list number
    // n.
    static void addSongs(int count, const QString& folder = "C:\\Music")
    {
        for (int i = 1; i <= count; ++i) {
            song s = makeSong(QString("s%1.mp3").arg(i), 1, folder);
            mp3man::addSong(s, "f", true);
        }
    }
    // Gives one character per song in list order, x for checked and . for not, so a whole list
    // compares as one string.
    static QString checks()
    {
        QString out;
        for (int n = 1; n <= mp3man::getSongCount(); ++n)
            out += mp3man::getSongReference(n)->checked() ? "x" : ".";
        return out;
    }
};

TEST_F(Mp3ListOps, PlayedSongsFromThePlayersSettingsFile)
{
    mp3man::setDevicesForTests({"Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 100 * MB);
    addSongs(6);
    mp3man::setUnsyncedChanges(false);
    // Writes an 80-byte settings.dat on the player that is all zeros except offsets 65 and 66,
    // which take the high and low values given.
    auto settingsDat = [this](int high, int low) {
        QByteArray b(80, '\0');
        b[65] = char(high);
        b[66] = char(low);
        writeFile(playerDir() + "/settings.dat", b);
    };
    mp3man::checkPlayedSongs(); // no settings.dat: nothing
    EXPECT_EQ(checks(), "......");
    // A value of 5 marks songs 1 to 4, the songs before the fifth; the later value of 6 extends
    // the marks to song 5.
    settingsDat(0, 5);
    mp3man::checkPlayedSongs();
    EXPECT_EQ(checks(), "xxxx..");
    settingsDat(0, 6);
    mp3man::checkPlayedSongs();
    EXPECT_EQ(checks(), "xxxxx.");
    // 7 lies past the six-song list, so an error is logged and the marks stay as they were.
    settingsDat(0, 7);
    mp3man::checkPlayedSongs();
    EXPECT_EQ(checks(), "xxxxx.");
    EXPECT_TRUE(log().contains("Error: found mp3 player's last played song (7) however that's higher"));
    // With 128 in the high byte the marks stay as they were.
    settingsDat(128, 1);
    mp3man::checkPlayedSongs();
    EXPECT_EQ(checks(), "xxxxx.");
    settingsDat(0, 1);
    mp3man::setUnsyncedChanges(true);
    mp3man::checkPlayedSongs();
    EXPECT_EQ(checks(), "xxxxx.");
}

TEST_F(Mp3ListOps, CheckedFilesForceOfflineAndRating)
{
    addSongs(3);
    EXPECT_EQ(mp3man::getCheckedFileList(), "");
    // With nothing checked, forceOffline still flags unsynced changes.
    mp3man::forceOffline();
    EXPECT_TRUE(mp3man::unsyncedChanges());
    mp3man::checkSong(1, "true");
    mp3man::checkSong(3, "true");
    // Checked songs come back as full quoted paths in list order, separated by one space; with
    // none checked the result is an empty string.
    EXPECT_EQ(mp3man::getCheckedFileList(), "\"C:\\Music\\s1.mp3\" \"C:\\Music\\s3.mp3\"");
    mp3man::forceOffline();
    EXPECT_TRUE(mp3man::getSongReference(1)->offline());
    EXPECT_FALSE(mp3man::getSongReference(2)->offline());

    mp3man::setSongRating(2, 30);
    EXPECT_EQ(mp3man::getSongReference(2)->rating(), 30);
    // Song 9 lies past the three-song list, so the call only logs an error.
    mp3man::setSongRating(9, 30);
    EXPECT_TRUE(log().contains("Error in mp3man.setSongRating() : supplied songNum (9) is invalid"));
}

TEST_F(Mp3ListOps, SendingToOtherLists)
{
    addSongs(3);
    mp3man::checkSong(1, "true");
    mp3man::checkSong(3, "true");
    frmSettings* st = frmSettings::get();
    st->chkLibHDDCopy->setChecked(false);
    mp3man::sendSongsToAnotherMode(3, 2); // unchecked: that song alone
    EXPECT_EQ(playlistMan::getSongCount(), 1);
    mp3man::sendSongsToAnotherMode(3, 3); // checked: every checked song, the one already there refused
    EXPECT_EQ(playlistMan::getSongCount(), 3);

    // Both hard-drive settings: the folder question comes first, and a cancel sends nothing.
    st->chkLibHDDCopy->setChecked(true);
    st->chkAskLibHDDCopyPath->setChecked(true);
    // The modal returns without accepting a folder, which the code treats as an empty path and
    // logs as a user abort.
    expectModal("Import Folder", [](QWidget*) { return 0; });
    mp3man::sendSongsToAnotherMode(0, 1);
    EXPECT_EQ(libraryMan::getSongCount(), 0);
    EXPECT_TRUE(log().contains("copy to hard drive path is empty, user aborted?"));
    st->chkLibHDDCopy->setChecked(false);
    st->chkAskLibHDDCopyPath->setChecked(false);
    playlistMan::reset();
}

TEST_F(Mp3ListOps, TheImportFolderCopyRunsOnlyWhenTheUserChoseAFolder)
{
    fastClock();
    frmSettings* st = frmSettings::get();
    st->chkShowBat->setChecked(false);
    st->chkLibHDDCopy->setChecked(true);
    st->chkAskLibHDDCopyPath->setChecked(true);
    st->txtLibHDDCopyPath->setText(win(tmp("default")));
    // The song's file lies on the player drive E:, which the test serves from playerDir(); the
    // copy reads its 300 bytes from there.
    writeFile(playerDir() + "/song.mp3", QByteArray(300, 's'));
    song s = makeSong("song.mp3", 300, "E:");
    mp3man::addSong(s, "f", true);

    // Cancel in the import folder window: nothing is copied anywhere.
    expectModal("Import Folder", [](QWidget* w) {
        static_cast<frmAskHDDPath*>(w)->pbCancelClick();
        return 0;
    });
    mp3man::sendSongsToAnotherMode(0, 1);
    EXPECT_FALSE(QFile::exists(tmp("default/song.mp3")));
    EXPECT_EQ(libraryMan::getSongCount(), 0);

    // A folder chosen: the song is copied there and the library points at the copy.
    expectModal("Import Folder", [this](QWidget* w) {
        auto* f = static_cast<frmAskHDDPath*>(w);
        f->txtPath->setText(win(tmp("chosen")));
        f->pbAcceptClick();
        return 0;
    });
    mp3man::sendSongsToAnotherMode(0, 1);
    EXPECT_EQ(readFile(tmp("chosen/song.mp3")), QByteArray(300, 's'));
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    // The library entry points at the chosen folder, not at the song's folder on E:.
    EXPECT_EQ(libraryMan::getSongReference(s.IDnum())->folder(), win(tmp("chosen")));
    EXPECT_FALSE(QFile::exists(tmp("default/song.mp3")));
    st->chkLibHDDCopy->setChecked(false);
    st->chkAskLibHDDCopyPath->setChecked(false);
    // Resets the library's copy path so that later tests start without one.
    libraryMan::setHDDCopyPath(QString());
}

TEST_F(Mp3ListOps, HtmlExportOfTheShownSongs)
{
    // Players 1 and 2 get room and player 3 only a label; the list title names A and B alone.
    mp3man::setDevicesForTests({"Standard", "Standard", "Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 100 * MB);
    mp3man::setDeviceSpaceForTests(2, 100 * MB);
    mp3man::setDeviceLabelForTests(1, "A");
    mp3man::setDeviceLabelForTests(2, "B");
    mp3man::setDeviceLabelForTests(3, "Lost");
    EXPECT_EQ(mp3man::listTitle(), "MP3 Player / A / B");
    addSongs(3);

    const QString path = win(tmp("list.html"));
    expectMsgBox("You have not selected any fields to print", dialogs::vbOK);
    // An empty first field leaves no fields to print, so the box appears and no file is written.
    mp3man::exportHTML(path, {"", "Title"});
    EXPECT_FALSE(QFile::exists(tmp("list.html")));

    QString opened;
    shell::setOpener([&opened](const QString& a) {
        opened = a;
        return true;
    });
    mp3man::applyFilter("title", "s3");
    expectMsgBox("would you like to view it now?", dialogs::vbYes);
    // Printing stops at the empty field, so only Artist is exported, and only for the one song the
    // s3 filter shows.
    mp3man::exportHTML(path, {"Artist", "", "Title"});
    const QString html = QString::fromUtf8(readFile(tmp("list.html")));
    EXPECT_TRUE(html.contains("colspan=2><strong>MP3 Player / A / B</strong>"));
    // Only the shown song, and only the fields before the first empty one.
    EXPECT_TRUE(html.contains(" <td align=center>3</td>"));
    EXPECT_FALSE(html.contains(" <td align=center>1</td>"));
    EXPECT_FALSE(html.contains(">Title<"));
    // The Yes answer opens the file through the shell opener, which receives it as a file URL.
    EXPECT_EQ(opened, QUrl::fromLocalFile(tmp("list.html")).toString());
}

TEST_F(Mp3ListOps, ContinuousPlaybackSkipsMissingFilesAndWraps)
{
    // opnSongPlayer[0] selects the built-in player window that the assertions below inspect.
    frmSettings::get()->opnSongPlayer[0]->setChecked(true);
    for (int i = 1; i <= 3; ++i)
        if (i != 2)
            writeFile(tmp(QString("play/s%1.mp3").arg(i)), "x");
    // s2.mp3 is never written, so song 2's file is missing.
    addSongs(3, win(tmp("play")));
    const QString folder = win(tmp("play"));

    // Checkmarked songs play in the player window, through the temporary playlist.
    mp3man::checkSong(1, "true");
    mp3man::checkSong(3, "true");
    mp3man::playCheckedSongs();
    ASSERT_TRUE(frmPlayer::exists());
    EXPECT_TRUE(frmPlayer::get()->isVisible());
    // The two checked songs play through ~tmpPlaylist.m3u in the app folder, and continuous play
    // stays off.
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), appPath() + "\\~tmpPlaylist.m3u");
    EXPECT_EQ(frmPlayer::get()->wmp->entries(), QStringList({tmp("play/s1.mp3"), tmp("play/s3.mp3")}));
    EXPECT_EQ(status(), "Playing 2 songs.");
    EXPECT_FALSE(mp3man::continuousPlay());
    mp3man::checkSong(1, "false");
    mp3man::checkSong(3, "false");

    mp3man::playCheckedSongs(); // nothing checkmarked: from the first song (no row selected)
    EXPECT_TRUE(mp3man::continuousPlay());
    EXPECT_TRUE(frmMain::get()->tmrPlayback->isActive());
    EXPECT_EQ(mp3man::getPlayingSongID(), mp3man::getSongID(1));
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), folder + "\\s1.mp3");
    playerReachesEnd(); // song 2 is missing
    EXPECT_EQ(mp3man::getPlayingSongID(), mp3man::getSongID(3));
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), folder + "\\s3.mp3");
    playerReachesEnd(); // round to the first
    EXPECT_EQ(mp3man::getPlayingSongID(), mp3man::getSongID(1));
    EXPECT_EQ(listman::getPlayingSongID(), mp3man::getSongID(1));
    // A second call while continuous play runs stops it, closes the player window and stops the
    // playback timer.
    mp3man::playCheckedSongs(); // again: stops
    EXPECT_FALSE(mp3man::continuousPlay());
    EXPECT_FALSE(frmPlayer::exists());
    EXPECT_FALSE(frmMain::get()->tmrPlayback->isActive());

    // With the system's player chosen, Cancel starts nothing; OK switches to the built-in one.
    frmSettings::get()->opnSongPlayer[1]->setChecked(true);
    expectMsgBox("This is a 3 function button", dialogs::vbCancel);
    mp3man::startContinuousPlay();
    EXPECT_FALSE(mp3man::continuousPlay());
    expectMsgBox("This is a 3 function button", dialogs::vbOK);
    mp3man::startContinuousPlay();
    EXPECT_TRUE(mp3man::continuousPlay());
    EXPECT_TRUE(frmSettings::get()->opnSongPlayer[0]->isChecked());

    // No playable file at all: one pass over the list, then it stops.
    mp3man::stopPlayback();
    mp3man::clearSongs();
    addSongs(2, "C:\\nowhere");
    mp3man::startContinuousPlay();
    EXPECT_FALSE(mp3man::continuousPlay());
}

}

TEST_F(Mp3ListOps, ADropOnAFullPlayerIsLoggedInItsOwnWords)
{
    mp3man::setDevicesForTests({"Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 1 * MB);
    // The two songs need 0.8 + 0.8 MB on a 1 MB player, so b.mp3 leaves player 1 full, though both
    // songs stay on the list.
    for (const char* name : {"a.mp3", "b.mp3"}) { // the second does not fit
        song s = makeSong(name, 0.8 * MB);
        mp3man::addSong(s, "f", true);
    }
    ASSERT_TRUE(mp3man::getDevice(1).full);
    writeFile(tmp("drop/new.mp3"), QByteArray(2000, 'x'));
    // Removing the log lets the checks below see only the lines written by the drop.
    QFile::remove(home() + "/debug.log");
    mp3man::addDroppedFile(win(tmp("drop/new.mp3")));
    EXPECT_EQ(mp3man::getSongCount(), 2);
    const QString log = QString::fromUtf8(readFile(home() + "/debug.log"));
    EXPECT_TRUE(log.contains("Failed to add new song to mp3 player, there wasn't enough free space"));
    // The failure is reported in its own message, with no generic "Error in" line.
    EXPECT_FALSE(log.contains("Error in")) << log.toStdString();
}
