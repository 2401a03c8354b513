#include "windowTests.h"
#include "app/frmAbout.h"
#include "core/frmConfirm.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "library/frmAddToLibrary.h"
#include "library/frmAskHDDPath.h"
#include "library/frmLibrarySync.h"
#include "library/frmMergeLibraries.h"
#include "library/frmTrash.h"
#include "mainwindow/frmExport.h"
#include "mainwindow/frmSearchAssist.h"
#include "mainwindow/frmSongDetails.h"
#include "mixdisc/frmManageMixDisc.h"
#include "mixdisc/frmSyncMixDisc.h"
#include "moods/frmAskMoodRing.h"
#include "moods/frmGenreList.h"
#include "moods/frmMood.h"
#include "players/frmAddMP3Device.h"
#include "players/frmCustomNamingStructure.h"
#include "players/frmFindFile.h"
#include "players/frmManageMp3Devices.h"
#include "players/frmSyncMP3.h"
#include "playlist/frmAddAudioCD.h"
#include "playlist/frmFindCDTrack.h"
#include "playlist/frmImportOther.h"
#include "podcasts/frmManageRssFeeds.h"
#include "podcasts/frmRSSDownload.h"
#include "podcasts/frmRSSFeedDetails.h"
#include "library/libraryMan.h"
#include "mainwindow/frmListMenu.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "song/song.h"
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>

using desktopSession::waitFor;
using desktopSession::xdotool;
using windowTests::screenArea;
using windowTests::text;

