/*
 * Runs the same progress-window tests against both sync windows through a typed suite. Each test
 * fetches the window with get() and drives its progress bar, tea label or pause label, and the
 * fixture unloads the window after each test. Picked teas are checked against the names the window
 * class itself reports, so the tests don't depend on their wording.
 */
#include "coretest.h"
#include "mixdisc/frmSyncMixDisc.h"
#include "platform/ui.h"
#include "players/frmSyncMP3.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

// What the MP3 player's and the mix disc's sync progress windows share behaves alike in both.
template <class W>
class SyncProgress : public CoreTest {
protected:
    void TearDown() override
    {
        W::unload();
        CoreTest::TearDown();
    }

    // Collects teaName for indexes 0 through 10, eleven names in all; a picked tea passes only if
    // its label text is one of them.
    static QStringList teas()
    {
        QStringList names;
        for (int i = 0; i <= 10; ++i)
            names << W::teaName(i);
        return names;
    }
};

using SyncWindows = ::testing::Types<frmSyncMP3, frmSyncMixDisc>;
TYPED_TEST_SUITE(SyncProgress, SyncWindows);

TYPED_TEST(SyncProgress, BarRunsFromEmptyToFull)
{
    TypeParam* w = TypeParam::get();
    // 250 is past the top of the scale, and the expectations require it to read 100% with the bar
    // exactly as wide as its background.
    w->setProgress(250);
    EXPECT_EQ(w->lblProgressTXT->text(), "100%");
    EXPECT_EQ(ui::width(w->lblProgressBAR), ui::width(w->lblProgressBKG));
    w->setProgress(0);
    EXPECT_EQ(w->lblProgressTXT->text(), "0%");
    EXPECT_EQ(ui::width(w->lblProgressBAR), 0);

    // The counters and the bar follow the songs done.
    w->reset();
    // 1572864 of 6291456 bytes is exactly a quarter, hence 25%. The expected 00:01:30 matches 30
    // seconds spent on that quarter with three quarters left at the same rate: 3 × 30 = 90
    // seconds.
    w->setTotals(4, 6291456);
    w->incrementDone(1572864);
    w->setElapsedSeconds(30);
    w->refreshCounters();
    EXPECT_EQ(w->lblGrid[1]->text(), "1");
    EXPECT_EQ(w->lblGrid[8]->text(), "00:01:30");
    EXPECT_EQ(w->lblProgressTXT->text(), "25%");
}

TYPED_TEST(SyncProgress, EachActivationPicksATea)
{
    TypeParam* w = TypeParam::get();
    EXPECT_TRUE(w->lblTea[2]->font().italic());
    EXPECT_TRUE(w->lblTea[2]->font().bold());
    w->show();
    EXPECT_TRUE(this->teas().contains(w->lblTea[2]->text()));

    // The user works in another window, then comes back.
    QWidget other;
    other.show();
    other.activateWindow();
    w->lblTea[2]->clear();
    w->activateWindow();
    QElapsedTimer clock; // only a bound for an activation that never comes
    clock.start();
    // Polls in 50 ms slices so the activation can arrive through the event loop, and stops as soon
    // as a tea name appears.
    while (clock.elapsed() < 30000 && w->lblTea[2]->text().isEmpty())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(this->teas().contains(w->lblTea[2]->text()));
}

TYPED_TEST(SyncProgress, EachShowingPicksOnceThoughAWindowManagerActivatesTheShownWindow)
{
    TypeParam* w = TypeParam::get();
    for (int showing = 0; showing < 2; ++showing) {
        w->lblTea[2]->clear();
        w->show();
        EXPECT_TRUE(this->teas().contains(w->lblTea[2]->text()));
        // The activation that follows the show under a window manager picks no second tea.
        w->lblTea[2]->setText("first");
        // A WindowActivate sent by hand plays the window manager's part; "first" marks the pick
        // the show made and must come through untouched.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(w, &activate);
        EXPECT_EQ(w->lblTea[2]->text(), "first");
        w->hide();
    }
}

TYPED_TEST(SyncProgress, PauseWaitsForOk)
{
    TypeParam* w = TypeParam::get();
    QLabel* pause = w->lbc[0];
    const QPointF at(3, 3);
    QMouseEvent press(QEvent::MouseButtonPress, at, pause->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(pause, &press);
    EXPECT_EQ(pause->frameShadow(), QFrame::Sunken);
    // The expected answer is registered between press and release. After the release, exactly one
    // question must have been asked and the label must be Plain again.
    this->expectMsgBox("Sync Paused, click OK to resume", dialogs::vbOK);
    QMouseEvent release(QEvent::MouseButtonRelease, at, pause->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(pause, &release);
    EXPECT_EQ(pause->frameShadow(), QFrame::Plain);
    EXPECT_EQ(this->asked().size(), 1);
}
