/*
 * Tests of single windows: the splash's version and its closing, the about window's clicks, theme
 * colours chosen by control names, and windows that fill their controls when shown. Each test gets
 * a window through its get() accessor, sends events straight to its widgets with
 * QApplication::sendEvent, and calls flushDeletes before checking exists(), so that a window
 * closed for deletion is really gone. Windows are released with unload() before the next part of a
 * test.
 */
#include "coretest.h"
#include "platform/registry.h"
#include "app/frmAbout.h"
#include "core/frmSettings.h"
#include <QCheckBox>
#include "core/frmSplash.h"
#include "app/mainModule.h"
#include "core/mainModule.h"
#include "app/themeMan.h"
#include "library/frmLibrarySync.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmNameTune.h"
#include "players/clsMP3DeviceType.h"
#include "players/frmAddMP3Device.h"
#include "players/mp3man.h"
#include "mainwindow/frmSongDetails.h"
#include "song/song.h"
#include <QComboBox>
#include <QProgressBar>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

class Windows : public CoreTest {
protected:
    // Sends the press and then the release straight to the widget, with no window manager or event
    // loop between them; the release holds no buttons, as a real release does.
    static void click(QWidget* w, Qt::MouseButton button)
    {
        // A point in the widget's own coordinates; mapToGlobal gives the same spot on the screen
        // for the event's global position.
        const QPointF at(3, 3);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
};

TEST_F(Windows, SplashShowsTheVersionAndClosesOnAKey)
{
    frmSplash* s = frmSplash::get();
    s->show();
    EXPECT_EQ(s->lblVersion->text(), "Version 3.7.3");
    EXPECT_TRUE(s->tmrClose->isActive());
    EXPECT_EQ(s->tmrClose->interval(), 5000);
    // Any key closes the splash; it only stops existing once the pending deletes are flushed.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(s, &key);
    flushDeletes();
    EXPECT_FALSE(frmSplash::exists());
}

// A splash that has closed (by its timer, or a key) but is not yet deleted is not shown again:
// showing a splash turns the loop, which deletes the closed one inside its own show.
TEST_F(Windows, TheSplashShownAfterOneClosedIsANewOne)
{
    // The first splash is closed but not yet deleted when get() is asked again; after the flush
    // the shown splash must be a live one with its close timer running.
    frmSplash* first = frmSplash::get();
    first->show();
    first->close();
    frmSplash::get()->show();
    flushDeletes();
    ASSERT_TRUE(frmSplash::exists());
    EXPECT_TRUE(frmSplash::get()->isVisible());
    EXPECT_TRUE(frmSplash::get()->tmrClose->isActive());
    frmSplash::unload();
}

TEST_F(Windows, AboutClosesOnlyOnALeftRelease)
{
    setLogLevel(0);
    frmSettings::get()->chkNoDissolve->setChecked(true);
    mainModule::Main(QString()); // sets the version
    frmAbout* a = frmAbout::get();
    a->show();
    EXPECT_EQ(a->lblVersion->text(), "v 3.7.3");
    EXPECT_TRUE(frmAbout::creditsText().startsWith("Velloquin: "));
    EXPECT_TRUE(frmAbout::creditsText().contains("\r\n\r\nCD Ripper: CDDA2WAV\r\n   "));

    // A right click on lbc[1] must leave the window open.
    click(a->lbc[1], Qt::RightButton);
    flushDeletes();
    ASSERT_TRUE(frmAbout::exists());
    EXPECT_TRUE(a->isVisible());

    // The loopback address, so the update check that a left click on lbc[0] starts aims at this
    // machine; the test only checks that RemoteHost was set.
    registry::saveSetting("velloquin", "general", "makerWebSite", "http://127.0.0.1:9");
    click(a->lbc[0], Qt::LeftButton);
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(frmMain::get()->net->RemoteHost, "127.0.0.1"); // the update check started

    // Only a left click on lbc[1] closes the window.
    click(a->lbc[1], Qt::LeftButton);
    flushDeletes();
    EXPECT_FALSE(frmAbout::exists());
}

TEST_F(Windows, ThemesColourByControlNames)
{
    themeMan::initThemes();
    EXPECT_EQ(themeMan::themedForms().size(), 17);
    EXPECT_EQ(themeMan::themedForms().at(15), "frmAbout");

    // Controls added at run time are coloured by their object names alone: the clbl prefix takes
    // the lighter colour, lbl the window colour, and txt is left untouched.
    frmMain* m = frmMain::get();
    auto* clbl = new QLabel(m);
    clbl->setObjectName("clblList");
    auto* sizer = new QLabel(m);
    sizer->setObjectName("lblSizer");
    auto* box = new QLineEdit(m);
    box->setObjectName("txtFilter");
    const QColor boxBefore = box->palette().color(QPalette::Base);

    themeMan::applyTheme(3);
    EXPECT_EQ(m->palette().color(QPalette::Window), QColor(208, 155, 222));
    EXPECT_EQ(clbl->palette().color(QPalette::Window), QColor(229, 199, 248));
    EXPECT_EQ(sizer->palette().color(QPalette::Window), QColor(208, 155, 222));
    EXPECT_EQ(box->palette().color(QPalette::Base), boxBefore);
    EXPECT_FALSE(box->autoFillBackground());

    // Theme 0 recolours the same label, so a theme replaces the earlier colours rather than only
    // adding to them.
    themeMan::applyTheme(0);
    EXPECT_EQ(sizer->palette().color(QPalette::Window), QColor(203, 214, 186));
    EXPECT_EQ(frmAbout::get()->palette().color(QPalette::Window), QColor(203, 214, 186));
}

TEST_F(Windows, WindowsThatFillThemselvesOnActivationDoSoWhenShown)
{
    // No window manager here: a show is all these windows get.
    clsMP3DeviceType car;
    // The device type given for tests becomes the third entry of cmbDevType once the shown window
    // fills it.
    car.name("Car Stereo");
    mp3man::setDevicesForTests({}, {car});
    frmAddMP3Device* add = frmAddMP3Device::get();
    add->show();
    ASSERT_EQ(add->cmbDevType->count(), 3);
    EXPECT_EQ(add->cmbDevType->itemText(2), "Car Stereo");
    EXPECT_EQ(add->txtLabel->text(), "PLAYER1");
    frmAddMP3Device::unload();

    // A song on list 3; the tooltip checked below shows that the details window read that list
    // when shown.
    auto s = std::make_shared<song>();
    s->title("On the playlist");
    s->setNum(1, true);
    s->setList(3);
    s->showDetails();
    ASSERT_TRUE(frmSongDetails::exists());
    EXPECT_EQ(frmSongDetails::get()->picModeIndicator->toolTip(), "This song is on your playlist");
    expectMsgBox("I couldn't update the details of this song.", dialogs::vbOK); // it is in no list here
    frmSongDetails::unload();

    frmLibrarySync* sync = frmLibrarySync::get();
    // Show resets a value set beforehand to 0, which shows that the fill ran.
    sync->pBar->setValue(40);
    sync->show();
    EXPECT_EQ(sync->pBar->value(), 0);
    frmLibrarySync::unload();

    // With the library closed there are no online songs: showing frmNameTune raises the expected
    // message, and the window unloads itself.
    libraryMan::closeLibrary(false);
    expectMsgBox("Cannot play Name That Tune because your library does not have any online songs.", dialogs::vbOK);
    frmNameTune::get()->show();
    flushDeletes();
    EXPECT_FALSE(frmNameTune::exists());
}

