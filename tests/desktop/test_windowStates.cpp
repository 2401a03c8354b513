#include "windowTests.h"
#include "core/frmConfirm.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/frmSongDetails.h"
#include "mainwindow/listman.h"
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <functional>

using desktopSession::iconic;
using desktopSession::minimiseFromTitleBar;
using desktopSession::outerNow;
using desktopSession::stackingPlace;
using desktopSession::waitFor;
using windowTests::runUntil;
using windowTests::screenArea;
using windowTests::showMainStoredAt;
using windowTests::text;

namespace {

// Minimised and restored windows, under each window manager: what the user sees of them.
class WindowStates : public UnderManagerTest {
protected:
    // A library of two songs whose files are there, open in the main window shown at its stored
    // place.
    frmMain* showLibrary()
    {
        for (const char* name : {"Song 1.mp3", "Song 2.mp3"})
            writeFile(tmp("m/") + name, "x");
        QByteArray library = "<ver>3.7.3</ver>\r\n";
        for (int n = 1; n <= 2; ++n)
            library += "<song>\r\n IDnum:id" + QByteArray::number(n) + "\r\n title:Song " + QByteArray::number(n) +
                       "\r\n path:" + win(tmp("m")).toUtf8() + "\r\n longFilename:Song " + QByteArray::number(n) +
                       ".mp3\r\n</song>\r\n";
        writeFile(tmp("lib.vql"), library);
        frmMain* f = showMainStoredAt("1500", "1500");
        libraryMan::openLibrary(win(tmp("lib.vql")));
        return f;
    }
    // A double-click on the song's row.
    static void doubleClick(frmMain* f, int row)
    {
        f->grid->setCurrentCell(row, 1);
        f->gridDblClick();
    }
    static QString shownSong() { return frmSongDetails::get()->txtSongDetails[0]->text(); }
    // Counts the minimises that reach a window, as Qt tells them.
    struct MinimiseCount : QObject {
        int count = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::WindowStateChange && static_cast<QWidget*>(watched)->isMinimized())
                ++count;
            return false;
        }
    };
    // The window minimised from its title bar: the minimise reaches it, and it is back in sight
    // where it was, above the main window, the main window in sight.
    void minimisedAndBack(QWidget* w, frmMain* f)
    {
        SCOPED_TRACE(w->metaObject()->className());
        const QRect before = settled(w);
        ASSERT_FALSE(before.isEmpty());
        MinimiseCount minimises;
        w->installEventFilter(&minimises);
        ASSERT_TRUE(minimiseFromTitleBar(w));
        const bool back = waitFor([&] {
            return minimises.count > 0 && inSight(w) && outerNow(w) == before && stackingPlace(w) > stackingPlace(f);
        });
        w->removeEventFilter(&minimises);
        EXPECT_GT(minimises.count, 0) << "the minimise never reached the window";
        EXPECT_TRUE(back) << "minimised " << w->isMinimized() << ", iconic " << iconic(w) << ", at "
                          << text(seen(w)) << " (was " << text(before) << "), stacked at " << stackingPlace(w)
                          << " over " << stackingPlace(f);
        EXPECT_TRUE(inSight(f)) << "the main window went";
    }
    // Minimised from its title bar, as the program knows it. xfwm4 now and then lets the click pass
    // for a window shown again a moment before: the user clicks again, a few times at most.
    static void minimise(QWidget* w)
    {
        bool minimised = false;
        for (int click = 0; click < 5 && !minimised; ++click) {
            ASSERT_TRUE(minimiseFromTitleBar(w));
            minimised = runUntil([w] { return iconic(w) && w->isMinimized(); }, 6000);
        }
        ASSERT_TRUE(minimised) << w->metaObject()->className() << " was not minimised";
    }
};

} // namespace

