#include "windowTests.h"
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
using windowTests::screenArea;
using windowTests::showMainStoredAt;

namespace {
// What the user sees of the windows under openbox, with its own settings.
class WindowFrames : public DesktopTest {};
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
        frmMain* f = showMainStoredAt("1500", top);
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

// The player as the user first sees it: shown by a Play on a fresh start, placed by nothing but
// the program's own event loop. Once the desktop has framed it, it sits against the main
// window's frame, as wide as it, and the status line stays in sight; so again for a player
// made anew, and glued to the top.
TEST_F(WindowFrames, AGluedMusicPlayerSitsAgainstTheMainWindowsFrame)
{
    mainModule::loadSettings(); // nothing stored: the first start
    frmMain* f = frmMain::get();
    f->show();
    const QRect main = framedOnScreen(f);
    ASSERT_FALSE(main.isEmpty());
    writeFile(tmp("a.mp3"), "x");
    const QRect status(f->lbStatus->mapToGlobal(QPoint(0, 0)), f->lbStatus->size());
    ASSERT_GE(status.top(), main.top());
    ASSERT_LE(status.bottom(), main.bottom());

    const auto below = [&](const QRect& r) { return r.top() == main.bottom() + 1 && r.width() == main.width(); };
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        ASSERT_TRUE(frmPlayer::playURL(win(tmp("a.mp3")), true));
        frmPlayer* p = frmPlayer::get();
        ASSERT_TRUE(p->mnuGlueBottom->isChecked());
        framedWhere(p, below);
        const QRect player = framed(p); // and there it stays
        EXPECT_EQ(player.top(), main.bottom() + 1);
        EXPECT_EQ(player.left(), main.left());
        EXPECT_EQ(player.width(), main.width());
        EXPECT_LT(status.bottom(), player.top()) << "the status line is covered";
        frmPlayer::unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Glued to the top of a main window the user moved down: it follows the move.
    ASSERT_TRUE(frmPlayer::playURL(win(tmp("a.mp3")), true));
    frmPlayer* p = frmPlayer::get();
    p->mnuGlueTop->trigger();
    f->move(main.topLeft() + QPoint(20, 300));
    const QRect moved = framedWhere(f, [&](const QRect& r) { return r.topLeft() == main.topLeft() + QPoint(20, 300); });
    framedWhere(p, [&](const QRect& r) { return r.bottom() + 1 == moved.top(); });
    const QRect player = framed(p);
    EXPECT_EQ(player.bottom() + 1, moved.top());
    EXPECT_EQ(player.left(), moved.left());
    EXPECT_EQ(player.width(), moved.width());
    EXPECT_EQ(outerOnScreen(f), moved) << "the main window stayed where it was";
}

// A main window stored beside or below the screen (on a larger screen, or one that is gone), or low
// on it, opens with its whole frame on the screen where it fits, where a window manager runs and
// where none does (and nothing else would let the user move it).
TEST_F(WindowFrames, AMainWindowStoredOffTheScreenOpensOnIt)
{
    struct Stored {
        const char* left;
        const char* top;
    };
    const Stored places[] = {{"30000", "1500"}, {"1500", "30000"}, {"30000", "30000"}, {"-30000", "1500"},
                             {"1500", "14950"}};
    struct Restart {
        bool ended = false;
        ~Restart()
        {
            if (ended)
                desktopSession::startManager();
        }
    } restart;
    for (const bool manager : {true, false}) {
        if (!manager) {
            restart.ended = true;
            ASSERT_TRUE(desktopSession::endManager());
        }
        for (const Stored& stored : places) {
            SCOPED_TRACE(std::string(manager ? "window manager, " : "no window manager, ") + stored.left + ", " +
                         stored.top);
            frmMain* f = showMainStoredAt(stored.left, stored.top);
            QRect outer;
            if (manager) {
                outer = framedOnScreen(f);
            } else {
                waitFor([&] { return !(outer = desktopSession::shownOnScreen(f)).isEmpty(); });
            }
            ASSERT_FALSE(outer.isEmpty());
            const QRect area = screenArea();
            // Wholly on the screen where it fits, once the desktop has framed it.
            if (manager)
                outer = framedWhere(f, [&](const QRect& r) { return r.bottom() <= area.bottom(); });
            EXPECT_LE(outer.bottom(), area.bottom()) << outer.x() << "," << outer.y();
            ASSERT_LT(outer.width(), area.width());
            EXPECT_TRUE(area.contains(outer.topLeft())) << outer.x() << "," << outer.y();
            // The title bar whole on the screen, but for the frame's border at its right.
            const int border = outer.width() - f->width();
            EXPECT_LE(outer.right(), area.right() + border) << outer.x() << "," << outer.y();
            frmMain::unload();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    restart.ended = false;
    EXPECT_TRUE(desktopSession::startManager());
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

// The modal Search Assistant offers no minimise or maximise box to a window manager that honours
// the window's hints; a minimise that reaches it anyway (openbox offers one to every dialog) is
// undone at once: it is shown again above its owner, never left hidden while it holds the program.
TEST_F(WindowFrames, TheModalSearchAssistantIsNeverLeftMinimised)
{
    frmMain* f = showMainStoredAt("1500", "1500");
    ASSERT_FALSE(framed(f).isEmpty());
    frmSearchAssist* a = frmSearchAssist::get();
    bool minimised = false; // seen minimised at least once
    struct Watch : QObject {
        bool* seen;
        explicit Watch(bool* s) : seen(s) {}
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::WindowStateChange && static_cast<QWidget*>(o)->isMinimized())
                *seen = true;
            return false;
        }
    } watch(&minimised);
    a->installEventFilter(&watch);
    // Shown as every modal window of the program is.
    a->setWindowModality(Qt::ApplicationModal);
    a->show();
    ASSERT_FALSE(framed(a).isEmpty());

    const std::vector<uint32_t> hints = desktopSession::motifHints(a);
    ASSERT_GE(hints.size(), 3u) << "no Motif hints";
    constexpr uint32_t kFunctions = 1, kDecorations = 2;
    constexpr uint32_t kFuncAll = 1, kFuncMinimise = 8, kFuncMaximise = 16;
    constexpr uint32_t kDecorAll = 1, kDecorMinimise = 32, kDecorMaximise = 64;
    EXPECT_TRUE(hints[0] & kFunctions);
    EXPECT_EQ(hints[1] & (kFuncAll | kFuncMinimise | kFuncMaximise), 0u) << "functions " << hints[1];
    EXPECT_TRUE(hints[0] & kDecorations);
    EXPECT_EQ(hints[2] & (kDecorAll | kDecorMinimise | kDecorMaximise), 0u) << "decorations " << hints[2];
    QStringList actions;
    ASSERT_TRUE(waitFor([&] {
        actions = desktopSession::allowedActions(a);
        return !actions.isEmpty();
    }));
    EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MAXIMIZE_HORZ")) << actions.join(" ").toStdString();
    EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MAXIMIZE_VERT")) << actions.join(" ").toStdString();
    EXPECT_TRUE(actions.contains("_NET_WM_ACTION_CLOSE")) << actions.join(" ").toStdString();

    // Minimised as the title bar's button does it: back at once, framed, above the main window.
    ASSERT_TRUE(desktopSession::minimiseFromTitleBar(a));
    const bool back = waitFor([&] {
        return minimised && !a->isMinimized() && desktopSession::frameShown(a) &&
               desktopSession::stackingPlace(a) > desktopSession::stackingPlace(f);
    });
    EXPECT_TRUE(minimised) << "the minimise never reached the window";
    EXPECT_TRUE(back) << "left minimised: " << a->isMinimized() << ", frame shown " << desktopSession::frameShown(a)
                      << ", stacked at " << desktopSession::stackingPlace(a) << " over "
                      << desktopSession::stackingPlace(f);
    EXPECT_FALSE(f->isMinimized());
    a->removeEventFilter(&watch);
    frmSearchAssist::unload();
}
