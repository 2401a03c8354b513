#include "windowTests.h"
#include "app/frmAbout.h"
#include "core/frmConfirm.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/frmSplash.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/frmAddToLibrary.h"
#include "library/frmAskHDDPath.h"
#include "library/frmLibrarySync.h"
#include "library/frmMergeLibraries.h"
#include "library/frmTrash.h"
#include "mainwindow/frmExport.h"
#include "mainwindow/frmNameTune.h"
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
#include "podcasts/frmRSSFileDownload.h"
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
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QHelpEvent>
#include <optional>

using desktopSession::waitFor;
using desktopSession::xdotool;
using windowTests::screenArea;
using windowTests::text;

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
    static void storeSize(const QSize& inside)
    {
        registry::saveSetting("velloquin", "windows", "mainWidth", QString::number(inside.width() * 15));
        registry::saveSetting("velloquin", "windows", "mainHeight", QString::number(inside.height() * 15));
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
    // A right-click on the last row in sight, the main window in the screen's bottom-right corner:
    // the popup opens wholly on the work area, and Escape, or a click outside it, closes it with no
    // song checkmarked.
    void expectListPopupOnTheWorkArea()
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
    // Every window of the program opens with its whole frame on the work area, wherever the main
    // window lies, a message box with a long text too.
    void expectEveryWindowOnTheWorkArea()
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
            window<frmNameTune>("frmNameTune"),
            window<frmRSSDownload>("frmRSSDownload"),
            window<frmRSSFeedDetails>("frmRSSFeedDetails"),
            window<frmRSSFileDownload>("frmRSSFileDownload"),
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
            // A library of a song whose file is there: Name That Tune plays only such songs.
            writeFile(tmp("m/Song.mp3"), "x");
            writeFile(tmp("one.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:id1\r\n title:Song\r\n path:" +
                                          win(tmp("m")).toUtf8() + "\r\n longFilename:Song.mp3\r\n</song>\r\n");
            libraryMan::openLibrary(win(tmp("one.vql")));
            ASSERT_EQ(libraryMan::getSongCount(), 1);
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

            // The questions, each read and closed from within its own wait: a message box and the
            // Confirm window with a long text, the input box and the file windows that Settings
            // and the lists ask with.
            dialogs::setResponder({});
            QString longText;
            for (int i = 0; i < 40; ++i)
                longText += "The file C:\\Music\\A folder with a long name\\Song " + QString::number(i) +
                            ".mp3 could not be read.\n";
            const struct {
                const char* name;
                std::function<void()> ask;
            } questions[] = {
                {"a message box with a long text", [&] { dialogs::msgBox(longText, dialogs::vbOKOnly, "Velloquin"); }},
                {"the Confirm window with a long text",
                 [&] { toolBox::askConfirm(longText, "Yes", "No", "", ""); }},
                {"an input box", [] { dialogs::inputBox("Enter file type", "Add File Type", "*.mp3"); }},
                {"an open file window",
                 [] { dialogs::getOpenFileName("Open Playlist", "Playlists (*.m3u)|*.m3u", "C:\\"); }},
                {"a save file window",
                 [] { dialogs::getSaveFileName("Save Playlist", "Playlists (*.m3u)|*.m3u", "C:\\", true); }},
            };
            for (const auto& q : questions) {
                SCOPED_TRACE(q.name);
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
                q.ask();
                look.stop();
                giveUp.stop();
                EXPECT_TRUE(area.contains(box) && !box.isEmpty())
                    << "it lay at " << text(last) << ", work area " << text(area);
            }
            closeAll();
        }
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
// bar where there is one), which leaves the main window all the work area but the player's, and a
// restore, a restart from the place then stored, and drags of the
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
    {
        // The maximise gives the main window all the work area the player leaves: the two frames
        // together are the work area, side by side on a screen too low for one above the other.
        QRect main, player;
        const bool shared = waitFor([&] {
            main = seen(f);
            player = seen(frmPlayer::get());
            return !f->isMaximized() && !main.intersects(player) && main.united(player) == area;
        });
        main = settled(f);
        player = settled(frmPlayer::get());
        EXPECT_TRUE(shared && !main.intersects(player) && main.united(player) == area)
            << "maximised: main " << text(main) << ", player " << text(player) << ", work area " << text(area);
    }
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
    expectListPopupOnTheWorkArea();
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

// Every window of the program opens with its whole frame on the work area, wherever the main
// window lies (against the screen's bottom-right corner, or its top-left one): those placed by
// the program against the main window (Song Details, the Search Assistant) and those the window
// manager places (or, where none runs, Qt), a message box with a long text too.
TEST_P(SmallScreens, EveryWindowOpensWhollyOnTheWorkArea)
{
    expectEveryWindowOnTheWorkArea();
}

// A place and size stored on a larger screen, or as a window minimised or maximised there was
// stored (far off the screen, or a little past each edge and as large as the screen), opens with
// the main window and the player wholly on the work area and apart; so does a restart after the
// window was saved here while maximised or minimised, the main window in sight.
TEST_P(SmallScreens, APlaceStoredOnALargerScreenOrWhileMinimisedOrMaximisedOpensOnTheWorkArea)
{
    const QRect area = screenArea();
    const struct {
        const char* name;
        QPoint place; // of the frame, in pixels
        QSize size;   // of the inside
    } stored[] = {
        {"at 1700,900 of a 1920x1080 screen", QPoint(1700, 900), QSize(689, 538)},
        {"larger than this screen, at 1700,900", QPoint(1700, 900), QSize(1600, 1000)},
        {"as large as a 1920x1080 screen", QPoint(0, 0), QSize(1920, 1080)},
        {"minimised", QPoint(-32000, -32000), QSize(689, 538)},
        {"maximised on a 1920x1080 screen", QPoint(-4, -4), QSize(1928, 1048)},
    };
    for (const auto& c : stored) {
        SCOPED_TRACE(c.name);
        storePlace(c.place);
        storeSize(c.size);
        frmMain* f = start();
        play();
        expectApart(f, "at the first Play");
        closeAll();
    }
    for (const bool minimised : {false, true}) {
        if (minimised && !framing())
            continue; // nothing minimises a window where no window manager runs
        SCOPED_TRACE(minimised ? "saved while minimised" : "saved while maximised");
        storePlace(QPoint(area.left() + 100, area.top() + 50));
        storeSize(QSize(689, 538));
        frmMain* f = start();
        if (minimised) {
            ASSERT_TRUE(desktopSession::minimiseFromTitleBar(f));
            ASSERT_TRUE(waitFor([&] { return desktopSession::iconic(f); })) << "the window was not minimised";
        } else {
            if (framing())
                ASSERT_TRUE(desktopSession::maximiseFromTitleBar(f));
            else
                f->showMaximized();
            ASSERT_TRUE(waitFor([&] { return f->isMaximized(); })) << "the window was not maximised";
        }
        ASSERT_TRUE(mainModule::saveSettings());
        closeAll();
        f = start();
        EXPECT_TRUE(waitFor([&] { return inSight(f); })) << "the main window is not in sight";
        play();
        expectApart(f, "after the restart");
        closeAll();
    }
}

// A panel keeps a strip along the screen's bottom (its strut): the main window and the glued
// player, every window, message boxes and the list's popup keep out of it.
TEST_P(SmallScreens, WindowsAndPopupsKeepOutOfAPanelsStrip)
{
    if (!framing())
        GTEST_SKIP() << "no panel keeps a strip where no window manager runs";
    const windowTests::Dock dock(true);
    ASSERT_TRUE(dock.made()) << "the panel did not take its strip";
    ASSERT_LT(screenArea().bottom(), QApplication::primaryScreen()->geometry().bottom());
    storePlace(QPoint(100000, 100000));
    frmMain* f = start();
    const QRect alone = settled(f);
    EXPECT_TRUE(screenArea().contains(alone)) << "main " << text(alone) << ", work area " << text(screenArea());
    play();
    expectApart(f, "the main window against the bottom-right corner");
    closeAll();
    expectEveryWindowOnTheWorkArea();
    expectListPopupOnTheWorkArea();
}

// The menus of the main window's and the player's menu bars, opened by real clicks with both
// windows in the screen's bottom-right corner, the drop-downs of the moods' lists there, and the
// tooltip of a long file name without blanks: each wholly on the work area.
TEST_P(SmallScreens, MenusDropDownsAndTooltipsNearTheCornerLieOnTheWorkArea)
{
    const QRect area = screenArea();
    storePlace(QPoint(100000, 100000));
    frmMain* f = start();
    play();
    expectApart(f, "before the menus");

    // The popup in sight, as the X server shows it (popups have no frame).
    const auto shownPopup = [](const std::function<QWidget*()>& find) {
        QRect shown;
        waitFor([&] {
            QWidget* popup = find();
            shown = popup && popup->isVisible() ? desktopSession::shownOnScreen(popup) : QRect();
            return !shown.isEmpty();
        });
        return windowTests::settledReading([&] {
            QWidget* popup = find();
            return popup && popup->isVisible() ? desktopSession::shownOnScreen(popup) : QRect();
        });
    };
    for (QMenuBar* bar : {f->menuBar(), frmPlayer::get()->menu}) {
        for (QAction* a : bar->actions()) {
            if (!a->isVisible() || !a->menu())
                continue;
            SCOPED_TRACE(a->text().toStdString());
            const QPoint at = bar->mapToGlobal(bar->actionGeometry(a).center());
            ASSERT_TRUE(xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
            const QRect shown = shownPopup([] { return QApplication::activePopupWidget(); });
            EXPECT_FALSE(shown.isEmpty()) << "the menu did not open";
            EXPECT_TRUE(area.contains(shown)) << "menu " << text(shown) << ", work area " << text(area);
            xdotool({"key", "Escape"});
            EXPECT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }))
                << "the menu did not close";
        }
    }

    frmMood* mood = frmMood::get();
    mood->show();
    ASSERT_FALSE(settled(mood).isEmpty()) << "the moods' window is not in sight";
    const QRect moodFrame = settled(mood);
    const QPoint corner(area.right() + 1 - moodFrame.width(), area.bottom() + 1 - moodFrame.height());
    if (framing())
        ASSERT_TRUE(desktopSession::moveByUser(mood, corner));
    else
        mood->setGeometry(QRect(corner, mood->size())); // no frame: the inside is all of it
    ASSERT_TRUE(waitFor([&] { return seen(mood).topLeft() == corner; })) << "moved to " << text(seen(mood));
    for (QComboBox* combo : mood->findChildren<QComboBox*>()) {
        if (!combo->isVisible() || combo->count() == 0)
            continue;
        SCOPED_TRACE(combo->objectName().toStdString());
        combo->showPopup();
        const QRect shown = shownPopup([combo] { return combo->view()->window(); });
        EXPECT_TRUE(!shown.isEmpty() && area.contains(shown))
            << "drop-down " << text(shown) << ", work area " << text(area);
        combo->hidePopup();
    }
    mood->hide();

    // A download's file name, shown in full in its tooltip.
    frmRSSFileDownload* download = frmRSSFileDownload::get();
    download->begin("", "C:\\Podcasts\\" + QString(400, 'x') + ".mp3");
    ASSERT_FALSE(settled(download).isEmpty()) << "the download's window is not in sight";
    // Its tooltip, as the pointer resting over the name asks for it.
    const QPoint over = download->lblFile->rect().center();
    QHelpEvent ask(QEvent::ToolTip, over, download->lblFile->mapToGlobal(over));
    QApplication::sendEvent(download->lblFile, &ask);
    // The toolkit's tooltip window, as it placed it (it lives only while the pointer rests).
    QRect tip;
    waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                tip = w->frameGeometry();
        return !tip.isEmpty();
    });
    EXPECT_FALSE(tip.isEmpty()) << "no tooltip came";
    EXPECT_TRUE(area.contains(tip)) << "tooltip " << text(tip) << ", work area " << text(area);
    frmRSSFileDownload::unload();
    closeAll();
}