// Song Details, the Music Player and the Confirm box have no minimise box; openbox offers one all
// the same, and any window manager minimises them when asked. A minimise that reaches one of them
// is undone at once: it is back in sight where it was, above the main window; and the action that
// shows it again (a double-click, a Play, a question) shows it as well.
TEST_P(WindowStates, AWindowWithoutAMinimiseBoxComesBackFromAMinimise)
{
    if (!framing())
        GTEST_SKIP() << "where no window manager runs, nothing minimises a window";
    frmMain* f = showLibrary();
    ASSERT_FALSE(settled(f).isEmpty());
    doubleClick(f, 1);
    listman::playSong(1);
    ASSERT_TRUE(frmSongDetails::visibleNow());
    ASSERT_TRUE(frmPlayer::exists() && frmPlayer::get()->isVisible());

    minimisedAndBack(frmSongDetails::get(), f);
    doubleClick(f, 2);
    EXPECT_TRUE(waitFor([] { return inSight(frmSongDetails::get()); }));
    EXPECT_EQ(shownSong(), "Song 2");

    minimisedAndBack(frmPlayer::get(), f);
    listman::playSong(2);
    EXPECT_TRUE(waitFor([] { return inSight(frmPlayer::get()); }));

    // The Confirm box, modal, as a question shows it. (xfwm4 minimises a modal window only with
    // its owner.)
    dialogs::setResponder({});
    bool worked = false;
    QTimer::singleShot(0, f, [&] {
        QWidget* box = nullptr;
        worked = waitFor([&] { return frmConfirm::exists() && inSight(box = frmConfirm::get()); });
        if (worked && manager() != "xfwm4")
            minimisedAndBack(box, f);
        if (frmConfirm::exists())
            frmConfirm::get()->cmd[2]->click();
    });
    toolBox::askConfirm("Go on?", "", "Yes", "No", "");
    EXPECT_TRUE(worked);
    EXPECT_EQ(toolBox::confirmResult().button, 2);
}

// The status log has a minimise box, and the user may leave it minimised: the windows without one
// stay in reach all the same. With the log minimised, Settings and the Confirm question come back
// from a minimise (xfwm4 minimises the open question with the log, openbox from its title bar),
// the main window in sight, not blocked behind a question out of sight. "View Status Log" and a
// double-click on the status line show the minimised log restored, and File > Settings shows
// Settings restored while it is minimised with the main window.
TEST_P(WindowStates, AMinimisedStatusLogLeavesTheOtherWindowsInReach)
{
    if (!framing())
        GTEST_SKIP() << "where no window manager runs, nothing minimises a window";
    struct Unload {
        ~Unload()
        {
            frmSettings::unload();
            frmLog::unload();
        }
    } unload;
    frmMain* f = showLibrary();
    ASSERT_FALSE(settled(f).isEmpty());
    frmLog* log = frmLog::get();
    f->menuClick("mnuDebugStatusLog");
    ASSERT_FALSE(settled(log).isEmpty());
    ASSERT_NO_FATAL_FAILURE(minimise(log));

    // Settings, minimised while the log is.
    f->menuClick("mnuFileSettings");
    QWidget* settings = frmSettings::get();
    minimisedAndBack(settings, f);

    // The question: asked while the log is minimised, then minimised itself; asked while the log is
    // in sight, then the log minimised.
    dialogs::setResponder({});
    for (const bool logFirst : {true, false}) {
        SCOPED_TRACE(logFirst ? "the log minimised first" : "the log minimised while the question is open");
        if (!logFirst) {
            f->menuClick("mnuDebugStatusLog");
            ASSERT_TRUE(waitFor([&] { return inSight(log); })) << "View Status Log left the log out of sight";
        }
        bool shown = false, back = false;
        QTimer::singleShot(0, f, [&] {
            QWidget* box = nullptr;
            shown = waitFor([&] { return frmConfirm::exists() && inSight(box = frmConfirm::get()); });
            if (shown) {
                const QRect before = settled(box);
                if (logFirst) {
                    minimiseFromTitleBar(box);
                } else {
                    minimiseFromTitleBar(log);
                    waitFor([&] { return iconic(log) && log->isMinimized(); });
                }
                // The minimise has reached the box (openbox, or xfwm4 with the log), or it stood
                // (xfwm4 minimises a modal window only with its owner): in sight where it was.
                back = waitFor([&] { return frmConfirm::exists() && inSight(box) && outerNow(box) == before; });
            }
            if (frmConfirm::exists())
                frmConfirm::get()->cmd[2]->click();
        });
        toolBox::askConfirm("Go on?", "", "Yes", "No", "");
        EXPECT_TRUE(shown) << "the question never showed";
        EXPECT_TRUE(back) << "the question was left out of sight";
        EXPECT_EQ(toolBox::confirmResult().button, 2);
        EXPECT_TRUE(inSight(f));
    }

    // The actions that show the log show it restored.
    ASSERT_TRUE(waitFor([&] { return iconic(log) && log->isMinimized(); })) << "the log is not minimised";
    f->menuClick("mnuDebugStatusLog");
    EXPECT_TRUE(waitFor([&] { return inSight(log); })) << "View Status Log left the log minimised";
    ASSERT_NO_FATAL_FAILURE(minimise(log));
    const QPoint middle = f->lbStatus->rect().center();
    QMouseEvent dblClick(QEvent::MouseButtonDblClick, middle, f->lbStatus->mapToGlobal(middle), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f->lbStatus, &dblClick);
    EXPECT_TRUE(waitFor([&] { return inSight(log); })) << "the double-click left the log minimised";

    // Settings minimised with the main window: File > Settings shows it.
    ASSERT_NO_FATAL_FAILURE(minimise(f));
    if (!iconic(settings))
        ASSERT_NO_FATAL_FAILURE(minimise(settings));
    ASSERT_TRUE(waitFor([&] { return settings->isMinimized(); }));
    f->menuClick("mnuFileSettings");
    EXPECT_TRUE(waitFor([&] { return inSight(settings); })) << "File > Settings left Settings minimised";
}

