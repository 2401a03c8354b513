#include "players/mp3man.h"
#include "mainWindowTest.h"
#include "mainwindow/frmImages.h"
#include "core/toolBox.h"
#include "playlist/playlistMan.h"
#include "playlist/audioCDman.h"
#include "platform/ui.h"

using namespace dialogs;

namespace {
class ListDispatch : public MainWindowTest {};
}

TEST_F(ListDispatch, SearchBoxNumbersJumpGameKeywordAndTermsFilter)
{
    QSlider* s = f->sldTopItem;
    s->setMaximum(10); // an empty library leaves the slider's range alone
    s->setValue(4);
    struct Case {
        QString box;
        int slider;     // slider value afterwards
        QString left;   // search box afterwards
        bool filtered;  // handed to the list's filter (which finds nothing here)
    };
    const Case cases[] = {
        {"12", 4, "", false},  // beyond the list: no jump, box emptied
        {"2.5", 2, "", false}, // half to even
        {" 7abc", 7, "", false},
        {"12:", 7, "12:", true},
        {"0", 7, "0", true},
        {"-3", 7, "-3", true},
    };
    for (const Case& c : cases) {
        f->txtFilter->setText(c.box);
        if (c.filtered)
            expectMsgBox("No results found", vbOK);
        listman::applyFilter("All", c.box);
        EXPECT_EQ(s->value(), c.slider) << c.box.toStdString();
        EXPECT_EQ(f->txtFilter->text(), c.left) << c.box.toStdString();
    }

    // "?" stays in the box and jumps somewhere in the list; with no list it does nothing.
    f->txtFilter->setText("?");
    listman::applyFilter("All", "?");
    EXPECT_EQ(f->txtFilter->text(), "?");
    EXPECT_GE(s->value(), 1);
    EXPECT_LE(s->value(), 10);
    s->setMaximum(0);
    s->setValue(0);
    listman::applyFilter("All", "?");
    EXPECT_EQ(s->value(), 0);

    // The game keyword in any case empties the box and filters nothing.
    writeFile(home() + "/qrk.mg", "game");
    clearLog();
    f->txtFilter->setText("PLAY:Quorrick");
    listman::applyFilter("All", "PLAY:Quorrick");
    EXPECT_EQ(f->txtFilter->text(), "");
    EXPECT_TRUE(QFile::exists(home() + "/quorrick.exe")); // the game was started
    EXPECT_FALSE(debugLog().contains("applyFilter"));
}

TEST_F(ListDispatch, RangesStartAtTheLastCheckmarkedSongOnce)
{
    openNumbered(8);
    listman::checkSong(2);
    EXPECT_EQ(listman::lastCheckedSong(), 2);
    listman::checkRange(6); // 3, 4 and 5
    EXPECT_EQ(checkedSongs(), (QVector<int>{2, 3, 4, 5}));
    EXPECT_EQ(listman::lastCheckedSong(), 0);
    listman::checkRange(8); // no start any more
    EXPECT_EQ(checkedSongs(), (QVector<int>{2, 3, 4, 5}));

    // A range can start from a song checkmarked in another list.
    listman::switchMode(1);
    listman::checkSong(7);
    listman::switchMode(0);
    listman::checkRange(4);
    EXPECT_EQ(checkedSongs(), (QVector<int>{2, 3, 4, 6})); // 5 and 6 toggled
}

TEST_F(ListDispatch, DropsAreRangeCheckedLoggedAndHandedToTheCurrentList)
{
    listman::dropSongs(5, 3);
    EXPECT_TRUE(debugLog().contains("Error in listMan.dropSongs() : supplied mode (5) is out of range (0-4)"));
    EXPECT_FALSE(debugLog().contains("sendSongsToAnotherMode"));

    listman::switchMode(1);
    listman::dropSongs(2, 3);
    EXPECT_TRUE(debugLog().contains("Adding songs to mode #2 from mode #1"));
    EXPECT_TRUE(debugLog().contains("Error in mp3man.sendSongsToAnotherMode()")); // its list is empty

    // From the library: song 3 goes to the playlist.
    listman::switchMode(0);
    openNumbered(4);
    listman::dropSongs(3, 3);
    EXPECT_TRUE(debugLog().contains("Adding songs to mode #3 from mode #0"));
    ASSERT_EQ(playlistMan::getSongCount(), 1);
    EXPECT_EQ(playlistMan::getSongID(1), "id3");

    listman::switchMode(4);
    listman::dropSongs(4, 1); // a drop on the current mode's own button is passed on too
    EXPECT_TRUE(debugLog().contains("Adding songs to mode #4 from mode #4"));
    listman::switchMode(1);
    listman::trashSong(2);
    EXPECT_TRUE(debugLog().contains("mp3man.trashSong"));
}

