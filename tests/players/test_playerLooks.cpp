// The look at each copy of the MP3 Player list after its players are explored.
#include "playertest.h"
#include "support/fileLooks.h"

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
