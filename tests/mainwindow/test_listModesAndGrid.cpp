/*
 * Tests that drive listman against the main window. Each mode switch repositions the mode and
 * sub-menu buttons and swaps the caption, menus, filter types and grid header. Each mode keeps its
 * own top item and applied search text between visits. The fill meters, grid reset, row checkbox
 * layout, insertion line, mouse wheel and information box are checked through the positions, texts
 * and drawn rectangles they leave on frmMain's widgets. Each test starts from a fresh listman
 * state, and a wheel hook left on is removed when the test ends.
 */
#include "support/fixture.h"
#include "core/frmSettings.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include <QApplication>
#include <QWheelEvent>

class ListModes : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        // The reset comes after the base setup so every test begins in mode 0 with no saved top
        // items or search texts, as the first check of the mode test expects.
        listman::reset();
        f = frmMain::get();
    }
    void TearDown() override
    {
        // The test only unhooks when still hooked, so a hook left on by a failed wheel test does
        // not carry into the next test, and a test that already unhooked is not unhooked twice.
        if (listman::wheelHooked())
            listman::unhookMouseWheel();
        VqTest::TearDown();
    }
    std::vector<int> modeTops() const
    {
        std::vector<int> tops;
        for (PictureBox* b : f->picMode)
            tops.push_back(ui::top(b));
        return tops;
    }
    std::vector<int> subMenuTops() const
    {
        std::vector<int> tops;
        for (PictureBox* b : f->pbSubMenu)
            tops.push_back(ui::top(b));
        return tops;
    }
    QStringList filterTypes() const
    {
        QStringList types;
        for (int i = 0; i < f->lstFilterTypes->count(); ++i)
            types << f->lstFilterTypes->item(i)->text();
        return types;
    }
    // debug.log under the test home is where listman writes its range errors, which the sub-menu
    // test reads back.
    QString debugLog() const { return QString::fromUtf8(readFile(home() + "/debug.log")); }
    frmMain* f = nullptr;
};

TEST_F(ListModes, ButtonsMenusCaptionsAndFilterTypesFollowTheMode)
{
    EXPECT_EQ(listman::getMode(), 0);
    // The figures show the layout rule: the selected mode button's four sub-menus start 720 below
    // its top and step 300 (810 + 720 = 1530), and the buttons after it are pushed down by 930 on
    // top of the 960 step (810 + 960 + 930 = 2700).
    EXPECT_EQ(modeTops(), (std::vector<int>{810, 2700, 3660, 4620, 5580}));
    EXPECT_EQ(subMenuTops(), (std::vector<int>{1530, 1830, 2130, 2430}));
    EXPECT_EQ(f->clblList->text(), "Music Library");
    EXPECT_EQ(f->pbSubMenu[2]->printedTexts(), QStringList({"Save Library"}));
    EXPECT_TRUE(f->mnuLib->menuAction()->isVisible());
    EXPECT_FALSE(f->mnuRss->menuAction()->isVisible());
    EXPECT_EQ(filterTypes(), QStringList({"All", "Artist", "Album", "Title", "Genre", "Mood", "FileName", "Folder"}));

    listman::switchMode(4);
    EXPECT_EQ(listman::getMode(), 4);
    EXPECT_EQ(modeTops(), (std::vector<int>{810, 1770, 2730, 3690, 4650}));
    // In mode 4 the last button sits at 4650, so the sub-menus follow it at 4650 + 720 = 5370 and
    // no mode button is pushed.
    EXPECT_EQ(subMenuTops(), (std::vector<int>{5370, 5670, 5970, 6270}));
    EXPECT_EQ(f->clblList->text(), "(R)eally (S)imple (S)yndication");
    EXPECT_EQ(f->pbSubMenu[3]->printedTexts(), QStringList({"Add Feed"}));
    EXPECT_TRUE(f->mnuRss->menuAction()->isVisible());
    EXPECT_FALSE(f->mnuLib->menuAction()->isVisible());
    EXPECT_EQ(filterTypes(), QStringList({"All", "Author", "Date", "Title", "FileSize", "FileName", "URL"}));
    EXPECT_EQ(f->grid->textMatrix(0, 1), "Author");
    EXPECT_EQ(f->grid->textMatrix(0, 8), "URL");

    listman::switchMode(2);
    // Mode 2's button is at 810 + 2 * 960 = 2730, so its sub-menus begin at 3450 and only buttons
    // 3 and 4 take the extra 930.
    EXPECT_EQ(subMenuTops(), (std::vector<int>{3450, 3750, 4050, 4350}));
    EXPECT_EQ(modeTops()[3], 810 + 960 * 3 + 930);
    EXPECT_EQ(filterTypes().size(), 8);
    EXPECT_EQ(f->grid->textMatrix(0, 8), "Folder");

    listman::switchMode(5);
    listman::switchMode(-1);
    // Neither 5 nor -1 moves the mode away from 2, so the valid modes here run 0 to 4.
    EXPECT_EQ(listman::getMode(), 2);
}

