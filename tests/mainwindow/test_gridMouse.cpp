#include "players/mp3man.h"
#include "mainWindowTest.h"
#include "core/toolBox.h"
#include "playlist/playlistMan.h"
#include "platform/ui.h"
#include "support/loopMeter.h"
#include <QSignalBlocker>
#include <map>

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

// Files dropped on a list are looked up in one table of the library's songs by size, made once
// as the window answers, and each is given the song the walk of the library gives it.
TEST_F(GridMouse, DroppedFilesFindTheSongsTheLibraryWalkFinds)
{
    toolBox::saveFileType(1, "mp3");
    toolBox::reloadFileTypes();
    // Songs numbered 100001 on, of 1 byte each but for these.
    constexpr int kSongs = 5000;
    const std::map<int, std::pair<int, QByteArray>> own = {
        {10, {1000, "Same.mp3"}},
        {20, {1000, "same.MP3"}}, // the same name but for case, after it
        {30, {2000, "Dup.mp3"}},
        {40, {2000, "Dup.mp3"}},   // the same size and name twice
        {50, {3000, "Other.mp3"}}, // the same size, another name
        {60, {4000, "Named.mp3"}}, // the same name, another size
        {70, {5000, "First.mp3"}},
        {4990, {5000, "Wanted.mp3"}}, // a later song of the same size with the name
    };
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    for (int i = 1; i <= kSongs; ++i) {
        const auto it = own.find(i);
        b += "<song>\r\n IDnum:" + QByteArray::number(100000 + i) + "\r\n title:Song " + QByteArray::number(i) +
             "\r\n path:C:\\Music\r\n longFilename:" +
             (it != own.end() ? it->second.second : "Song " + QByteArray::number(i) + ".mp3") +
             "\r\n size:" + QByteArray::number(it != own.end() ? it->second.first : 1) + "\r\n</song>\r\n";
    }
    writeFile(tmp("lib.vql"), b);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), kSongs);
    struct Case {
        const char* file;
        int size;
        const char* id; // what the walk finds
    } cases[] = {
        {"a/SAME.mp3", 1000, "100010"}, {"b/dup.MP3", 2000, "100030"},      {"c/Mine.mp3", 3000, "100050"},
        {"d/Named.mp3", 4001, ""},      {"e/wanted.mp3", 5000, "104990"}, {"f/Unlike.mp3", 6000, ""},
    };
    QStringList dropped;
    for (const Case& c : cases) {
        writeFile(tmp(QString("drop/") + c.file), QByteArray(c.size, 'x'));
        dropped << win(tmp(QString("drop/") + c.file));
        ASSERT_EQ(libraryMan::findSongIDBySizeAndName(c.size, QString(c.file).mid(2), 0), c.id) << c.file;
    }
    listman::switchMode(3);
    int turnsBeforeTheFirstFile = 0;
    SlowTurns slow(1000, [&](int) { turnsBeforeTheFirstFile += playlistMan::getSongCount() == 0 ? 1 : 0; });
    f->gridOLEDrop(dropped, QString());
    ASSERT_EQ(playlistMan::getSongCount(), int(std::size(cases)));
    for (int k = 1; k <= playlistMan::getSongCount(); ++k) {
        const songPtr s = playlistMan::getSongReference(k);
        const auto c = std::find_if(std::begin(cases), std::end(cases), [&](const Case& c) {
            return win(tmp(QString("drop/") + c.file)).endsWith("\\" + s->longFilename());
        });
        ASSERT_NE(c, std::end(cases)) << s->longFilename().toStdString();
        if (QString(c->id).isEmpty())
            EXPECT_FALSE(libraryMan::songIDExists(s->IDnum())) << c->file << " " << s->IDnum().toStdString();
        else
            EXPECT_EQ(s->IDnum(), c->id) << c->file;
    }
    // The table was made once, before the first file went in, the window answering at every
    // 1,024th song; then the window answered after each file.
    EXPECT_GE(turnsBeforeTheFirstFile, kSongs / 1024);
    EXPECT_LE(slow.turns(), kSongs / 1024 + int(std::size(cases)) + 3);
    EXPECT_FALSE(libraryMan::refusedWhileBusy());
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