namespace {
// Another program of ours, run as the user runs it on this desktop; ended at the end of the scope.
struct OtherProgram {
    QProcess process;
    OtherProgram(const QString& program, const QStringList& args)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        registry::waitWritten(); // the program started reads the settings as written so far
        process.start(program, args);
    }
    ~OtherProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }
};
} // namespace

// The game's window and the updater's message (the maker's site stored with an address too long
// for one line of the screen, without blanks), run as the user runs them: each wholly on the work
// area and in sight, and none of them left minimised.
TEST_P(SmallScreens, TheGameAndTheUpdaterOpenWhollyOnTheWorkArea)
{
    const QRect area = screenArea();
    registry::saveSetting("velloquin", "general", "makerWebSite", "http://velloquin.example/" + QString(400, 'a'));
    const struct {
        const char* name;
        QString program;
        QString title;
    } runs[] = {
        {"the game", VQ_BIN_DIR "/Quorrick", "Quorrick!"},
        {"the updater's message", VQ_BIN_DIR "/update", "Velloquin Updater"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        OtherProgram run(r.program, {});
        ASSERT_TRUE(run.process.waitForStarted(30000)) << "it did not start";
        unsigned long id = 0;
        const bool shown = waitFor([&] { return (id = desktopSession::windowTitled(r.title)) != 0; });
        ASSERT_TRUE(shown) << "no window came: " << run.process.readAll().toStdString();
        const auto outer = [&] {
            return framing() ? desktopSession::outerOnScreen(id) : desktopSession::shownOnScreen(id);
        };
        QRect frame;
        const bool whole = waitFor([&] {
            frame = outer();
            return !frame.isEmpty() && area.contains(frame);
        });
        frame = windowTests::settledReading(outer);
        EXPECT_TRUE(whole && area.contains(frame)) << text(frame) << ", work area " << text(area);
        EXPECT_FALSE(desktopSession::iconic(id)) << "the window is minimised";
    }
}

// The splash window lies in the middle of the work area, not of the whole screen: beside a
// panel's strip it keeps as far from the strip as from the screen's top.
TEST_P(SmallScreens, TheSplashLiesInTheMiddleOfTheWorkArea)
{
    if (!framing())
        GTEST_SKIP() << "no panel keeps a strip where no window manager runs";
    const windowTests::Dock dock(true);
    ASSERT_TRUE(dock.made()) << "the panel did not take its strip";
    const QRect area = screenArea();
    frmSplash* splash = frmSplash::get();
    splash->tmrClose->stop(); // it stays while it is looked at
    splash->show();
    QRect shown;
    waitFor([&] { return !(shown = desktopSession::shownOnScreen(splash)).isEmpty(); });
    shown = windowTests::settledReading([&] { return desktopSession::shownOnScreen(splash); });
    frmSplash::unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(shown.isEmpty()) << "the splash never came into sight";
    EXPECT_TRUE(area.contains(shown)) << text(shown) << ", work area " << text(area);
    // Its margins to the work area's edges, a pixel apart at most (an odd size halves unevenly).
    EXPECT_LE(std::abs((shown.left() - area.left()) - (area.right() - shown.right())), 1)
        << text(shown) << ", work area " << text(area);
    EXPECT_LE(std::abs((shown.top() - area.top()) - (area.bottom() - shown.bottom())), 1)
        << text(shown) << ", work area " << text(area);
}

// The game's question at a round's end and its shop, run as the user plays (splotches placed by
// real clicks, the first round played to its end, "Yes" to go shopping), beside a panel's strip
// where a window manager keeps one: each wholly on the work area, title bar too. The question
// comes while the user is at another window, so it has no owner the window manager knows of;
// having no minimise box, it is back in sight after a minimise the window manager gives it alone.
TEST_P(SmallScreens, TheGamesQuestionAndShopLieOnTheWorkAreaAndTheQuestionComesBackFromAMinimise)
{
    std::optional<windowTests::Dock> dock;
    if (framing()) {
        dock.emplace(true);
        ASSERT_TRUE(dock->made()) << "the panel did not take its strip";
    }
    const QRect area = screenArea();
    OtherProgram game(VQ_BIN_DIR "/Quorrick", {});
    ASSERT_TRUE(game.process.waitForStarted(30000)) << "the game did not start";
    unsigned long main = 0;
    ASSERT_TRUE(waitFor([&] { return (main = desktopSession::windowTitled("Quorrick!")) != 0; }))
        << "the game's window never came: " << game.process.readAll().toStdString();
    const auto outer = [this](unsigned long id) {
        return framing() ? desktopSession::outerOnScreen(id) : desktopSession::shownOnScreen(id);
    };
    // A row of splotches near one another on the canvas, which lies at the window's top-left.
    const QRect inside = windowTests::settledReading([&] { return desktopSession::shownOnScreen(main); });
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(xdotool({"mousemove", QString::number(inside.left() + 100 + 12 * i),
                             QString::number(inside.top() + 100), "click", "1"}));
    // The user goes to a window of another program while the round runs.
    QWidget other;
    other.setWindowTitle("Another program");
    other.setGeometry(QRect(area.topLeft() + QPoint(600, 40), QSize(200, 120)));
    other.show();
    ASSERT_TRUE(waitFor([&] { return !seen(&other).isEmpty(); }));
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(other.winId())}) ||
                xdotool({"windowfocus", "--sync", QString::number(other.winId())}));
    ASSERT_TRUE(waitFor([&] { return other.isActiveWindow(); })) << "the other window did not become active";

    // The window in sight and wholly on the work area, frame and all.
    const auto expectOnTheWorkArea = [&](unsigned long id) {
        QRect frame;
        const bool whole = waitFor([&] {
            frame = outer(id);
            return !frame.isEmpty() && area.contains(frame);
        });
        frame = windowTests::settledReading([&] { return outer(id); });
        EXPECT_TRUE(whole && area.contains(frame)) << text(frame) << ", work area " << text(area);
    };

    unsigned long question = 0;
    ASSERT_TRUE(waitFor([&] { return (question = desktopSession::windowTitled("Quorrick")) != 0; }, 120000))
        << "the round ended with no question";
    {
        SCOPED_TRACE("the question at the round's end");
        expectOnTheWorkArea(question);
        if (framing()) {
            ASSERT_TRUE(desktopSession::minimiseFromTitleBar(question));
            const bool back = waitFor([&] { return !desktopSession::iconic(question) && !outer(question).isEmpty(); });
            EXPECT_TRUE(back) << "left minimised";
            EXPECT_FALSE(desktopSession::iconic(main)) << "the game's window was minimised";
            expectOnTheWorkArea(question);
        }
    }
    // "Yes", the box's default answer.
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", QString::number(question), "key", "Return"}));
    unsigned long shop = 0;
    ASSERT_TRUE(waitFor([&] { return (shop = desktopSession::windowTitled("Buy goodies")) != 0; }))
        << "the shop did not open";
    SCOPED_TRACE("the shop");
    expectOnTheWorkArea(shop);
}

