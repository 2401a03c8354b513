// The look at each copy of the MP3 Player list after its players are explored.
#include "playertest.h"
#include "support/fileLooks.h"
#include "support/loopMeter.h"
#include <QCheckBox>

namespace {

class PlayerLooks : public PlayerTest {};

// After the players are explored every copy of the list is looked for on its player: the player's
// folder, which holds hundreds of other files and none of the copies, is listed once for all of
// them, and each copy is found offline or not as a look of its own finds it.
TEST_F(PlayerLooks, TheCopiesAreLookedForWithTheirFolderListedOnce)
{
    for (int i = 0; i < 200; ++i)
        writeFile(playerDir() + "/other " + QString::number(i) + ".mp3", "x");
    writeFile(playerDir() + "/there.mp3", QByteArray(1000, 'a'));
    registry::saveSetting("velloquin", "devices", "drive1", "e");
    mp3man::loadDevices();
    song there = makeSong("there.mp3", 1000);
    mp3man::addSong(there, "false", true);
    for (int i = 0; i < 150; ++i) {
        song gone = makeSong("gone " + QString::number(i) + ".mp3", 500 + i);
        mp3man::addSong(gone, "false", true);
    }
    ASSERT_EQ(mp3man::getSongCount(), 151);
    QList<bool> own; // what each copy's own look finds
    for (int n = 1; n <= mp3man::getSongCount(); ++n) {
        songPtr s = mp3man::getSongReference(n);
        s->offline(false);
        song copy(*s);
        copy.guessOffline();
        own << copy.offline();
    }
    ASSERT_EQ(own.count(true), 150);
    {
        fileLooks counted(playerDir());
        mp3man::exploreNextDevice(mp3man::deviceCount() + 1); // past the last player: the list's look
        ASSERT_GT(counted.listings(), 0);
        for (const auto& [folder, times] : counted.listingsByPath())
            EXPECT_EQ(times, 1) << folder;
    }
    QList<bool> found;
    for (int n = 1; n <= mp3man::getSongCount(); ++n)
        found << mp3man::getSongReference(n)->offline();
    EXPECT_EQ(found, own);
}

}
// A fill looks for the copy of each song it takes on the player, whose folder holds hundreds of
// other files: the folder is listed once for the whole fill, not once a song, and each song is
// found offline as a look of its own finds it.
TEST_F(PlayerLooks, AFillListsThePlayersFolderOnce)
{
    for (int i = 0; i < 300; ++i)
        writeFile(playerDir() + "/other " + QString::number(i) + ".mp3", "x");
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    for (int i = 1; i <= 60; ++i)
        b += "<song>\r\n IDnum:" + QByteArray::number(100 + i) + "\r\n title:T" + QByteArray::number(i) +
             "\r\n rating:50\r\n size:1048576\r\n path:C:\\m\r\n longFilename:f" + QByteArray::number(i) +
             ".mp3\r\n</song>\r\n";
    writeFile(tmp("lib.vql"), b);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    frmSettings* f = frmSettings::get();
    for (QCheckBox* box : {f->chkIgnoreOffline, f->chkIgnoreSmall, f->chkIgnoreBig, f->chkIgnoreSmallMinutes,
                           f->chkIgnoreBigMinutes, f->chkIgnoreRemixes, f->chkTimelineRemixes})
        box->setChecked(false);
    mp3man::setDevicesForTests({"Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 40 * 1048576.0);
    {
        fileLooks counted(playerDir());
        mp3man::pickRandomSongs(false);
        ASSERT_GE(mp3man::getSongCount(), 30);
        ASSERT_GT(counted.listings(), 0);
        for (const auto& [folder, times] : counted.listingsByPath())
            EXPECT_EQ(times, 1) << folder;
    }
    for (int n = 1; n <= mp3man::getSongCount(); ++n) {
        song copy(*mp3man::getSongReference(n));
        copy.guessOffline();
        EXPECT_EQ(mp3man::getSongReference(n)->offline(), copy.offline()) << n;
    }
}

// Empty Player books the list as it stands before the songs go, the window answering meanwhile:
// a list of 400 songs whose copies each take a look turns the loop during that booking, and
// ends empty.
TEST_F(PlayerLooks, EmptyPlayerLetsTheWindowAnswerWhileTheListIsBooked)
{
    mp3man::setDevicesForTests({"Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 1e12);
    for (int i = 0; i < 400; ++i) {
        song s = makeSong("song " + QString::number(i) + ".mp3", 1000 + i);
        mp3man::addSong(s, "false", true);
    }
    ASSERT_EQ(mp3man::getSongCount(), 400);
    int turnsWithSongs = 0;
    {
        SlowTurns turns(40, [&turnsWithSongs](int) {
            if (mp3man::getSongCount() == 399)
                ++turnsWithSongs;
        });
        mp3man::emptyPlayer();
    }
    EXPECT_EQ(mp3man::getSongCount(), 0);
    EXPECT_GE(turnsWithSongs, 2);
}