TEST_F(ListModes, SwitchingBackRestoresTopItemAndAppliedSearchText)
{
    QSlider* s = f->sldTopItem;
    s->setMaximum(50);
    s->setValue(20);
    f->txtFilter->setText("beat");
    // With no library open, applying a filter brings up this message box; it is expected
    // beforehand so the test can answer it.
    expectMsgBox("No results found", dialogs::vbOK); // the library is empty
    listman::applyFilter("All", "beat");
    listman::switchMode(3);
    EXPECT_EQ(s->value(), 1); // never left before
    EXPECT_EQ(f->txtFilter->text(), "");
    // Leaving mode 0 stores its top item of 20 under mode 0.
    EXPECT_EQ(listman::savedTopItem(0), 20);

    // Text typed but never applied is not saved: coming back shows "beat", the last applied
    // search.
    f->txtFilter->setText("typed, never applied");
    listman::switchMode(0);
    EXPECT_EQ(s->value(), 20);
    EXPECT_EQ(f->txtFilter->text(), "beat");

    // The same mode again keeps the top item and puts the saved text back.
    f->txtFilter->setText("lost");
    listman::switchMode(0);
    EXPECT_EQ(s->value(), 20);
    EXPECT_EQ(f->txtFilter->text(), "beat");

    // A list that shrank meanwhile opens at its first item.
    listman::switchMode(3);
    // The saved top item of 20 is above the new maximum of 10, so the return falls back to item 1
    // instead of clamping to 10.
    s->setMaximum(10);
    listman::switchMode(0);
    EXPECT_EQ(s->value(), 1);

    // Passing true to clearFilter also wipes the search text saved for mode 0.
    listman::clearFilter(true);
    EXPECT_EQ(listman::savedSearchText(0), "");
}

TEST_F(ListModes, FillMetersDrawABarInProportionAndIgnoreBadLevels)
{
    // The meter's bar, apart from the status light drawn on the same button.
    auto meterRects = [this](int mode) {
        QList<QRect> bars;
        for (const QRect& r : f->picMode[mode]->drawnRects())
            if (r.top() == 620)
                bars << r;
        return bars;
    };
    // The bar is 1425 wide at 100%, so 1% gives 14.25, drawn as 14.
    listman::setPercentFull(1, 1);
    EXPECT_EQ(meterRects(1), QList<QRect>({QRect(80, 620, 14, 45)}));
    EXPECT_EQ(f->picMode[1]->toolTip(), "1% Full");

    listman::setPercentFull(2, 100);
    EXPECT_EQ(meterRects(2), QList<QRect>({QRect(80, 620, 1425, 45)}));
    EXPECT_EQ(f->picMode[2]->toolTip(), "100% Full");

    // A level of 101 is ignored: mode 2 keeps its 100% bar and tooltip.
    listman::setPercentFull(2, 101);
    listman::setPercentFull(3, 50);
    EXPECT_EQ(meterRects(2), QList<QRect>({QRect(80, 620, 1425, 45)}));
    EXPECT_EQ(f->picMode[2]->toolTip(), "100% Full");
    // Mode 3 draws no bar even at 50%.
    EXPECT_TRUE(meterRects(3).isEmpty());

    // At 0% no bar is drawn, yet the tooltip still reports the level.
    listman::setPercentFull(1, 0);
    EXPECT_TRUE(meterRects(1).isEmpty());
    EXPECT_EQ(f->picMode[1]->toolTip(), "0% Full");

    // A mode switch draws the new pictures and the meters again.
    listman::switchMode(1);
    EXPECT_EQ(meterRects(2), QList<QRect>({QRect(80, 620, 1425, 45)}));
}

TEST_F(ListModes, SubMenuButtonOutOfRangeIsLoggedAndRunsNothing)
{
    // Valid sub-menu buttons are 0 to 3; both wrong numbers are only written to the log.
    listman::handleSubMenuClick(4);
    listman::handleSubMenuClick(-1);
    const QString log = debugLog();
    EXPECT_TRUE(log.contains(
        "Error in listMan.handleSubMenuClick() : supplied sub menu button number (4) is out of range (0-3)"));
    EXPECT_TRUE(log.contains("number (-1) is out of range"));
}

TEST_F(ListModes, FillButtonsOfThePlayerAndMixDiscReachTheirLists)
{
    const QString noLibrary = "Random songs are plucked from the library.\r\nHowever you don't have a library open!";
    // Button 2 in modes 1 and 2 needs an open library; without one each click shows this message,
    // expected before the click.
    for (int mode : {1, 2}) {
        listman::switchMode(mode);
        expectMsgBox(noLibrary, dialogs::vbOK);
        listman::handleSubMenuClick(2);
    }
    listman::switchMode(0);
}

