#include "desktopSession.h"
#include "support/fixture.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/frmSongDetails.h"
#include "platform/registry.h"
#include "app/frmAbout.h"
#include "playlist/frmAddAudioCD.h"
#include "players/frmAddMP3Device.h"
#include "library/frmAddToLibrary.h"
#include "library/frmAskHDDPath.h"
#include "moods/frmAskMoodRing.h"
#include "core/frmConfirm.h"
#include "players/frmCustomNamingStructure.h"
#include "mainwindow/frmExport.h"
#include "playlist/frmFindCDTrack.h"
#include "players/frmFindFile.h"
#include "moods/frmGenreList.h"
#include "playlist/frmImportOther.h"
#include "library/frmLibrarySync.h"
#include "core/frmLog.h"
#include "mixdisc/frmManageMixDisc.h"
#include "players/frmManageMp3Devices.h"
#include "podcasts/frmManageRssFeeds.h"
#include "library/frmMergeLibraries.h"
#include "moods/frmMood.h"
#include "podcasts/frmRSSDownload.h"
#include "podcasts/frmRSSFeedDetails.h"
#include "mainwindow/frmSearchAssist.h"
#include "core/frmSettings.h"
#include "players/frmSyncMP3.h"
#include "mixdisc/frmSyncMixDisc.h"
#include "library/frmTrash.h"
#include <QApplication>
#include <QScreen>

using desktopSession::outerOnScreen;
using desktopSession::waitFor;

namespace {

// The windows on a desktop whose window manager frames them: what the user sees of them is
// read from the X server.
class WindowFrames : public VqTest {
protected:
    void SetUp() override
    {
        if (!desktopSession::missing().isEmpty())
            GTEST_SKIP() << "no desktop with a window manager: " << desktopSession::missing().toStdString();
        VqTest::SetUp();
        libraryMan::closeLibrary(false);
    }
    void TearDown() override
    {
        if (!desktopSession::missing().isEmpty())
            return;
        frmSongDetails::unload(false);
        frmPlayer::unload();
        libraryMan::closeLibrary(false);
        frmMain::unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        VqTest::TearDown();
    }
    // The window's outer rectangle once the window manager has framed it where it stays.
    static QRect framed(const QWidget* w)
    {
        QRect last;
        int same = 0;
        waitFor([&] {
            const QRect now = outerOnScreen(w);
            same = !now.isEmpty() && now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        });
        return last;
    }
    // The window's outer rectangle once it meets `placed` (the window manager moves a window a
    // moment after it is asked to); the last one read when it never does.
    static QRect framedWhere(const QWidget* w, const std::function<bool(const QRect&)>& placed)
    {
        QRect now;
        waitFor([&] {
            now = outerOnScreen(w);
            return !now.isEmpty() && placed(now);
        });
        return now;
    }
    static QRect screenArea() { return QApplication::primaryScreen()->availableGeometry(); }
    // The outer rectangle once framed; a title bar the frame put above the screen is brought down
    // by the program a moment after the desktop framed the window (later on a busy machine).
    static QRect framedOnScreen(const QWidget* w)
    {
        const QRect first = framed(w);
        if (first.isEmpty() || first.top() >= screenArea().top())
            return first;
        return framedWhere(w, [](const QRect& r) { return r.top() >= screenArea().top(); });
    }
};

} // namespace

TEST_F(WindowFrames, TheMainWindowAndSongDetailsKeepTheirTitleBarsOnTheScreen)
{
    // Stored at the top of the screen (the first start), and above it (dragged up there, or from
    // a screen that is gone): the frame starts at the top of the screen, not the inside.
    const QByteArray library = "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:id1\r\n title:Song 1\r\n path:C:\\Music\r\n"
                               " longFilename:Song 1.mp3\r\n</song>\r\n";
    writeFile(tmp("lib.vql"), library);
    for (const char* top : {"0", "-3000"}) {
        SCOPED_TRACE(top);
        registry::saveSetting("velloquin", "windows", "mainTop", top);
        registry::saveSetting("velloquin", "windows", "mainLeft", "1500");
        mainModule::loadSettings();
        frmMain* f = frmMain::get();
        f->show();
        const QRect main = framed(f);
        ASSERT_FALSE(main.isEmpty());
        ASSERT_GT(f->geometry().top() - f->frameGeometry().top(), 0) << "the window has a title bar";
        EXPECT_EQ(main.topLeft(), QPoint(100, screenArea().top()));

        // Song Details opens a little below and right of the main window's frame.
        libraryMan::openLibrary(win(tmp("lib.vql")));
        libraryMan::showSongDetails(1);
        ASSERT_TRUE(frmSongDetails::visibleNow());
        const QRect details = framed(frmSongDetails::get());
        EXPECT_EQ(details.topLeft(), main.topLeft() + QPoint(16, 16));

        // Stored as it is now, the next start puts it back in the same place.
        ASSERT_TRUE(mainModule::saveSettings());
        EXPECT_EQ(registry::getSetting("velloquin", "windows", "mainTop", "none"), QString::number(main.top() * 15));
        frmSongDetails::unload(false);
        frmMain::unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        libraryMan::closeLibrary(false);
    }
}