// The main window, the Music Player and the list's popup on the screen of a netbook or a small
// laptop (these tests run again on a 1024x600 and a 1366x768 screen) as on a larger one, under
// each window manager: what the user sees of them, read from the X server.
namespace {
class SmallScreens : public UnderManagerTest {
protected:
    void SetUp() override
    {
        UnderManagerTest::SetUp();
        if (!IsSkipped())
            writeFile(tmp("a.mp3"), "x");
    }
    // Waits until the main window and the player are in sight, both wholly on the work area,
    // neither over any part of the other; then, once they stay where they are, says where they
    // are when they are not so.
    void expectApart(frmMain* f, const std::string& when)
    {
        SCOPED_TRACE(when);
        const QRect area = screenArea();
        QRect main, player;
        const auto apart = [&] {
            return !f->isMaximized() && !main.isEmpty() && !player.isEmpty() && area.contains(main) &&
                   area.contains(player) && !main.intersects(player);
        };
        const bool reached = waitFor([&] {
            main = seen(f);
            player = seen(frmPlayer::get());
            return apart();
        });
        main = settled(f);
        player = settled(frmPlayer::get());
        SCOPED_TRACE("main " + text(main) + ", player " + text(player) + ", work area " + text(area));
        EXPECT_TRUE(reached) << "the windows never lay apart on the work area";
        EXPECT_FALSE(f->isMaximized());
        EXPECT_TRUE(area.contains(main)) << "the main window is not wholly on the work area";
        EXPECT_TRUE(area.contains(player)) << "the player is not wholly on the work area";
        EXPECT_FALSE(main.intersects(player)) << "one window lies over the other";
    }
    // The user's Play: the player shown with a song.
    void play() { ASSERT_TRUE(frmPlayer::playURL(win(tmp("a.mp3")), true)); }
    // The main window shown as a start shows it from the stored settings.
    frmMain* start()
    {
        mainModule::loadSettings();
        frmMain* f = frmMain::get();
        f->show();
        EXPECT_FALSE(settled(f).isEmpty()) << "the main window is not in sight";
        return f;
    }
    static void storePlace(const QPoint& frame)
    {
        registry::saveSetting("velloquin", "windows", "mainLeft", QString::number(frame.x() * 15));
        registry::saveSetting("velloquin", "windows", "mainTop", QString::number(frame.y() * 15));
    }
    static void closeAll()
    {
        frmListMenu::unload();
        frmPlayer::unload();
        libraryMan::closeLibrary(false);
        frmMain::unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
} // namespace

// The first Play shows the player where both windows lie wholly on the work area, neither over
// the other: with no place stored, and with one stored against (or a little past) each edge of the
// screen.
TEST_P(SmallScreens, PlayLeavesBothWindowsWholeOnTheWorkAreaAndApart)
{
    const QRect area = screenArea();
    const struct {
        const char* name;
        std::optional<QPoint> place; // of the frame, in pixels
    } cases[] = {
        {"no stored place", std::nullopt},
        {"at the left edge", QPoint(area.left(), area.top() + 20)},
        {"at the right edge", QPoint(area.right() - 300, area.top() + 20)},
        {"at the top edge", QPoint(area.left() + 60, area.top() - 40)},
        {"at the bottom edge", QPoint(area.left() + 60, area.bottom() - 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.place) {
            storePlace(*c.place);
        } else {
            registry::deleteSetting("velloquin", "windows", "mainLeft");
            registry::deleteSetting("velloquin", "windows", "mainTop");
        }
        frmMain* f = start();
        play();
        expectApart(f, "at the first Play");
        closeAll();
    }
}

// The arrangement holds whatever the user and the window manager do: a maximise (by the title
// bar where there is one) and a restore, a restart from the place then stored, and drags of the
// main window against each edge of the work area.
TEST_P(SmallScreens, BothWindowsStayApartAfterAMaximiseARestartAndDragsToEachEdge)
{
    const QRect area = screenArea();
    storePlace(QPoint(area.left() + 100, area.top() + 50));
    frmMain* f = start();
    play();
    expectApart(f, "at the first Play");

    if (framing())
        ASSERT_TRUE(desktopSession::maximiseFromTitleBar(f));
    else
        f->showMaximized();
    expectApart(f, "maximised");
    if (f->isMaximized())
        f->showNormal();
    expectApart(f, "restored");

    ASSERT_TRUE(mainModule::saveSettings());
    closeAll();
    f = start();
    play();
    expectApart(f, "after a restart");

    const struct {
        const char* name;
        std::function<QPoint(const QRect&)> to; // the frame's place against that edge
    } edges[] = {
        {"dragged to the left edge", [&](const QRect& m) { return QPoint(area.left(), m.top()); }},
        {"dragged to the right edge", [&](const QRect& m) { return QPoint(area.right() + 1 - m.width(), m.top()); }},
        {"dragged to the top edge", [&](const QRect& m) { return QPoint(m.left(), area.top()); }},
        {"dragged to the bottom edge",
         [&](const QRect& m) { return QPoint(m.left(), area.bottom() + 1 - m.height()); }},
    };
    for (const auto& e : edges) {
        const QPoint place = e.to(settled(f));
        if (framing())
            ASSERT_TRUE(desktopSession::moveByUser(f, place));
        else
            f->move(place);
        expectApart(f, e.name);
    }
}

// A right-click on the last row in sight, the main window in the screen's bottom-right corner:
// the popup opens wholly on the work area, and Escape, or a click outside it (on a row's
// checkbox), closes it with no song checkmarked. Real clicks and keys, through the X server.
TEST_P(SmallScreens, TheListPopupAtTheScreensCornerLiesOnItAndClosesWithNothingChecked)
{
    QByteArray lib = "<ver>3.7.3</ver>\r\n";
    for (int i = 1; i <= 40; ++i)
        lib += "<song>\r\n IDnum:id" + QByteArray::number(i) + "\r\n artist:Artist\r\n album:Album\r\n title:Song " +
               QByteArray::number(i) + "\r\n path:C:\\Music\r\n longFilename:Song " + QByteArray::number(i) +
               ".mp3\r\n</song>\r\n";
    writeFile(tmp("lib.vql"), lib);
    dialogs::setResponder({}); // the popup itself, as the user sees it
    // Stored past the bottom-right corner: it comes against both edges.
    storePlace(QPoint(100000, 100000));
    frmMain* f = start();
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 40);
    const QRect area = screenArea();
    const QRect main = settled(f);
    ASSERT_EQ(main.bottomRight(), area.bottomRight()) << "main " << text(main) << ", work area " << text(area);

    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "closed by Escape" : "closed by a click outside it");
        // The last row in sight, near the grid's right edge (the row above it the second time: two
        // right-clicks on one place a moment apart make a double-click).
        int last = 1;
        for (int i = 1; i < int(f->lchk.size()) && i < f->grid->rows(); ++i)
            if (f->lchk[size_t(i)]->isVisible())
                last = i;
        if (!byEscape)
            --last;
        const int y = f->lchk[size_t(last)]->mapToGlobal(f->lchk[size_t(last)]->rect().center()).y();
        const int x = f->grid->viewport()->mapToGlobal(QPoint(f->grid->viewport()->width() - 8, 0)).x();
        const QPoint outside = f->lchk[1]->mapToGlobal(f->lchk[1]->rect().center());