// The main window has a minimise box: minimised, its windows go with it (xfwm4 minimises them
// with it; under openbox the user minimises them too), and a restore of it brings them all back
// as they were. A Play, a double-click or a question while they are minimised with it shows the
// window it needs again, restored.
TEST_P(WindowStates, TheMainWindowsRestoreBringsBackItsWindows)
{
    if (!framing())
        GTEST_SKIP() << "where no window manager runs, nothing minimises a window";
    frmMain* f = showLibrary();
    ASSERT_FALSE(settled(f).isEmpty());
    doubleClick(f, 1);
    listman::playSong(1);
    QWidget* details = frmSongDetails::get();
    QWidget* player = frmPlayer::get();
    const QRect mainBefore = settled(f), detailsBefore = settled(details), playerBefore = settled(player);
    ASSERT_FALSE(detailsBefore.isEmpty());
    ASSERT_FALSE(playerBefore.isEmpty());

    const auto minimiseAll = [&] {
        ASSERT_TRUE(minimiseFromTitleBar(f));
        ASSERT_TRUE(waitFor([&] { return iconic(f) && f->isMinimized(); })) << "the main window was not minimised";
        for (QWidget* w : {details, player})
            if (!iconic(w))
                ASSERT_TRUE(minimiseFromTitleBar(w));
        ASSERT_TRUE(waitFor([&] { return iconic(details) && iconic(player); }))
            << "Song Details iconic " << iconic(details) << ", the player " << iconic(player);
    };
    minimiseAll();
    ASSERT_TRUE(desktopSession::restoreFromTaskBar(f));
    const bool back = waitFor([&] {
        return inSight(f) && inSight(details) && inSight(player) && outerNow(details) == detailsBefore &&
               outerNow(player) == playerBefore;
    });
    EXPECT_TRUE(back) << "main window in sight " << inSight(f) << ", Song Details " << inSight(details) << " at "
                      << text(seen(details)) << ", the player " << inSight(player) << " at " << text(seen(player));
    EXPECT_EQ(settled(f), mainBefore);

    // Minimised again: each action shows the window it needs.
    minimiseAll();
    listman::playSong(2);
    EXPECT_TRUE(waitFor([&] { return inSight(player); })) << "Play left the player out of sight";
    libraryMan::showSongDetails(2);
    EXPECT_TRUE(waitFor([&] { return inSight(details); })) << "the details of another song stayed out of sight";
    EXPECT_EQ(shownSong(), "Song 2");
}