TEST_F(ListModes, GridResetWritesTheHeaderEmptyRowsAndStoredWidths)
{
    const int rows = listman::getVisibleRowCount();
    EXPECT_EQ(rows, 19); // the designed window
    // colwidth1 is not a number and colwidth3 is, so the reset must keep column 1 at its current
    // 900 and apply 3000 to column 3.
    registry::saveSetting("velloquin", "windows", "colwidth1", "abc");
    registry::saveSetting("velloquin", "windows", "colwidth3", "3000");
    f->grid->setColWidth(1, 900);
    f->grid->setTextMatrix(1, 1, "old");
    f->lchk[1]->setChecked(true);
    // The reset rebuilds the grid as a fixed header row plus one empty row per visible row, and
    // unchecks the row checkboxes.
    listman::resetGrid(false);
    EXPECT_EQ(f->grid->rows(), 1 + rows);
    EXPECT_EQ(f->grid->fixedRows(), 1);
    EXPECT_EQ(f->grid->textMatrix(0, 5), "Time");
    EXPECT_EQ(f->grid->textMatrix(1, 1), "");
    EXPECT_FALSE(f->lchk[1]->isChecked());
    EXPECT_EQ(f->grid->colWidth(0), 465);  // default
    EXPECT_EQ(f->grid->colWidth(1), 900);  // not a number: unchanged
    EXPECT_EQ(f->grid->colWidth(3), 3000); // stored
    EXPECT_EQ(f->grid->colWidth(8), 2500); // default, drawn in whole pixels, kept as read

    // Before the first layout there are no rows, so only the header and no widths.
    listman::reset();
    registry::saveSetting("velloquin", "windows", "colwidth3", "1500");
    listman::resetGrid(false);
    EXPECT_EQ(f->grid->rows(), 1);
    EXPECT_EQ(f->grid->fixedRows(), 0);
    EXPECT_EQ(f->grid->colWidth(3), 3000);
}

TEST_F(ListModes, RowCheckboxesFillTheFrameFromOneToAHundred)
{
    auto layoutWithFrameHeight = [this](int height) {
        // The list caption label acts as the frame whose height decides how many rows fit.
        ui::place(f->clblList, 1920, 615, 8235, height);
        listman::layoutRowCheckboxes();
        return listman::getVisibleRowCount();
    };
    // A short frame still gives one row, and a tall one is capped at 100; the checkbox vector
    // keeps one more entry than the row count, and the grid one more row.
    EXPECT_EQ(layoutWithFrameHeight(1000), 1);
    EXPECT_FALSE(f->lchk[1]->isHidden());
    EXPECT_EQ(layoutWithFrameHeight(40000), 100);
    EXPECT_EQ(f->lchk.size(), 101u);
    // Checkbox n sits at 1575 + 270 * (n - 1), one 270-high grid row apart.
    EXPECT_EQ(ui::top(f->lchk[2]), 1845);
    EXPECT_EQ(ui::top(f->lchk[100]), 1575 + 270 * 99);
    EXPECT_EQ(f->grid->rows(), 101);

    // Shrinking hides the boxes beyond the count; growing again reuses them.
    EXPECT_EQ(layoutWithFrameHeight(6420), 19);
    EXPECT_TRUE(f->lchk[20]->isHidden());
    EXPECT_FALSE(f->lchk[19]->isHidden());
    EXPECT_EQ(layoutWithFrameHeight(40000), 100);
    EXPECT_EQ(f->lchk.size(), 101u);
}

TEST_F(ListModes, InsertLineGoesToTheNearestRowBoundary)
{
    ASSERT_EQ(listman::getVisibleRowCount(), 19);
    // b0 is the boundary under the 270-high header row; boundary k lies at b0 + 270 * k and gives
    // insertion row k + 1, clamped to boundaries 0 and 19.
    const int b0 = ui::top(f->grid) + 270;
    struct { double y; int lineTop; int row; } cases[] = {
        {b0 + 270 * 1.5, b0 + 270, 2},     // halfway between 1 and 2: the upper one
        {b0 + 135.0, b0 + 270, 2},         // halfway between 0 and 1: boundary 0 only when strictly nearer
        {b0 + 10.0, b0, 1},
        {b0 - 100.0, b0, 1},
        {b0 + 270 * 19 + 200.0, b0 + 270 * 19, 19}, // below the last row
    };
    for (const auto& c : cases) {
        listman::placeInsertLine(c.y);
        EXPECT_EQ(ui::top(f->picInsertLine), c.lineTop) << c.y;
        EXPECT_EQ(listman::getInsertionRow(), c.row) << c.y;
    }
}