// Windows that grow once shown stay wholly on the work area: the CD window widened by its expand
// button (a real click) while it lies against the work area's right edge, and a message box whose
// one line, a path without blanks, is wider than the screen.
TEST_P(SmallScreens, WindowsThatGrowOnceShownStayOnTheWorkArea)
{
    const QRect area = screenArea();
    start();

    frmAddAudioCD* cd = frmAddAudioCD::get();
    cd->show();
    const QRect narrow = settled(cd);
    ASSERT_FALSE(narrow.isEmpty()) << "the CD window is not in sight";
    const QPoint edge(area.right() + 1 - narrow.width(), std::max(area.top(), narrow.top()));
    if (framing())
        ASSERT_TRUE(desktopSession::moveByUser(cd, edge));
    else
        cd->setGeometry(QRect(edge, cd->size())); // no frame: the inside is all of it
    ASSERT_TRUE(waitFor([&] { return seen(cd).topLeft() == edge; })) << "moved to " << text(seen(cd));
    // Clicked where the X server shows the button (Qt may not yet know of the move), the window
    // active.
    cd->activateWindow();
    ASSERT_TRUE(waitFor([&] { return cd->isActiveWindow(); })) << "the CD window is not active";
    const QPoint button = desktopSession::shownOnScreen(cd).topLeft() +
                          cd->lbcExpand->mapTo(cd, cd->lbcExpand->rect().center());
    ASSERT_TRUE(xdotool({"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"}));
    QRect wide;
    const bool grown = waitFor([&] {
        wide = seen(cd);
        return wide.width() > narrow.width() && area.contains(wide);
    });
    wide = settled(cd);
    EXPECT_GT(wide.width(), narrow.width()) << "the window did not widen";
    EXPECT_TRUE(grown && area.contains(wide)) << text(wide) << ", work area " << text(area);
    frmAddAudioCD::unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    dialogs::setResponder({});
    const QString line = "The file C:\\Music\\" + QString(300, 'x') + ".mp3 could not be read.";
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
    dialogs::msgBox(line, dialogs::vbOKOnly | dialogs::vbExclamation, "Velloquin");
    look.stop();
    giveUp.stop();
    EXPECT_TRUE(area.contains(box) && !box.isEmpty())
        << "the message box lay at " << text(last) << ", work area " << text(area);
    closeAll();
}

WINDOW_MANAGER_SUITES(SmallScreens);
