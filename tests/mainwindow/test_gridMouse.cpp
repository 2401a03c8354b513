#include "players/mp3man.h"
#include "mainWindowTest.h"
#include "core/toolBox.h"
#include "playlist/playlistMan.h"
#include "platform/ui.h"
#include <QSignalBlocker>

using namespace dialogs;

namespace {
class GridMouse : public MainWindowTest {
protected:
    // Grid coordinates (twips) of the centre of a window point.
    int gx(int windowX) const { return windowX - ui::left(f->grid); }
    int gy(int windowY) const { return windowY - ui::top(f->grid); }
    int rowY(int row) const { return row * 270 + 135; }
};
}

TEST_F(GridMouse, ADragStartsAt250TwipsAndDropsOnAModeButton)
{
    openNumbered(5);
    f->gridMouseDown(1, 0, 1000, rowY(2));
    EXPECT_EQ(f->dragSongNum(), 2);
    f->gridMouseMove(1, 0, 1249, rowY(2) + 249);
    EXPECT_FALSE(f->draggingFiles);
    f->gridMouseMove(1, 0, 1000, rowY(2) + 250);
    EXPECT_TRUE(f->draggingFiles);

    // Released over the Playlist button: song 2 goes to the playlist.
    PictureBox* target = f->picMode[3];
    f->gridMouseMove(1, 0, gx(ui::left(target) + 100), gy(ui::top(target) + 100));
    f->gridMouseUp(1, 0, 0, 0);
    EXPECT_FALSE(f->draggingFiles);
    EXPECT_TRUE(debugLog().contains("Adding songs to mode #3 from mode #0"));
    ASSERT_EQ(playlistMan::getSongCount(), 1);
    EXPECT_EQ(playlistMan::getSongID(1), "id2");

    // The other drops, in a list that only records them: a drag from an empty row carries no
    // song, and drops nothing.
    listman::switchMode(1);
    f->gridMouseDown(1, 0, 1000, rowY(4));
    f->gridMouseMove(1, 0, gx(ui::left(f->picMode[1]) + 10), gy(ui::top(f->picMode[1]) + 10));
    f->gridMouseUp(1, 0, 0, 0);
    EXPECT_FALSE(debugLog().contains("mp3man.sendSongsToAnotherMode"));

    // Below the grid (the library file name): nothing.
    clearLog();
    f->gridMouseDown(1, 0, 1000, rowY(1));
    f->gridMouseMove(1, 0, 1000, gy(ui::top(f->ctxtLibraryFile) + 100));
    f->gridMouseUp(1, 0, 0, 0);
    EXPECT_FALSE(debugLog().contains("mp3man.sendSongs"));
    EXPECT_FALSE(debugLog().contains("mp3man.moveSong"));

    // On the trash and within the grid.
    f->gridMouseDown(1, 0, 1000, rowY(3));
    f->gridMouseMove(1, 0, gx(ui::left(f->picTrash) + 300), gy(ui::top(f->picTrash) + 300));
    f->gridMouseUp(1, 0, 0, 0);
    EXPECT_FALSE(debugLog().contains("mp3man.trashSong"));
    f->gridMouseDown(1, 0, 1000, rowY(1));
    f->gridMouseMove(1, 0, 1000, rowY(4));
    EXPECT_TRUE(f->picInsertLine->isVisibleTo(f));
    f->gridMouseUp(1, 0, 0, 0);
    EXPECT_FALSE(f->picInsertLine->isVisibleTo(f));
    EXPECT_FALSE(f->draggingFiles);
}