// The window manager has minimised the main window and its windows, and the program has not yet
// heard of it (its news comes a moment later, later still on a busy machine): a Play or a
// double-click in that moment shows its window, restored, all the same.
TEST_P(WindowStates, AnActionBeforeTheNewsOfAMinimiseShowsItsWindow)
{
    if (!framing())
        GTEST_SKIP() << "where no window manager runs, nothing minimises a window";
    frmMain* f = showLibrary();
    ASSERT_FALSE(settled(f).isEmpty());
    doubleClick(f, 1);
    listman::playSong(1);
    QWidget* details = frmSongDetails::get();
    QWidget* player = frmPlayer::get();
    ASSERT_FALSE(settled(details).isEmpty());
    ASSERT_FALSE(settled(player).isEmpty());

    // Iconic on the X server, read without a turn of the event loop: up to 500 looks, 20 ms apart.
    const auto iconicUnheard = [](const QWidget* w) {
        for (int look = 0; look < 500; ++look) {
            if (iconic(w))
                return true;
            QThread::msleep(20);
        }
        return false;
    };
    const struct {
        const char* action;
        QWidget* window;
        std::function<void()> act;
    } cases[] = {
        {"Play", player, [] { listman::playSong(2); }},
        {"a double-click", details, [f] { doubleClick(f, 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        ASSERT_TRUE(minimiseFromTitleBar(f));
        ASSERT_TRUE(iconicUnheard(f));
        for (QWidget* w : {details, player})
            if (!iconic(w))
                ASSERT_TRUE(minimiseFromTitleBar(w));
        ASSERT_TRUE(iconicUnheard(details) && iconicUnheard(player));
        ASSERT_FALSE(c.window->isMinimized()) << "the news came in before the action";
        c.act();
        EXPECT_TRUE(waitFor([&] { return inSight(c.window); }))
            << c.action << " left its window out of sight: minimised " << c.window->isMinimized() << ", iconic "
            << iconic(c.window);
        // The main window back for the next case.
        ASSERT_TRUE(desktopSession::restoreFromTaskBar(f));
        ASSERT_TRUE(waitFor([&] { return inSight(f) && inSight(details) && inSight(player); }));
    }
    EXPECT_EQ(shownSong(), "Song 2");
}

// A question asked while the open question is minimised with the main window (a timer's or a
// network reply's) shows the open one again: the user answers it, then the new one.
TEST_P(WindowStates, AQuestionShowsTheOpenQuestionAgain)
{
    if (!framing())
        GTEST_SKIP() << "where no window manager runs, nothing minimises a window";
    frmMain* f = showLibrary();
    ASSERT_FALSE(settled(f).isEmpty());
    dialogs::setResponder({});
    QPointer<frmConfirm> first;
    bool firstAgain = false, secondShown = false;
    int secondAnswer = -1;
    // Answers whatever question is open, so that no wait is left behind when a step fails.
    const auto answerOpen = [](int button) {
        if (frmConfirm::exists())
            frmConfirm::get()->cmd[button]->click();
    };
    QTimer::singleShot(0, f, [&] {
        if (!waitFor([&] { return frmConfirm::exists() && inSight(first = frmConfirm::get()); }))
            return answerOpen(2);
        minimiseFromTitleBar(f);
        waitFor([&] { return iconic(f) && f->isMinimized(); });
        if (!iconic(first))
            minimiseFromTitleBar(first);
        if (!waitFor([&] { return iconic(first) && first->isMinimized(); }))
            return answerOpen(2);
        // The second question, asked now, waits for the first.
        QTimer::singleShot(0, f, [&] {
            firstAgain = waitFor([&] { return first && inSight(first); });
            if (first)
                first->cmd[2]->click();
            QTimer::singleShot(0, f, [&] {
                secondShown = waitFor([&] {
                    return frmConfirm::exists() && frmConfirm::get() != first &&
                           frmConfirm::get()->lblMsg->text() == "Second?" && inSight(frmConfirm::get());
                });
                answerOpen(3);
            });
        });
        toolBox::askConfirm("Second?", "", "Yes", "No", "");
        secondAnswer = toolBox::confirmResult().button;
    });
    toolBox::askConfirm("First?", "", "Yes", "No", "");
    EXPECT_TRUE(firstAgain) << "the open question stayed minimised";
    EXPECT_TRUE(secondShown);
    EXPECT_EQ(toolBox::confirmResult().button, 2);
    EXPECT_EQ(secondAnswer, 3);
}

// Minimised and restored, the main window comes back exactly where it was, and stays there: where
// it opened, and dragged low on the screen by the user, most of it below it. Song Details, which
// has no minimise box, comes back by itself from a minimise, where it was. openbox, with its own
// settings, animates a restore for 150 ms from below the screen (where it puts the task bar when
// no task bar names its button) up to the window's place, while the program's event loop runs
// freely, as it does on a desktop.
TEST_P(WindowStates, MinimiseThenRestoreLeavesEveryWindowWhereItWas)
{
    frmMain* f = showLibrary();
    doubleClick(f, 1);
    ASSERT_TRUE(frmSongDetails::visibleNow());
    for (QWidget* w : {static_cast<QWidget*>(f), static_cast<QWidget*>(frmSongDetails::get())}) {
        const bool ownBox = w == f;
        enum Left { AsOpened, Low, TitleAbove };
        for (const Left left : {AsOpened, Low, TitleAbove}) {
            // xfwm4 keeps every title bar on the screen itself: no move takes one above it.
            if (left == TitleAbove && manager() == "xfwm4")
                continue;
            SCOPED_TRACE(std::string(w->metaObject()->className()) +
                         (left == Low ? ", dragged low" : left == TitleAbove ? ", title bar above" : ", as opened"));
            QRect before = settled(w);
            ASSERT_FALSE(before.isEmpty());
            if (left != AsOpened) {
                // Its title bar and a quarter of it left on the screen, near its bottom; or its
                // title bar above the top of the work area (Alt+drag takes it there).
                const QPoint place(before.left(), left == Low ? screenArea().bottom() + 1 - before.height() / 4
                                                              : screenArea().top() - 12);
                if (framing())
                    ASSERT_TRUE(desktopSession::moveByUser(w, place));
                else
                    w->move(place);
                waitFor([&] { return seen(w).topLeft() == place; });
                before = settled(w);
                ASSERT_EQ(before.topLeft(), place);
            }
            MinimiseCount minimises;
            w->installEventFilter(&minimises);
            if (framing())
                ASSERT_TRUE(minimiseFromTitleBar(w));
            else
                w->showMinimized();
            if (ownBox) {
                // Restored once the desktop has done with the minimising, its animation included
                // (a restore asked for meanwhile only turns that animation back for a moment).
                ASSERT_TRUE(waitFor([&] { return w->isMinimized() && (!framing() || !desktopSession::frameShown(w)); }))
                    << "not minimised";
                // Clicked on the task bar. xfwm4 now and then lets the click pass for a window
                // minimised at its own request (and every click after it): then restored at the
                // window's own request, as where no window manager runs.
                if (framing()) {
                    ASSERT_TRUE(desktopSession::restoreFromTaskBar(w));
                    runUntil([&] { return !w->isMinimized(); }, 2000);
                }
                if (w->isMinimized())
                    w->showNormal();
            } else {
                ASSERT_TRUE(waitFor([&] { return minimises.count > 0; })) << "the minimise never reached it";
            }
            w->removeEventFilter(&minimises);
            // Back where it was, or moved elsewhere by the program on the way.
            const bool back = runUntil([&] { return !w->isMinimized() && outerNow(w) == before; }, 10000);
            EXPECT_TRUE(back) << "restored to " << text(seen(w));
            EXPECT_EQ(settled(w), before);
            // And nothing moves it afterwards: looked at after each of 50 turns of the event
            // loop, a watch's period of 20 ms or more apart.
            QRect now = before;
            for (int look = 0; look < 50 && now == before; ++look) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                now = outerNow(w);
                QThread::msleep(20);
            }
            EXPECT_EQ(now, before) << "moved to " << text(now);
        }
    }
}

WINDOW_MANAGER_SUITES(WindowStates);
