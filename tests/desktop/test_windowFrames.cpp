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
#include <QEventLoop>
#include <QScreen>
#include <QThread>
#include <QTimer>

using desktopSession::outerOnScreen;
using desktopSession::waitFor;

namespace {

// A rectangle read from the X server once it reads the same a few times in a row; the last one
// read where it never settles.
QRect settledReading(const std::function<QRect()>& read)
{
    QRect last;
    int same = 0;
    waitFor([&] {
        const QRect now = read();
        same = !now.isEmpty() && now == last ? same + 1 : 0;
        last = now;
        return same >= 3;
    });
    return last;
}

// The main window shown as the program's start shows it, with its place stored as the left and
// top of its frame (in twips).
frmMain* showMainStoredAt(const char* left, const char* top)
{
    registry::saveSetting("velloquin", "windows", "mainTop", top);
    registry::saveSetting("velloquin", "windows", "mainLeft", left);
    mainModule::loadSettings();
    frmMain* f = frmMain::get();
    f->show();
    return f;
}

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
    static QRect framed(const QWidget* w) { return settledReading([w] { return outerOnScreen(w); }); }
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

namespace {
// Runs the rest of a test under another window manager (xfwm4) or none, and openbox again at its
// end, also when it fails.
class UnderManager {
public:
    explicit UnderManager(const QByteArray& name) : m_name(name)
    {
        if (name == "openbox") {
            m_running = true;
            return;
        }
        m_switched = desktopSession::endManager();
        m_running = m_switched && (name.isEmpty() || desktopSession::startManager(name));
    }
    ~UnderManager()
    {
        if (!m_switched)
            return;
        desktopSession::endManager();
        desktopSession::startManager();
    }
    // Whether it runs; a failure of the test where it does not.
    bool running() const
    {
        if (!m_running)
            ADD_FAILURE() << "the window manager did not start";
        return m_running;
    }
    bool framing() const { return !m_name.isEmpty(); }
    // The window's rectangle as the user sees it, frame included where there is one.
    QRect seen(const QWidget* w) const
    {
        return framing() ? outerOnScreen(w) : desktopSession::shownOnScreen(w);
    }
    // The rectangle once it stays the same for a few reads.
    QRect settled(const QWidget* w) const { return settledReading([this, w] { return seen(w); }); }

private:
    QByteArray m_name;
    bool m_switched = false;
    bool m_running = false;
};

const QByteArray kManagers[] = {"openbox", "xfwm4", ""};

} // namespace

namespace {
// Runs the event loop as the program runs it, turn after turn with no pause, until pred holds
// (true) or timeoutMs passed (false). pred is looked at every few milliseconds and starts no
// program, so the program's own timers keep their pace meanwhile.
bool runUntil(const std::function<bool()>& pred, int timeoutMs)
{
    if (pred())
        return true;
    QEventLoop loop;
    QTimer look, limit;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (pred())
            loop.exit(0);
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    look.start(5);
    limit.setSingleShot(true);
    limit.start(timeoutMs);
    return loop.exec() == 0;
}
} // namespace

// Minimised and restored, the main window and Song Details come back exactly where they were, and
// stay there: where they opened, and dragged low on the screen by the user, most of them below
// it. openbox, with its own settings, animates a restore for 150 ms from below the screen (where
// it puts the task bar when no task bar names its button) up to the window's place, while the
// program's event loop runs freely, as it does on a desktop.
TEST_F(WindowFrames, MinimiseThenRestoreLeavesEveryWindowWhereItWas)
{
    writeFile(tmp("lib.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:id1\r\n title:Song 1\r\n path:C:\\Music\r\n"
                              " longFilename:Song 1.mp3\r\n</song>\r\n");
    for (const QByteArray& name : kManagers) {
        SCOPED_TRACE(name.isEmpty() ? "no window manager" : name.constData());
        UnderManager manager(name);
        if (!manager.running())
            continue;
        frmMain* f = showMainStoredAt("1500", "1500");
        libraryMan::openLibrary(win(tmp("lib.vql")));
        libraryMan::showSongDetails(1);
        ASSERT_TRUE(frmSongDetails::visibleNow());
        for (QWidget* w : {static_cast<QWidget*>(f), static_cast<QWidget*>(frmSongDetails::get())}) {
            enum Left { AsOpened, Low, TitleAbove };
            for (const Left left : {AsOpened, Low, TitleAbove}) {
                // xfwm4 keeps every title bar on the screen itself: no move takes one above it.
                if (left == TitleAbove && name == "xfwm4")
                    continue;
                SCOPED_TRACE(std::string(w->metaObject()->className()) +
                             (left == Low ? ", dragged low" : left == TitleAbove ? ", title bar above" : ", as opened"));
                QRect before = manager.settled(w);
                ASSERT_FALSE(before.isEmpty());
                if (left != AsOpened) {
                    // Its title bar and a quarter of it left on the screen, near its bottom; or its
                    // title bar above the top of the work area (Alt+drag takes it there).
                    const QPoint place(before.left(), left == Low ? screenArea().bottom() + 1 - before.height() / 4
                                                                  : screenArea().top() - 12);
                    if (manager.framing())
                        ASSERT_TRUE(desktopSession::moveByUser(w, place));
                    else
                        w->move(place);
                    waitFor([&] { return manager.seen(w).topLeft() == place; });
                    before = manager.settled(w);
                    ASSERT_EQ(before.topLeft(), place);
                }
                w->showMinimized();
                // Restored once the desktop has done with the minimising, its animation included
                // (a restore asked for meanwhile only turns that animation back for a moment).
                ASSERT_TRUE(waitFor([&] {
                    return w->isMinimized() && (!manager.framing() || !desktopSession::frameShown(w));
                })) << "not minimised";
                // Clicked on the task bar. xfwm4 now and then lets the click pass for a window
                // minimised at its own request (and every click after it): then restored at the
                // window's own request, as where no window manager runs.
                if (manager.framing()) {
                    ASSERT_TRUE(desktopSession::restoreFromTaskBar(w));
                    runUntil([&] { return !w->isMinimized(); }, 2000);
                }
                if (w->isMinimized())
                    w->showNormal();
                // Back where it was, or moved elsewhere by the program on the way.
                const bool back =
                    runUntil([&] { return !w->isMinimized() && desktopSession::outerNow(w) == before; }, 10000);
                EXPECT_TRUE(back) << "restored to " << manager.seen(w).x() << "," << manager.seen(w).y();
                EXPECT_EQ(manager.settled(w), before);
                // And nothing moves it afterwards: looked at after each of 50 turns of the event
                // loop, a watch's period of 20 ms or more apart.
                QRect now = before;
                for (int look = 0; look < 50 && now == before; ++look) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                    now = desktopSession::outerNow(w);
                    QThread::msleep(20);
                }
                EXPECT_EQ(now, before) << "moved to " << now.x() << "," << now.y();
            }
        }
        frmSongDetails::unload(false);
        libraryMan::closeLibrary(false);
        frmMain::unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Maximised with the player glued below or above it, by the program or by the desktop (the title
// bar's button), the main window returns to the normal state against the top of the work area (or
// below the player), its frame as wide as the work area, the player in sight against it; whatever
// order the desktop tells the new size and the maximised state in (xfwm4 tells the size first),
// and whatever frame the desktop gives a maximised window (xfwm4's has no side borders).
TEST_F(WindowFrames, MaximisingTheMainWindowLeavesTheGluedPlayerInSight)
{
    writeFile(tmp("a.mp3"), "x");
    for (const QByteArray& name : kManagers) {
        SCOPED_TRACE(name.isEmpty() ? "no window manager" : name.constData());
        UnderManager manager(name);
        if (!manager.running())
            continue;
        for (const bool byDesktop : {false, true}) {
            // Where no window manager runs, nothing maximises a window but the program.
            if (byDesktop && !manager.framing())
                continue;
            SCOPED_TRACE(byDesktop ? "maximised by the title bar" : "maximised by the program");
            for (const bool top : {false, true}) {
                SCOPED_TRACE(top ? "glued to the top" : "glued to the bottom");
                frmMain* f = showMainStoredAt("1500", "3000");
                ASSERT_FALSE(manager.settled(f).isEmpty());
                ASSERT_TRUE(frmPlayer::playURL(win(tmp("a.mp3")), true));
                frmPlayer* p = frmPlayer::get();
                if (top)
                    p->mnuGlueTop->trigger();
                ASSERT_FALSE(manager.settled(p).isEmpty());

                const QRect area = screenArea();
                QRect main, player;
                const auto roomLeft = [&] {
                    main = manager.seen(f);
                    player = manager.seen(p);
                    const bool against =
                        top ? player.bottom() + 1 == main.top() : player.top() == main.bottom() + 1;
                    return !f->isMaximized() && !main.isEmpty() && !player.isEmpty() && against &&
                           main.left() == area.left() && main.width() == area.width() &&
                           (top ? player.top() : main.top()) == area.top() &&
                           (top ? main : player).bottom() == area.bottom();
                };
                if (byDesktop)
                    ASSERT_TRUE(desktopSession::maximiseFromTitleBar(f));
                else
                    f->showMaximized();
                waitFor(roomLeft);
                // Where it stays once the desktop and the program are done with it.
                main = manager.settled(f);
                player = manager.settled(p);
                EXPECT_FALSE(f->isMaximized());
                EXPECT_EQ(main.left(), area.left());
                EXPECT_EQ(main.width(), area.width()) << "the frame overhangs the work area";
                EXPECT_EQ((top ? player : main).top(), area.top());
                EXPECT_EQ(top ? player.bottom() + 1 : player.top(), top ? main.top() : main.bottom() + 1);
                EXPECT_EQ(player.left(), main.left());
                EXPECT_EQ(player.width(), main.width());
                // Together they fill the work area, to the pixel.
                EXPECT_EQ((top ? main : player).bottom(), area.bottom());
                frmPlayer::unload();
                frmMain::unload();
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
}

namespace {
// A dock along the bottom of the screen while it lives, and the work area without it after.
class Dock {
public:
    explicit Dock(bool wanted)
    {
        if (!wanted)
            return;
        const int before = QApplication::primaryScreen()->availableGeometry().height();
        m_made = desktopSession::addDock(kHeight) &&
                 waitFor([before] { return QApplication::primaryScreen()->availableGeometry().height() == before - kHeight; });
    }
    ~Dock()
    {
        if (!m_made)
            return;
        const int before = QApplication::primaryScreen()->availableGeometry().height();
        desktopSession::removeDock();
        waitFor([before] { return QApplication::primaryScreen()->availableGeometry().height() == before + kHeight; });
    }
    bool made() const { return m_made; }
    static constexpr int kHeight = 40;

private:
    bool m_made = false;
};
} // namespace

// A glued player lies wholly in the work area, against the main window's frame and never over it:
// on its own side where it fits, on the other while it does not; a main window too tall to leave
// room on either side (the player glued below it at its first showing) steps aside and is made
// shorter. So under openbox with a dock along the
// bottom of the screen, under xfwm4 and with no window manager, for a main window stored high
// (at the top) and low on the screen, and one stored nearly as tall as the screen.
TEST_F(WindowFrames, AGluedPlayerLiesInTheWorkAreaBesideTheMainWindow)
{
    writeFile(tmp("a.mp3"), "x");
    for (const QByteArray& name : kManagers) {
        SCOPED_TRACE(name.isEmpty() ? "no window manager" : name.constData());
        UnderManager manager(name);
        if (!manager.running())
            continue;
        const Dock dock(name == "openbox");
        if (name == "openbox")
            ASSERT_TRUE(dock.made()) << "the dock did not take its strip of the screen";
        const QRect area = screenArea();
        enum Stored { High, Low, Tall };
        for (const Stored stored : {High, Low, Tall}) {
            SCOPED_TRACE(stored == High ? "stored high" : stored == Low ? "stored low" : "stored tall");
            for (const bool top : {false, true}) {
                SCOPED_TRACE(top ? "glued to the top" : "glued to the bottom");
                // Low: the frame's bottom 30 px above the work area's. Tall: 60 px less than it.
                const int height = stored == Tall ? area.height() - 60 : 538;
                registry::saveSetting("velloquin", "windows", "mainHeight", QByteArray::number(height * 15));
                const int frameTop = stored == Low ? area.bottom() + 1 - 30 - (height + 30) : area.top();
                frmMain* f = showMainStoredAt("1500", QByteArray::number(frameTop * 15).constData());
                ASSERT_FALSE(manager.settled(f).isEmpty());
                ASSERT_TRUE(frmPlayer::playURL(win(tmp("a.mp3")), true));
                frmPlayer* p = frmPlayer::get();
                if (top)
                    p->mnuGlueTop->trigger();

                QRect main, player;
                const auto inPlace = [&] {
                    main = manager.seen(f);
                    player = manager.seen(p);
                    const bool against = player.bottom() + 1 == main.top() || player.top() == main.bottom() + 1;
                    return !main.isEmpty() && !player.isEmpty() && against && area.contains(player) &&
                           !player.intersects(main) && player.left() == main.left() && player.width() == main.width();
                };
                waitFor(inPlace);
                // Where they stay once the desktop and the program are done with them.
                main = manager.settled(f);
                player = manager.settled(p);
                const auto text = [](const QRect& r) {
                    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                           std::to_string(r.height());
                };
                SCOPED_TRACE("main " + text(main) + ", player " + text(player) + ", work area " + text(area));
                EXPECT_TRUE(area.contains(player)) << "the player is not wholly in the work area";
                EXPECT_FALSE(player.intersects(main)) << "the frames overlap";
                EXPECT_TRUE(player.bottom() + 1 == main.top() || player.top() == main.bottom() + 1)
                    << "the player is not against the main window";
                EXPECT_EQ(player.left(), main.left());
                EXPECT_EQ(player.width(), main.width());
                EXPECT_TRUE(area.contains(main)) << "the main window is not wholly in the work area";
                // On its own side where there is room for it there.
                if (stored == High)
                    EXPECT_EQ(player.top() == main.bottom() + 1, true) << "room below, yet not there";
                if (stored == Low)
                    EXPECT_EQ(player.bottom() + 1 == main.top(), true) << "room above, yet not there";
                // Tall, the main window was made shorter to leave the player room: then glued to the
                // top, the player goes below while it does not fit above.
                frmPlayer::unload();
                frmMain::unload();
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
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