TEST_F(ListModes, WheelScrollsByFiveOrOneAndCtrlChangesTheTextWidth)
{
    QSlider* s = f->sldTopItem;
    s->setMaximum(20);
    // keys is a bit set: 8 alone (CTRL) changes the text width, while 8 combined with 4 or 1 still
    // scrolls. A positive delta scrolls up five rows and a negative one down five, but within five
    // rows of an end only one row moves (4 to 3, 17 to 18).
    struct { int keys; int delta; int from; int to; } scroll[] = {
        {0, 120, 1, 1},     // away from the user at the top: nothing
        {0, 120, 4, 3},
        {0, 120, 10, 5},
        {0, -120, 1, 6},
        {0, -120, 17, 18},  // 3 below Max: one row
        {0, -120, 20, 20},
        {12, -120, 1, 6},   // CTRL with SHIFT scrolls
        {9, -120, 1, 6},    // CTRL with a mouse button scrolls
        {0, 0, 7, 7},
    };
    for (const auto& c : scroll) {
        s->setValue(c.from);
        listman::handleMouseWheel(c.keys, c.delta, 0, 0);
        EXPECT_EQ(s->value(), c.to) << c.keys << " " << c.delta << " " << c.from;
    }
    // CTRL steps the width by 5 between 0 and 5 and by 1 above that, kept between 0 and 25; the
    // slider stays where it was.
    struct { int delta; int from; int to; } ctrl[] = {
        {-120, 0, 5}, {-120, 5, 6}, {-120, 24, 25}, {-120, 25, 25},
        {120, 5, 0}, {120, 0, 0}, {120, 7, 6},
    };
    for (const auto& c : ctrl) {
        f->grid->setFontWidth(c.from);
        s->setValue(9);
        listman::handleMouseWheel(8, c.delta, 0, 0);
        EXPECT_EQ(f->grid->fontWidth(), c.to) << c.delta << " " << c.from;
        EXPECT_EQ(s->value(), 9);
    }
}

TEST_F(ListModes, HookedWindowGetsWheelTurnsOneNotchAtATime)
{
    QSlider* s = f->sldTopItem;
    s->setMaximum(30);
    s->setValue(1);
    auto turn = [this](int delta) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        // The event goes to the grid's viewport, which only reacts while the wheel is hooked.
        QApplication::sendEvent(f->grid->viewport(), &e);
    };
    turn(-120);
    EXPECT_EQ(s->value(), 1); // not hooked
    listman::hookMouseWheel();
    turn(-120);
    EXPECT_EQ(s->value(), 6);
    // Half a notch only accumulates; the second -60 completes the 120 and scrolls five rows.
    turn(-60);
    EXPECT_EQ(s->value(), 6);
    turn(-60); // a notch in two halves
    EXPECT_EQ(s->value(), 11);
    listman::unhookMouseWheel();
    turn(-120);
    EXPECT_EQ(s->value(), 11);
}

TEST_F(ListModes, InformationBoxFollowsTheMouseUnlessSwitchedOff)
{
    frmSettings::get()->chkInfoBox->setChecked(true);
    // For a mouse at (6000, 4000) the box is placed at left 6240 and top 2490, with its shadow 30
    // lower.
    listman::showInfoBox("SEARCH", 6000, 4000);
    EXPECT_FALSE(f->txtInfo->isHidden());
    EXPECT_FALSE(f->txtInfoShadow->isHidden());
    EXPECT_EQ(ui::top(f->txtInfo), 2490);
    EXPECT_EQ(ui::left(f->txtInfo), 6240);
    EXPECT_EQ(ui::top(f->txtInfoShadow), 2520);
    EXPECT_EQ(ui::width(f->txtInfo), 3060); // 3071.25 twips in whole pixels
    EXPECT_TRUE(f->txtInfo->toPlainText().startsWith("Search Filter: \n\nDouble-Click"));
    // An unknown key leaves the last text and width as they were, while "play" sets its own text
    // and a width of 4095.
    listman::showInfoBox("other", 3000, 3000); // keeps the text and size
    EXPECT_EQ(ui::width(f->txtInfo), 3060);
    listman::showInfoBox("play", 3000, 3000);
    EXPECT_EQ(ui::width(f->txtInfo), 4095);
    EXPECT_TRUE(f->txtInfo->toPlainText().startsWith("Play:"));
    listman::hideInfoBox();
    EXPECT_TRUE(f->txtInfo->isHidden());
    EXPECT_TRUE(f->txtInfoShadow->isHidden());

    frmSettings::get()->chkInfoBox->setChecked(false);
    // With the settings checkbox off, no key shows the box.
    listman::showInfoBox("trash", 3000, 3000);
    EXPECT_TRUE(f->txtInfo->isHidden());
}
