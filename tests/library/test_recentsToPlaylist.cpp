#include "libtest.h"

class RecentsToPlaylist : public LibTest {};

TEST_F(RecentsToPlaylist, SongsOfEarlierMixesGoToThePlaylistOnce)
{
    openSongs({Song{{"IDnum", "101"}}, Song{{"IDnum", "102"}}, Song{{"IDnum", "103"}}});
    writeFile(home() + "/recents.xml",
              "<mix>\r\n date:20260101\r\n time:10:00:00\r\n <songIDs>\r\n  102\r\n  999\r\n </songIDs>\r\n</mix>\r\n"
              "<mix>\r\n date:20260102\r\n time:10:00:00\r\n <songIDs>\r\n  103\r\n  102\r\n </songIDs>\r\n</mix>\r\n");
    libraryMan::loadRecents();
    ASSERT_EQ(libraryMan::mixCount(), 2);

    libraryMan::addRecentsToPlaylist();
    // 102 stands in both mixes: the playlist refuses the repeat; 999 is not in the library.
    ASSERT_EQ(playlistMan::getSongCount(), 2);
    EXPECT_EQ(playlistMan::getSongID(1), "102");
    EXPECT_EQ(playlistMan::getSongID(2), "103");
}
