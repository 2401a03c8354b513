/*
 * Tests of the MP3 player table in mp3man: loading players from the "velloquin/devices" keys,
 * adding and removing them, the fill meter and status text, and the device manager and add-device
 * windows that show and change the table. Each test sets keys or test devices, calls mp3man, and
 * reads the result back through table() as "letter|label|type" lines, through key(), and through
 * the song placement. Removing a player re-allocates the songs left to the players remaining and
 * renumbers the stored keys, so the table, the keys and the placement are checked together.
 */
#include "playertest.h"
#include "platform/FlexGrid.h"
#include "players/frmAddMP3Device.h"
#include <QFocusEvent>
#include <QDir>
#include <QApplication>
#include "platform/drives.h"
#include "players/frmManageMp3Devices.h"
#include <QComboBox>

using namespace dialogs;

namespace {

class DeviceTable : public PlayerTest {
protected:
    // Both windows the tests open are unloaded before the base fixture's own teardown.
    void TearDown() override
    {
        frmManageMp3Devices::unload();
        frmAddMP3Device::unload();
        PlayerTest::TearDown();
    }
    static void setKey(const QString& key, const QString& value)
    {
        registry::saveSetting("velloquin", "devices", key, value);
    }
    // Reads a device key, giving "missing" when it is absent, so a deleted key can be told from
    // one holding an empty value.
    static QString key(const QString& k) { return registry::getSetting("velloquin", "devices", k, "missing"); }
    // Devices are numbered from 1 to deviceCount(), as the table's getters expect.
    static QStringList table()
    {
        QStringList out;
        for (int n = 1; n <= mp3man::deviceCount(); ++n) {
            const mp3man::mp3DeviceRecord d = mp3man::getDevice(n);
            out << d.driveLetter + "|" + d.label + "|" + d.typeName;
        }
        return out;
    }
};

// With no keys the load finds no player, leaves the status at 0 and starts no scan timer; then
// drive1 and drive3 are set with no drive2, and a marker file on E: names another type than type1.
TEST_F(DeviceTable, LoadStopsAtTheFirstMissingDriveAndTheMarkerFileNamesTheType)
{
    mp3man::loadDevices();
    EXPECT_EQ(mp3man::deviceCount(), 0);
    EXPECT_EQ(mp3man::deviceStatus(), 0);
    EXPECT_FALSE(mp3man::scanTimerOn());

    setKey("drive1", "e");
    setKey("type1", "Standard");
    setKey("drive3", "f");
    writeFile(playerDir() + "/vlqn.nfo", "iPod Shuffle\r\nmore\r\n");
    mp3man::loadDevices(); // explores E: with the command processor
    // Only E: is loaded: the missing drive2 ends the load, so drive3's "f" is never read, and the
    // marker file's first line, "iPod Shuffle", replaces the stored "Standard".
    EXPECT_EQ(table(), QStringList({"e|(Unlabeled)|iPod Shuffle"}));
    EXPECT_GT(mp3man::getDevice(1).capacity, 0);
    EXPECT_EQ(mp3man::deviceStatus(), 2);
    EXPECT_EQ(key("type1"), "iPod Shuffle"); // the exploring writes the device's keys back
}

// Adding E: with a label of blanks and no type, with device tagging on, then trying a repeated
// letter, drive C: and a drive the user declines to add anyway.
TEST_F(DeviceTable, AddingADeviceNamesItTagsItAndRefusesCAndRepeats)
{
    frmSettings::get()->chkTagDevices->setChecked(true);
    // "E:\\" is stored as the letter "e", the blank label becomes "Drive E:" and the empty type
    // "Standard"; the marker file gets the type and a CRLF.
    mp3man::addDevice("E:\\", "  ", "");
    EXPECT_EQ(table(), QStringList({"e|Drive E:|Standard"}));
    EXPECT_EQ(readFile(playerDir() + "/vlqn.nfo"), "Standard\r\n");
    EXPECT_TRUE(log().contains("Adding e"));
    EXPECT_EQ(key("label1"), "Drive E:");

    mp3man::addDevice("e", "again", "");
    EXPECT_TRUE(log().contains("Error in mp3man.addDevice() : Tried to add drive e but a device with that letter already exists."));
    // The expected box and its answer are set before the call that shows it; even a Yes to the
    // not-USB question leaves C: refused.
    expectMsgBox("It appears that the device using drive letter c is not a USB device", vbYes);
    mp3man::addDevice("C:", "", "");
    EXPECT_TRUE(log().contains("Error in mp3man.addDevice() : cannot add C: drive as an MP3 player"));
    expectMsgBox("Do you want to continue anyway adding this device?", vbNo);
    mp3man::addDevice("d", "", "");
    EXPECT_EQ(mp3man::deviceCount(), 1);
}

// Three players of 100 bytes each and four songs of 60 bytes: 60 + 60 is past 100, so each player
// takes one song and the fourth stays at 0.
TEST_F(DeviceTable, RemovingADeviceDropsItsSongsAndAllocatesTheRestAgain)
{
    mp3man::setDevicesForTests({"Standard", "Standard", "Standard"}, {});
    for (int d = 1; d <= 3; ++d)
        mp3man::setDeviceSpaceForTests(d, 100);
    song onF = makeSong("onF.mp3", 60, "F:\\Music");
    song small = makeSong("small.mp3", 60);
    song other = makeSong("other.mp3", 60, "f:");
    song last = makeSong("last.mp3", 60);
    for (song* s : {&onF, &small, &other, &last})
        mp3man::addSong(*s, "", true);
    EXPECT_EQ(placement(), QStringList({"onF.mp3@1", "small.mp3@2", "other.mp3@3", "last.mp3@0"}));

    // Removing F: drops both songs whose folders are on f (given as "F:\\Music" and "f:"); the two
    // left are allocated again, one per player, and the keys shift down so drive2 holds g and
    // drive3 is gone.
    mp3man::removeDevice(2); // drive f
    EXPECT_EQ(table(), QStringList({"e||Standard", "g||Standard"}));
    EXPECT_EQ(placement(), QStringList({"small.mp3@1", "last.mp3@2"}));
    EXPECT_EQ(mp3man::getDevice(1).used, 60);
    EXPECT_EQ(mp3man::getDevice(2).used, 60);
    EXPECT_EQ(key("drive2"), "g");
    EXPECT_EQ(key("drive3"), "missing");

    mp3man::removeDevice(0); // nothing removed, the songs allocated again
    EXPECT_EQ(mp3man::deviceCount(), 2);
    // Removing the last two players leaves the status at 0 and every song unplaced.
    mp3man::removeDevice(1);
    mp3man::removeDevice(1);
    EXPECT_EQ(mp3man::deviceStatus(), 0);
    EXPECT_EQ(placement(), QStringList({"small.mp3@0", "last.mp3@0"}));
}

// Players without space leave the status at 0; with 1000 and 3000 bytes a 1000-byte song fills
// 1000 / 4000, the "25% Full" of the tooltip.
TEST_F(DeviceTable, FillMeterAndTheDeviceManagerGrid)
{
    mp3man::setDevicesForTests({"Standard", "Standard"}, {});
    mp3man::updateFillMeter();
    EXPECT_EQ(mp3man::deviceStatus(), 0);

    mp3man::setDeviceSpaceForTests(1, 1000);
    mp3man::setDeviceSpaceForTests(2, 3000);
    song s = makeSong("a.mp3", 1000);
    mp3man::addSong(s, "", true);
    EXPECT_EQ(mp3man::deviceStatus(), 2);
    EXPECT_EQ(frmMain::get()->picMode[1]->toolTip(), "25% Full");

    mp3man::mp3DeviceRecord d;
    // A record with no capacity reads "Offline"; with capacity, 4095 bytes free is "Full" and 4096
    // "Okay", and the full flag reads "Full" whatever is free.
    EXPECT_EQ(mp3man::deviceStatusText(d), "Offline");
    d.capacity = 1e9;
    d.free = 4095;
    EXPECT_EQ(mp3man::deviceStatusText(d), "Full");
    d.free = 4096;
    EXPECT_EQ(mp3man::deviceStatusText(d), "Okay");
    d.full = true;
    EXPECT_EQ(mp3man::deviceStatusText(d), "Full");

    // 3.5 GiB shows as 3.5 × 1024 = "3,584 MB"; the grid has a header row and one row per player.
    mp3man::setDeviceSpaceForTests(2, 3.5 * 1024 * 1024 * 1024);
    mp3man::showDeviceManager();
    FlexGrid* grid = frmManageMp3Devices::get()->grid;
    ASSERT_EQ(grid->rows(), 3);
    EXPECT_EQ(grid->textMatrix(0, 5), "Free Space");
    EXPECT_EQ(grid->textMatrix(1, 0), "REMOVE");
    EXPECT_EQ(grid->textMatrix(1, 7), "Full"); // 1000 bytes, all used
    EXPECT_EQ(grid->textMatrix(2, 4), "3,584 MB");
    EXPECT_EQ(grid->textMatrix(2, 7), "Okay");

    // A press in another column removes nothing; in column 0 it removes that row's device.
    grid->setRow(2);
    grid->setCol(3);
    frmManageMp3Devices::get()->gridMouseDown();
    EXPECT_EQ(mp3man::deviceCount(), 2);
    grid->setCol(0);
    frmManageMp3Devices::get()->gridMouseDown();
    EXPECT_EQ(mp3man::deviceCount(), 1);
    EXPECT_EQ(grid->rows(), 2); // the shown grid follows
}

// Folded, the add-device window shows nothing of its preview, neither the frame's caption nor a
// strip of its lists; unfolded, the whole preview; the controls above it show in both.
TEST_F(DeviceTable, AddWindowFoldedShowsNoneOfThePreview)
{
    // Each of the two rounds starts folded and ends folded again, so the second round checks that
    // unfolding and folding back restores the same layout.
    frmAddMP3Device* w = frmAddMP3Device::get();
    w->show();
    QApplication::processEvents();
    // The part of a control that shows inside the window: its rectangle cut to the window's, or
    // empty when it is hidden.
    auto shownOf = [w](const QWidget* c) {
        return c->isVisibleTo(w) ? QRect(c->mapTo(w, QPoint(0, 0)), c->size()) & w->rect() : QRect();
    };
    auto whole = [w](const QWidget* c) { return QRect(c->mapTo(w, QPoint(0, 0)), c->size()); };
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(w->lbcExpand->text(), ">");
        EXPECT_TRUE(shownOf(w->Frame1).isEmpty()) << round << ": " << shownOf(w->Frame1).height() << " px of it show";
        for (const QWidget* c : std::initializer_list<const QWidget*>{w->lbcAdd, w->lbcExpand, w->cmbDevType})
            EXPECT_EQ(shownOf(c), whole(c)) << round;
        w->lbcExpandClick();
        EXPECT_EQ(w->lbcExpand->text(), "<");
        EXPECT_EQ(shownOf(w->Frame1), whole(w->Frame1)) << round;
        EXPECT_EQ(shownOf(w->File1), whole(w->File1)) << round;
        w->lbcExpandClick();
    }
}