        // The popup is modal: it is looked at, and closed, from within its own wait.
        QRect popup;
        bool closing = false, stuck = false;
        QElapsedTimer sinceClosing;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            // A popup that stays open holds the program: the test closes it itself, and says so.
            if (closing && frmListMenu::exists() && sinceClosing.elapsed() > 30000) {
                stuck = true;
                frmListMenu::unload();
            }
            if (closing || !frmListMenu::exists() || !frmListMenu::get()->isVisible())
                return;
            popup = desktopSession::shownOnScreen(frmListMenu::get());
            if (popup.isEmpty())
                return;
            closing = true;
            sinceClosing.start();
            if (byEscape)
                xdotool({"key", "Escape"});
            else
                xdotool({"mousemove", QString::number(outside.x()), QString::number(outside.y()), "click", "1"});
        });
        look.start(20);
        ASSERT_TRUE(xdotool({"mousemove", QString::number(x), QString::number(y), "click", "3"}));
        const bool opened = waitFor([&] { return closing; });
        const bool closed = waitFor([&] { return !frmListMenu::exists(); });
        look.stop();
        ASSERT_TRUE(opened) << "no popup came into sight";
        EXPECT_TRUE(closed && !stuck) << "the popup did not close";
        EXPECT_TRUE(area.contains(popup)) << "popup " << text(popup) << ", work area " << text(area);
        for (int n = 1; n <= libraryMan::getSongCount(); ++n)
            EXPECT_FALSE(libraryMan::songAt(n)->checked()) << "song " << n << " was checkmarked";
        // The program answers again.
        EXPECT_TRUE(waitFor([&] { return QApplication::activeModalWidget() == nullptr; }));
    }
    closeAll();
}

// A real title-bar drag (pointer events through the X server) that leaves the main window's top
// a few pixels above the screen's bottom edge, below the work area where a dock takes the bottom
// strip (openbox): the main window comes up only by what the player lacks there, as measured from
// the frames the window manager gives, and the player lies wholly on the work area against it (or
// beside it, where the screen is too low for the two one above the other).
TEST_P(SmallScreens, ATitleBarDragToTheBottomEdgeMovesTheMainWindowOnlyByWhatThePlayerLacks)
{
    if (!framing())
        GTEST_SKIP() << "no title bar to drag without a window manager";
    const QRect area = screenArea();
    const QRect screen = QApplication::primaryScreen()->geometry();
    storePlace(QPoint(area.left() + 100, area.top() + 20));
    frmMain* f = start();
    play();
    expectApart(f, "before the drag");
    const QRect before = settled(f);

    // Pressed in the title bar, a few pixels below the frame's top; released where the frame's
    // top is 10 pixels above the screen's bottom edge.
    const int grip = std::min(5, std::max(1, ui::frameOf(f).top() / 2));
    const int x = before.left() + before.width() / 2, y = before.top() + grip;
    const int dragged = screen.bottom() - 9;
    ASSERT_TRUE(xdotool({"mousemove", QString::number(x), QString::number(y), "mousedown", "1"}));
    // Step by step, each step once the window manager has taken the frame along with the pointer
    // (or kept it back, where it keeps a title bar from going further).
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
        const int step = (dragged - before.top()) * i / kSteps;
        ASSERT_TRUE(xdotool({"mousemove", QString::number(x), QString::number(y + step)}));
        waitFor([&] { return desktopSession::outerNow(f).top() == before.top() + step; }, 5000);
    }
    // Where the window manager has taken the frame, the button still held.
    const int dropped = windowTests::settledReading([f] { return desktopSession::outerNow(f); }).top();
    ASSERT_GT(dropped, before.top()) << "the window manager did not move the window with the pointer";
    ASSERT_TRUE(xdotool({"mouseup", "1"}));

    // Where the frames stay once the desktop and the program are done.
    QRect main, player;
    waitFor([&] {
        main = seen(f);
        player = seen(frmPlayer::get());
        return main.top() > before.top() && area.contains(player) && !player.intersects(main) &&
               (main.top() == dropped || main.top() == area.bottom() + 1);
    });
    main = settled(f);
    player = settled(frmPlayer::get());
    SCOPED_TRACE("main " + text(main) + " (dragged to top " + std::to_string(dropped) + "), player " + text(player) +
                 ", work area " + text(area));
    EXPECT_TRUE(area.contains(player)) << "the player is not wholly on the work area";
    EXPECT_FALSE(player.intersects(main)) << "the player lies over the main window";
    EXPECT_EQ(main.size(), before.size());
    const bool beside = player.left() > main.right() || player.right() < main.left();
    if (beside) {
        // Beside it the player lacks nothing: the main window stays where it was dropped.
        EXPECT_EQ(main.top(), dropped);
    } else {
        // Above it, the player lacks what of the main window's top lies below the work area.
        EXPECT_EQ(main.top(), std::min(dropped, area.bottom() + 1)) << "moved by other than what the player lacked";
        EXPECT_EQ(player.bottom() + 1, main.top());
    }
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