TEST_F(GridMouse, DraggingAboveOrBelowTheGridScrollsOneRowAMove)
{
    openNumbered(40);
    f->sldTopItem->setValue(3);
    f->gridMouseDown(1, 0, 1000, rowY(2));
    f->gridMouseMove(1, 0, 1000, -300);
    f->gridMouseMove(1, 0, 1000, -300);
    f->gridMouseMove(1, 0, 1000, -300);
    EXPECT_EQ(f->sldTopItem->value(), 1);
    f->gridMouseMove(1, 0, 1000, ui::height(f->grid) + 300);
    EXPECT_EQ(f->sldTopItem->value(), 2);
    f->gridMouseMove(1, 0, ui::width(f->grid) + 10, ui::height(f->grid) + 300); // beside the grid
    EXPECT_EQ(f->sldTopItem->value(), 2);
    f->gridMouseUp(1, 0, 0, 0);
}

TEST_F(GridMouse, NumberHeaderDropsTheSortAndReappliesATypedSearch)
{
    openNumbered(3);
    f->txtFilter->setText("(Sorted)");
    f->gridMouseDown(1, 0, 50, 100);
    EXPECT_EQ(f->txtFilter->text(), "");
    EXPECT_FALSE(libraryMan::viewInUse());

    f->txtFilter->setText("Song 2");
    f->gridMouseDown(1, 0, 50, 100);
    EXPECT_EQ(libraryMan::viewOrder(), QVector<int>({2}));
}

TEST_F(GridMouse, RightClickOpensThePopupInTheLibraryOnly)
{
    openNumbered(3);
    expectModal("frmListMenu", [](QWidget*) { return 0; });
    f->gridMouseDown(2, 0, 1000, 100); // even on the header
    listman::switchMode(3);
    f->gridMouseDown(2, 0, 1000, rowY(1)); // nothing but the highlight
    listman::switchMode(1);
    f->gridMouseDown(2, 0, 1000, rowY(1)); // checks the played songs: no player, nothing changes
    EXPECT_EQ(mp3man::getSongCount(), 0);
}

TEST_F(GridMouse, DroppedFilesAreSortedAndCDTracksTakeOver)
{
    toolBox::saveFileType(1, "mp3");
    toolBox::reloadFileTypes();
    openNumbered(1);
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        writeFile(tmp(QString("m/") + name), QByteArray(3000, 'x'));
    const QString m = win(tmp("m"));
    expectModal("Add Audio CD Tracks", [](QWidget*) { return 0; });
    f->gridOLEDrop({m + "\\b.mp3", m + "\\a.cda", m + "\\c.mp3"}, QString());
    EXPECT_EQ(libraryMan::getSongCount(), 1); // a.cda sorts first

    expectModal("Add Audio CD Tracks", [](QWidget*) { return 0; });
    f->gridOLEDrop({m + "\\b.mp3", m + "\\c.cda", m + "\\a.mp3"}, QString());
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    EXPECT_EQ(libraryMan::songAt(2)->longFilename(), "a.mp3");
    EXPECT_EQ(libraryMan::songAt(3)->longFilename(), "b.mp3");
    EXPECT_EQ(f->lstSort.listCount(), 3); // left for the CD import

    f->gridOLEDrop({}, "http://pod.example/rss.xml");
    EXPECT_EQ(listman::getMode(), 4);
    f->gridOLEDrop({m + "\\x.txt"}, QString());
    EXPECT_EQ(f->lstSort.listCount(), 0);
}