TEST_F(WindowFrames, AGluedMusicPlayerSitsAgainstTheMainWindowsFrame)
{
    frmMain* f = frmMain::get();
    f->move(120, 300);
    f->show();
    const QRect main = framed(f);
    ASSERT_FALSE(main.isEmpty());
    frmPlayer* p = frmPlayer::get();
    ASSERT_TRUE(p->mnuGlueBottom->isChecked());
    p->show();
    p->position();
    // Placed again from the main window's timer, as the program does all along.
    framed(p);
    f->tmrPositionPlayer_Timer();
    QRect player = framedWhere(p, [&](const QRect& r) { return r.top() == main.bottom() + 1; });
    // Below the frame: the status line ("Playing 2 songs.") stays in sight.
    EXPECT_EQ(player.top(), main.bottom() + 1);
    EXPECT_EQ(player.left(), main.left());
    EXPECT_EQ(player.width(), main.width());
    const QRect status(f->lbStatus->mapToGlobal(QPoint(0, 0)), f->lbStatus->size());
    EXPECT_LT(status.bottom(), player.top());
    EXPECT_GE(status.bottom(), main.top());

    p->mnuGlueTop->trigger();
    framed(p);
    f->tmrPositionPlayer_Timer();
    player = framedWhere(p, [&](const QRect& r) { return r.bottom() + 1 == main.top(); });
    EXPECT_EQ(player.bottom() + 1, main.top());
    EXPECT_EQ(player.left(), main.left());
    EXPECT_EQ(outerOnScreen(f), main) << "the main window stayed where it was";
}

namespace {
// A window of the program: how it is made (hidden, as the program makes it) and let go of.
struct Window {
    const char* name;
    std::function<QWidget*()> get;
    std::function<void()> unload;
};
template <class W> Window window(const char* name)
{
    return {name, [] { return static_cast<QWidget*>(W::get()); }, [] { W::unload(); }};
}
} // namespace

// The first opening of every window keeps its title bar on the screen, wherever the window was
// placed before it: at the top of the screen by its inside (the item details of a feed), or by
// a frame the desktop made of another size (a main window stored smaller than it can be).
TEST_F(WindowFrames, EveryWindowsFirstOpeningKeepsItsTitleBarOnTheScreen)
{
    registry::saveSetting("velloquin", "windows", "mainTop", "0");
    registry::saveSetting("velloquin", "windows", "mainLeft", "0");
    registry::saveSetting("velloquin", "windows", "mainHeight", "1500");
    mainModule::loadSettings();
    frmMain* f = frmMain::get();
    f->show();
    const QRect main = framedOnScreen(f);
    ASSERT_FALSE(main.isEmpty());
    EXPECT_EQ(main.top(), screenArea().top());

    const Window windows[] = {
        window<frmAbout>("frmAbout"),
        window<frmAddAudioCD>("frmAddAudioCD"),
        window<frmAddMP3Device>("frmAddMP3Device"),
        window<frmAddToLibrary>("frmAddToLibrary"),
        window<frmAskHDDPath>("frmAskHDDPath"),
        window<frmAskMoodRing>("frmAskMoodRing"),
        window<frmConfirm>("frmConfirm"),
        window<frmCustomNamingStructure>("frmCustomNamingStructure"),
        window<frmExport>("frmExport"),
        window<frmFindCDTrack>("frmFindCDTrack"),
        window<frmFindFile>("frmFindFile"),
        window<frmGenreList>("frmGenreList"),
        window<frmImportOther>("frmImportOther"),
        window<frmLibrarySync>("frmLibrarySync"),
        window<frmLog>("frmLog"),
        window<frmManageMixDisc>("frmManageMixDisc"),
        window<frmManageMp3Devices>("frmManageMp3Devices"),
        window<frmManageRssFeeds>("frmManageRssFeeds"),
        window<frmMergeLibraries>("frmMergeLibraries"),
        window<frmMood>("frmMood"),
        window<frmPlayer>("frmPlayer"),
        window<frmRSSDownload>("frmRSSDownload"),
        window<frmRSSFeedDetails>("frmRSSFeedDetails"),
        window<frmSearchAssist>("frmSearchAssist"),
        window<frmSettings>("frmSettings"),
        window<frmSongDetails>("frmSongDetails"),
        window<frmSyncMP3>("frmSyncMP3"),
        window<frmSyncMixDisc>("frmSyncMixDisc"),
        window<frmTrash>("frmTrash"),
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        QWidget* shown = w.get();
        shown->show();
        const QRect outer = framedOnScreen(shown);
        ASSERT_FALSE(outer.isEmpty());
        EXPECT_GE(outer.top(), screenArea().top());
        EXPECT_LE(outer.top(), screenArea().bottom());
        shown->hide();
        w.unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
