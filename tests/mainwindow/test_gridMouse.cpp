#include "mainWindowTest.h"
#include "core/toolBox.h"
#include "platform/ui.h"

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

    // Released over the Playlist button.
    PictureBox* target = f->picMode[3];
    f->gridMouseMove(1, 0, gx(ui::left(target) + 100), gy(ui::top(target) + 100));
    f->gridMouseUp(1, 0, 0, 0);
    EXPECT_FALSE(f->draggingFiles);
    EXPECT_TRUE(debugLog().contains("libraryMan.sendSongsToAnotherMode [3, 2]"));

    // Released on the current mode's own button: passed on as well.
    f->gridMouseDown(1, 0, 1000, rowY(4));
    f->gridMouseMove(1, 0, gx(ui::left(f->picMode[0]) + 10), gy(ui::top(f->picMode[0]) + 10));
    f->gridMouseUp(1, 0, 0, 0);
    EXPECT_TRUE(debugLog().contains("libraryMan.sendSongsToAnotherMode [0, 4]"));

    // Below the grid (the library file name): nothing.
    clearLog();
    f->gridMouseDown(1, 0, 1000, rowY(1));
    f->gridMouseMove(1, 0, 1000, gy(ui::top(f->ctxtLibraryFile) + 100));
    f->gridMouseUp(1, 0, 0, 0);
    EXPECT_FALSE(debugLog().contains("libraryMan."));
    EXPECT_EQ(f->sldTopItem->value(), 2); // the move below the grid scrolled one row
    f->sldTopItem->setValue(1);

    // On the trash and within the grid.
    f->gridMouseDown(1, 0, 1000, rowY(3));
    f->gridMouseMove(1, 0, gx(ui::left(f->picTrash) + 300), gy(ui::top(f->picTrash) + 300));
    f->gridMouseUp(1, 0, 0, 0);
    EXPECT_TRUE(debugLog().contains("libraryMan.trashSong [3]"));
    f->gridMouseDown(1, 0, 1000, rowY(1));
    f->gridMouseMove(1, 0, 1000, rowY(4));
    EXPECT_TRUE(f->picInsertLine->isVisibleTo(f));
    f->gridMouseUp(1, 0, 0, 0);
    EXPECT_FALSE(f->picInsertLine->isVisibleTo(f));
    EXPECT_TRUE(debugLog().contains("libraryMan.moveSong [1, "));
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
    f->gridMouseDown(2, 0, 1000, rowY(1));
    EXPECT_TRUE(debugLog().contains("mp3man.checkPlayedSongs"));
}

TEST_F(GridMouse, DroppedFilesAreSortedAndCDTracksTakeOver)
{
    toolBox::saveFileType(1, "mp3");
    toolBox::reloadFileTypes();
    listman::switchMode(3);
    expectModal("Add Audio CD Tracks", [](QWidget*) { return 0; });
    f->gridOLEDrop({"C:\\m\\b.mp3", "C:\\m\\a.cda", "C:\\m\\c.mp3"}, QString());
    EXPECT_FALSE(debugLog().contains("addDroppedFile"));

    expectModal("Add Audio CD Tracks", [](QWidget*) { return 0; });
    f->gridOLEDrop({"C:\\m\\b.mp3", "C:\\m\\c.cda", "C:\\m\\a.mp3"}, QString());
    const QString log = debugLog();
    EXPECT_LT(log.indexOf("addDroppedFile [C:\\m\\a.mp3]"), log.indexOf("addDroppedFile [C:\\m\\b.mp3]"));
    EXPECT_EQ(log.count("addDroppedFile"), 2);
    EXPECT_EQ(f->lstSort.listCount(), 3); // left for the CD import

    f->gridOLEDrop({}, "http://pod.example/rss.xml");
    EXPECT_EQ(listman::getMode(), 4);
    f->gridOLEDrop({"C:\\m\\x.mp3"}, QString());
    EXPECT_EQ(f->lstSort.listCount(), 0);
}

TEST_F(GridMouse, MiddleButtonScrollsByDistanceAndArrowsRepeatFaster)
{
    openNumbered(40);
    const int max = f->sldTopItem->maximum();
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