// Every window of the program opens with its whole frame on the work area, wherever the main
// window lies (against the screen's bottom-right corner, or its top-left one): those placed by
// the program against the main window (Song Details, the Search Assistant) and those the window
// manager places (or, where none runs, Qt), a message box with a long text too.
TEST_P(SmallScreens, EveryWindowOpensWhollyOnTheWorkArea)
{
    const QRect area = screenArea();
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
        window<frmRSSDownload>("frmRSSDownload"),
        window<frmRSSFeedDetails>("frmRSSFeedDetails"),
        window<frmSearchAssist>("frmSearchAssist"),
        window<frmSettings>("frmSettings"),
        window<frmSongDetails>("frmSongDetails"),
        window<frmSyncMP3>("frmSyncMP3"),
        window<frmSyncMixDisc>("frmSyncMixDisc"),
        window<frmTrash>("frmTrash"),
    };
    const struct {
        const char* name;
        QPoint place; // of the main window's frame; past the corner comes against it
    } mains[] = {
        {"main window in the bottom-right corner", QPoint(100000, 100000)},
        {"main window in the top-left corner", QPoint(area.left(), area.top())},
    };
    for (const auto& m : mains) {
        SCOPED_TRACE(m.name);
        storePlace(m.place);
        frmMain* f = start();
        for (const Window& w : windows) {
            SCOPED_TRACE(w.name);
            QWidget* shown = w.get();
            shown->show();
            QRect outer;
            const bool whole = waitFor([&] {
                outer = seen(shown);
                return !outer.isEmpty() && area.contains(outer);
            });
            outer = settled(shown);
            EXPECT_TRUE(whole && area.contains(outer)) << text(outer) << ", work area " << text(area);
            shown->hide();
            w.unload();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }

        // A message box with a long text, read and closed from within its own wait.
        dialogs::setResponder({});
        QString longText;
        for (int i = 0; i < 40; ++i)
            longText += "The file C:\\Music\\A folder with a long name\\Song " + QString::number(i) +
                        ".mp3 could not be read.\n";
        QRect box, last;
        int same = 0;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal)
                return;
            const QRect now = seen(modal);
            same = !now.isEmpty() && now == last ? same + 1 : 0;
            last = now;
            if (same >= 3 && area.contains(now)) {
                box = now;
                modal->reject();
            }
        });
        look.start(20);
        // A box that never lies wholly on the work area is closed all the same, and said so.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                modal->reject();
        });
        giveUp.start(60000);
        dialogs::msgBox(longText, dialogs::vbOKOnly, "Velloquin");
        look.stop();
        giveUp.stop();
        EXPECT_TRUE(area.contains(box) && !box.isEmpty())
            << "the message box lay at " << text(last) << ", work area " << text(area);
        closeAll();
    }
}

WINDOW_MANAGER_SUITES(SmallScreens);