TEST_F(GridMouse, MiddleButtonScrollsByDistanceAndArrowsRepeatFaster)
{
    openNumbered(40);
    const int max = f->sldTopItem->maximum();
    // The test gives the ticks itself: the timers' own ticks (a busy machine lets them fall due
    // inside a tick's turn of the loop) would scroll further.
    const QSignalBlocker mouseTicks(f->tmrMouseScroll);
    const QSignalBlocker arrowTicks(f->tmrScroll[1]);
    f->gridMouseDown(4, 0, 1000, 1000);
    EXPECT_TRUE(f->mouseScrolling());
    EXPECT_TRUE(f->picMouseScrollHome->isVisibleTo(f));
    f->gridMouseMove(4, 0, 1000, 1150);
    f->tmrMouseScroll_Timer();
    EXPECT_EQ(f->sldTopItem->value(), 1);
    f->gridMouseMove(4, 0, 1000, 3500);
    f->tmrMouseScroll_Timer();
    EXPECT_EQ(f->sldTopItem->value(), 3);
    f->sldTopItem->setValue(max - 1);
    f->tmrMouseScroll_Timer(); // the step does not fit: no creeping to the end
    EXPECT_EQ(f->sldTopItem->value(), max - 1);
    f->gridMouseUp(4, 0, 0, 0);
    EXPECT_FALSE(f->mouseScrolling());
    EXPECT_FALSE(f->picMouseScrollHome->isVisibleTo(f));
    f->tmrMouseScroll_Timer();
    EXPECT_FALSE(f->tmrMouseScroll->isActive());

    f->sldTopItem->setValue(1);
    f->arrowMouseDown(1);
    EXPECT_EQ(f->sldTopItem->value(), 2);
    QList<int> intervals;
    for (int i = 0; i < 4; ++i) {
        intervals << f->tmrScroll[1]->interval();
        f->tmrScroll_Timer(1);
    }
    EXPECT_EQ(intervals, QList<int>({250, 240, 230, 220}));
    EXPECT_EQ(f->sldTopItem->value(), 6);
    f->arrowMouseUp(1);
    EXPECT_FALSE(f->tmrScroll[1]->isActive());
}

TEST_F(GridMouse, DoubleClickOpensDetailsOfAFilledRow)
{
    openNumbered(2);
    f->grid->setCurrentCell(2, 3);
    f->gridDblClick();
    EXPECT_EQ(f->grid->col(), 0);
    f->grid->setCurrentCell(5, 1); // an empty row
    f->gridDblClick();
    EXPECT_EQ(asked().size(), 0);
}

TEST_F(GridMouse, PlayAndTrashDropsTakeTheDraggedSongAfterTheListScrolled)
{
    openNumbered(40);
    f->sldTopItem->setValue(1);
    f->gridMouseDown(1, 0, 1000, rowY(2)); // song 2
    for (int i = 0; i < 3; ++i)
        f->gridMouseMove(1, 0, 1000, ui::height(f->grid) + 300);
    ASSERT_EQ(f->sldTopItem->value(), 4); // row 2 now shows song 5
    f->gridMouseMove(1, 0, gx(ui::left(f->picPlay) + 300), gy(ui::top(f->picPlay) + 300));
    expectMsgBox("Could not play Song 2 (Song 2.mp3)", vbOK);
    f->gridMouseUp(1, 0, 0, 0);

    f->gridMouseDown(1, 0, 1000, rowY(3)); // song 6
    for (int i = 0; i < 2; ++i)
        f->gridMouseMove(1, 0, 1000, ui::height(f->grid) + 300);
    ASSERT_EQ(f->sldTopItem->value(), 6);
    f->gridMouseMove(1, 0, gx(ui::left(f->picTrash) + 300), gy(ui::top(f->picTrash) + 300));
    expectMsgBox("Delete audio file as well?", vbNo);
    f->gridMouseUp(1, 0, 0, 0);
    ASSERT_EQ(libraryMan::getSongCount(), 39);
    EXPECT_EQ(libraryMan::songAt(6)->title(), "Song 7");
    EXPECT_EQ(libraryMan::songAt(7)->title(), "Song 8");
}

TEST_F(GridMouse, ShiftOnTheCheckboxOfAnEmptyRowChecksNothing)
{
    openNumbered(6);
    auto press = [this](int row, Qt::KeyboardModifiers mods) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton, mods);
        QApplication::sendEvent(f->lchk[static_cast<size_t>(row)], &e);
    };
    press(2, Qt::NoModifier);
    press(10, Qt::ShiftModifier);
    EXPECT_EQ(checkedSongs(), QVector<int>({2}));
    press(4, Qt::ShiftModifier); // the range still starts at the last checked song
    EXPECT_EQ(checkedSongs(), QVector<int>({2, 3, 4}));
}