// With a user type added and an iTunesSD file on E:, the type list holds the two built-in types
// and then the user's, and the window picks E: and "iPod Shuffle".
TEST_F(DeviceTable, AddWindowListsTheTypesAndRefusesDriveC)
{
    clsMP3DeviceType car;
    car.name("Car Stereo");
    mp3man::setDevicesForTests({}, {car});
    writeFile(playerDir() + "/iPod_Control/iTunes/iTunesSD", "x");
    frmAddMP3Device* w = frmAddMP3Device::get();
    w->onActivate();
    QStringList items;
    for (int i = 0; i < w->cmbDevType->count(); ++i)
        items << w->cmbDevType->itemText(i);
    EXPECT_EQ(items, QStringList({"Standard", "iPod Shuffle", "Car Stereo"}));
    EXPECT_EQ(w->Drive1->drive().left(1).toLower(), "e"); // the first USB drive
    EXPECT_EQ(w->cmbDevType->currentText(), "iPod Shuffle");
    EXPECT_EQ(w->txtLabel->text(), "PLAYER1");

    // Drive C: is refused with a message box, and no player is added.
    w->Drive1->setDrive("c");
    expectMsgBox("Cannot add hard drive, please select your MP3 player's drive letter", vbOK);
    w->lbcAddClick();
    EXPECT_EQ(mp3man::deviceCount(), 0);

    // A player plugged in while the window is open is listed once the drive list gets the focus.
    auto listed = [w](const QString& letter) {
        for (int i = 0; i < w->Drive1->count(); ++i)
            if (w->Drive1->itemText(i).startsWith(letter, Qt::CaseInsensitive))
                return true;
        return false;
    };
    ASSERT_FALSE(listed("g"));
    QDir().mkpath(tmp("second"));
    // A player is added by appending "letter=path:USB:label" to the drives variable and reloading;
    // the drive list in the window is refilled only when it gets the focus, and that keeps the
    // drive already chosen.
    qputenv("VELLOQUIN_DRIVES", qgetenv("VELLOQUIN_DRIVES") + ";G=" + tmp("second").toUtf8() + ":USB:PLAYER2");
    drives::reload();
    EXPECT_FALSE(listed("g"));
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w->Drive1, &focus);
    EXPECT_TRUE(listed("g"));
    EXPECT_EQ(w->Drive1->drive().left(1).toLower(), "c") << "the selection stays";
}

}