TEST_F(ListDispatch, MoveWithoutTargetTakesTheRowAtTheInsertLine)
{
    openNumbered(10);
    frmSettings::get()->chkConfirmMove->setChecked(false);
    listman::placeInsertLine(ui::top(f->grid) + 270 + 3 * 270);
    const int row = listman::getInsertionRow();
    double target = 0;
    listman::moveSong(9, target);
    EXPECT_EQ(target, row);
    EXPECT_EQ(libraryMan::songAt(row)->title(), "Song 9");
}

TEST_F(ListDispatch, DroppedItemsAreRoutedByExtension)
{
    openNumbered(1);
    writeFile(tmp("drop/song.mp3"), QByteArray(3000, 'x'));
    writeFile(tmp("drop/notes.txt"), "x");
    const QString mp3 = win(tmp("drop/song.mp3"));
    struct Case {
        int fromMode;
        QString path;
        int mode;      // current mode afterwards
        int librarySongs;
    };
    const Case cases[] = {
        {0, "http://pod.example/feed.xml", 4, 1},
        {0, "http://pod.example/show.mp3", 4, 1}, // an address, though it ends in a music type
        {2, "C:\\x\\index.PHP", 4, 1},
        {4, mp3, 4, 1},                          // the feeds list takes no song files
        {0, win(tmp("drop/notes.txt")), 0, 1},
        {0, mp3, 0, 2},
    };
    toolBox::saveFileType(1, "mp3");
    toolBox::reloadFileTypes();
    for (const Case& c : cases) {
        listman::switchMode(c.fromMode);
        listman::openDroppedItem(c.path);
        EXPECT_EQ(listman::getMode(), c.mode) << c.path.toStdString();
        EXPECT_EQ(libraryMan::getSongCount(), c.librarySongs) << c.path.toStdString();
    }
}

TEST_F(ListDispatch, DroppedCDTracksOpenTheImportOnTheirDriveWithTheirTracks)
{
    // The disc in D: has three tracks; only the dropped one is chosen.
    for (int t = 1; t <= 3; ++t)
        writeFile(cdDir() + QString("/Track%1.cda").arg(t, 2, 10, QChar('0')), QByteArray(44, char(t)));
    listman::switchMode(2);
    f->lstSort.clear();
    for (const char* name : {"C:\\music\\b.mp3", "D:\\Track03.cda", "D:\\TrackXY.cda", "D:\\track60.cda"})
        f->lstSort.addItem(name);
    expectModal("Add Audio CD Tracks", [](QWidget* w) {
        auto* cd = static_cast<frmAddAudioCD*>(w);
        EXPECT_TRUE(cd->Drive1->currentText().startsWith("d"));
        for (int t = 1; t <= 55; ++t)
            EXPECT_EQ(cd->isTrackEnabled(t), t == 3) << t;
        return 0;
    });
    listman::importDroppedCDTracks();
    EXPECT_EQ(audioCDman::targetMode(), 2);
}

TEST_F(ListDispatch, DetailsAndRatingsFollowTheListTheDetailsCameFrom)
{
    listman::setDetailsWindowSource([](int& list, double& songNum) {
        list = 0;
        songNum = 4;
    });
    listman::updateSongDetails();
    EXPECT_TRUE(debugLog().contains("Error in libraryMan.updateSongDetails() : supplied song number ("));

    // An MP3 player song that gives no ID number: the user is told, the rating is logged.
    listman::setDetailsWindowSource([](int& list, double& songNum) {
        list = 1;
        songNum = 2;
    });
    expectMsgBox("I couldn't update the details of this song.", vbOK);
    listman::updateSongDetails();
    listman::setSongRating(2, -10);
    EXPECT_TRUE(debugLog().contains("Error in mp3man.setSongRating() : supplied songNum (2) is invalid"));
    EXPECT_TRUE(debugLog().contains("Song rating was changed for ["));

    // A playlist song with a library ID: the rating reaches both.
    openNumbered(3);
    listman::dropSongs(3, 2);
    ASSERT_EQ(playlistMan::getSongCount(), 1);
    listman::setDetailsWindowSource([](int& list, double& songNum) {
        list = 3;
        songNum = 1;
    });
    listman::setSongRating(1, 30);
    EXPECT_EQ(playlistMan::getSongReference(1)->rating(), 30);
    EXPECT_EQ(libraryMan::songAt(2)->rating(), 30);
}

TEST_F(ListDispatch, PlaybackDispatchWithNothingPlaying)
{
    EXPECT_EQ(listman::getPlayingSongID(), "0");
    listman::playNextSong();
    EXPECT_FALSE(debugLog().contains("playNext"));

    f->picPlay->setPicture(frmImages::get()->imgPlay[2]);
    listman::stopPlayback();
    EXPECT_EQ(f->picPlay->picture().cacheKey(), frmImages::get()->imgPlay[0].cacheKey());

    listman::switchMode(1);
    listman::checkPlayedSongs();
    listman::switchMode(4);
    listman::checkPlayedSongs(); // always the MP3 player's: no player attached, nothing changes
    EXPECT_EQ(mp3man::getSongCount(), 0);
}
