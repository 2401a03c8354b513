/*
 * Google Test cases for the main window's geometry and look: its minimum size and where the
 * padlocks sit, the information box hiding on a mouse move, the clicked row's colour, the MP3
 * player search timer, and how a stored window position is restored. Each test works on the shared
 * main window `f` set up by MainWindowTest, and the fixture's TearDown undoes the settings and
 * device state the tests change.
 */
#include "mainWindowTest.h"
#include "core/mainModule.h"
#include "mainwindow/frmSongDetails.h"
#include "players/mp3man.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include <QMouseEvent>
#include <QScreen>

namespace {
class WindowLayout : public MainWindowTest {
protected:
    // Resets everything these tests touch: the window is hidden, the scan and info-box options are
    // unticked, and the songs and fake devices in mp3man are cleared. This runs before the base
    // TearDown, so the next test starts with no player found.
    void TearDown() override
    {
        f->hide();
        frmSettings::get()->chkScanMp3Device->setChecked(false);
        frmSettings::get()->chkInfoBox->setChecked(false);
        mp3man::clearSongs();
        mp3man::setDevicesForTests({}, {});
        mp3man::setDeviceStatus(0);
        MainWindowTest::TearDown();
    }
};
}

TEST_F(WindowLayout, TheWindowKeepsItsMinimumSizeAndThePadlockFollowsTheRightEdge)
{
    f->show();
    f->resize(ui::px(7000), ui::px(5000));
    QApplication::processEvents();
    // A request below the minimum is refused, so the outer size stays at 9645 by 8490 rather than
    // 7000 by 5000.
    EXPECT_EQ(f->outerHeight(), 8490);
    EXPECT_EQ(f->outerWidth(), 9645);
    f->resize(ui::px(12000), ui::px(9000));
    QApplication::processEvents();
    const int W = f->outerWidth();
    EXPECT_GT(W, 11000);
    for (QLabel* lock : f->imgDynLock)
        EXPECT_EQ(ui::left(lock), W - 525);
}

TEST_F(WindowLayout, TheInformationBoxHidesOverTheWindowsOwnSurface)
{
    frmSettings::get()->chkInfoBox->setChecked(true);
    listman::showInfoBox("play", 3000, 3000);
    ASSERT_FALSE(f->txtInfo->isHidden());
    const QPointF at(ui::px(100), ui::px(6000)); // left of the trash button, on no control
    // sendEvent delivers the move at once, so the box's state can be checked on the next line.
    QMouseEvent move(QEvent::MouseMove, at, f->client->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f->client, &move);
    EXPECT_TRUE(f->txtInfo->isHidden());
    EXPECT_TRUE(f->txtInfoShadow->isHidden());
}

TEST_F(WindowLayout, TheClickedRowShowsItsHighlightColour)
{
    openNumbered(3);
    f->show();
    QApplication::processEvents();
    // With rows 270 high, y = 2*270+135 = 675 is the middle of the third row, which is index 2.
    f->gridMouseDown(1, 0, 1000, 2 * 270 + 135);
    ASSERT_EQ(f->grid->row(), 2);
    const QRect cell = f->grid->visualItemRect(f->grid->item(2, 1));
    const QImage shot = f->grid->viewport()->grab().toImage();
    const QPoint inside = cell.topLeft() + QPoint(2, cell.height() / 2);
    // The grabbed image is in device pixels, so the logical point is scaled before the colour is
    // read.
    EXPECT_EQ(QColor(shot.pixel(inside * shot.devicePixelRatio())), QColor(0xFF, 0xC0, 0x80));
}

TEST_F(WindowLayout, TheMp3PlayerListLooksForPlayersWhileNoneIsFound)
{
    frmSettings::get()->chkScanMp3Device->setChecked(true);
    registry::saveSetting("velloquin", "devices", "drive1", "e");
    mp3man::loadDevices();
    ASSERT_EQ(mp3man::deviceStatus(), 2);
    EXPECT_FALSE(f->tmrScanMp3Device->isActive());

    // Lost: the main window's search timer runs, as the setting asks.
    mp3man::setDeviceStatus(0);
    EXPECT_TRUE(f->tmrScanMp3Device->isActive());
    EXPECT_EQ(f->tmrScanMp3Device->interval(), 5000);
    frmSettings::get()->chkScanMp3Device->setChecked(false);
    // With scanning off, setting the status again stops the timer, which shows that the timer
    // follows the setting each time the status changes.
    mp3man::setDeviceStatus(0);
    EXPECT_FALSE(f->tmrScanMp3Device->isActive());

    // Switching to the list searches at once and finds the player.
    listman::switchMode(1);
    EXPECT_EQ(mp3man::deviceStatus(), 2);
    EXPECT_GT(mp3man::getDevice(1).capacity, 0);
    listman::switchMode(0);
}

TEST_F(WindowLayout, AWindowStoredAboveTheScreenComesBackWithItsTitleBarOnIt)
{
    // Stored above the top of the screen (dragged up, or on a screen that is gone): the frame
    // comes down to the top of the work area; a place on the screen stays as it was.
    const int screenTop = QApplication::primaryScreen()->availableGeometry().top();
    const struct {
        const char* top;
        int frameTop;
    } cases[] = {{"-3000", screenTop}, {"-15", screenTop}, {"1500", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        registry::saveSetting("velloquin", "windows", "mainTop", c.top);
        registry::saveSetting("velloquin", "windows", "mainLeft", "1500");
        mainModule::loadSettings();
        f->show();
        EXPECT_EQ(f->frameGeometry().topLeft(), QPoint(100, c.frameTop));
        // Song Details, placed from the main window, too.
        openNumbered(1);
        libraryMan::showSongDetails(1);
        ASSERT_TRUE(frmSongDetails::visibleNow());
        // Song Details opens 16 units right of and below the main window's frame.
        EXPECT_EQ(frmSongDetails::get()->frameGeometry().topLeft(), QPoint(116, c.frameTop + 16));
        frmSongDetails::unload(false);
        libraryMan::closeLibrary(false);
    }
}
