/*
 * Drives the game's main window through real Qt events. Two helpers build wheel and mouse events
 * and deliver them at once with sendEvent. The fixture starts the game as at start-up, makes every
 * message box answer No, and stops the tick and computer-move timers, so nothing advances unless a
 * test starts a timer itself. Each test then checks labels, timers and game state through the
 * window's theGame member. TearDown unhooks the wheel, unloads the window and clears the
 * responder.
 */
#include "game/dot.h"
#include "game/frmBuy.h"
#include "game/frmMain.h"
#include "game/labelButton.h"
#include "game/mainModule.h"
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>

using namespace quorrick;

namespace {

// Sends a vertical wheel event with the given angle delta at (10,10); 120 is one notch, and the
// wheel test relies on two -60 events adding up to one.
void wheel(QWidget* w, int delta)
{
    QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

// The held-buttons state carries the button only on a press; a release reports no buttons held, as
// a real release does.
void click(QWidget* w, QEvent::Type type, Qt::MouseButton button)
{
    QMouseEvent e(type, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), button,
                  type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons(), Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// The game window, loaded and hooked as at start-up, with its timers held.
class GameWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Any message box raised during the game answers No, so no test blocks on a modal dialog.
        mainModule::setMsgBoxResponder([](const QString&, int, const QString&) { return mainModule::vbNo; });
        mainModule::startGame();
        w = frmMain::get();
        // Both timers are stopped straight after start, so no tick or computer move changes the
        // state under a test; tests that need a timer start it themselves.
        w->theGame.tmrTick.stop();
        w->theGame.tmrAImove.stop();
    }
    void TearDown() override
    {
        // The wheel is unhooked before the window is unloaded, so hookedWindow never names a
        // window that is gone.
        mainModule::unhookWheel();
        frmMain::unload();
        mainModule::setMsgBoxResponder({});
    }
    frmMain* w = nullptr;
};

} // namespace

TEST_F(GameWindowTest, LoadStartsTheFirstRound)
{
    EXPECT_EQ(w->windowTitle(), "Quorrick!");
    EXPECT_EQ(w->lblRoundNum->text(), "Level:1");
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(w->lblSpecial[i]->text(), "0");
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(w->lblPcentText[c]->text(), "0%");
    EXPECT_TRUE(w->lblTip->text().startsWith("Tip:"));
    // 200 ms is the first round's computer-move interval; later rounds shorten it.
    EXPECT_EQ(w->theGame.tmrAImove.interval(), 200);
    // Loading hooks the wheel to this window.
    EXPECT_EQ(mainModule::hookedWindow(), w);
}

TEST_F(GameWindowTest, WheelStepsThroughTheSpecials)
{
    // Towards the user from none: special 1.
    wheel(w, -120);
    EXPECT_EQ(w->theGame.nextSpecial(), 1);
    // The selected special's label takes one background colour and the unselected ones another.
    EXPECT_EQ(w->lblSpecial[1]->palette().color(QPalette::Window), mainModule::vbColour(0x0080C0FF));
    EXPECT_EQ(w->lblSpecial[2]->palette().color(QPalette::Window), mainModule::vbColour(0x00FFFFC0));
    wheel(w, 120);
    wheel(w, 120);
    // Wheeling away from the user steps down and wraps: from 1 to 0, then to 5.
    EXPECT_EQ(w->theGame.nextSpecial(), 5);
    // Fine wheels count in whole notches; the wheel works while paused.
    w->setPaused(true);
    wheel(w, -60);
    // Half a notch is held back; the second half completes a whole notch, which steps up from 5
    // and wraps round to 0.
    EXPECT_EQ(w->theGame.nextSpecial(), 5);
    wheel(w, -60);
    EXPECT_EQ(w->theGame.nextSpecial(), 0);
    mainModule::unhookWheel();
    // With the hook removed, the wheel no longer reaches the selection.
    wheel(w, -120);
    EXPECT_EQ(w->theGame.nextSpecial(), 0);
}

TEST_F(GameWindowTest, PauseTakesTheLeftButtonOnly)
{
    w->theGame.tmrTick.start();
    // A right press is ignored.
    click(w->lbcPause, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_FALSE(w->theGame.paused);
    click(w->lbcPause, QEvent::MouseButtonPress, Qt::LeftButton);
    // The left press toggles the pause; the release leaves it as it is, which the unpause below
    // confirms with a press alone.
    click(w->lbcPause, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_TRUE(w->theGame.paused);
    EXPECT_TRUE(w->lbcPause->pressedLook());
    EXPECT_FALSE(w->theGame.tmrTick.isActive());
    EXPECT_FALSE(w->theGame.tmrAImove.isActive());
    click(w->lbcPause, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_FALSE(w->theGame.paused);
    EXPECT_FALSE(w->lbcPause->pressedLook());
    EXPECT_TRUE(w->theGame.tmrTick.isActive());
    // Stopped again so that no timer keeps running after the test.
    w->theGame.tmrTick.stop();
    w->theGame.tmrAImove.stop();
}

TEST_F(GameWindowTest, CanvasClicksPlaceAndRedraw)
{
    click(w->picCanvas, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_TRUE(w->theGame.buttonDown);
    EXPECT_EQ(w->theGame.dotCount(), 0); // (75, 75) twips is outside the legal area
    // At (100,100) pixels the point is inside the legal area; the stored X is 1500 - 120, so each
    // pixel counts as 15 twips here, just as (5,5) gave the (75,75) twips above.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), w->picCanvas->mapToGlobal(QPointF(100, 100)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->picCanvas, &press);
    ASSERT_EQ(w->theGame.dotCount(), 1);
    EXPECT_EQ(w->theGame.getDot(1)->X, 1500 - 120);
    // A single dot of colour 0 is the whole board, so the player's share reads 100%.
    EXPECT_EQ(w->lblPcentText[0]->text(), "100%");
    click(w->picCanvas, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_FALSE(w->theGame.buttonDown);
}

TEST_F(GameWindowTest, CloseEndsInTwoSteps)
{
    w->show();
    // The first close is refused; it starts a 500 ms end timer instead, and the window stays
    // visible.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->tmrEndProgram.isActive());
    EXPECT_EQ(w->tmrEndProgram.interval(), 500);
    // The first tick unhooks the wheel and keeps the timer running; only the second tick stops it.
    w->endProgramTick();
    EXPECT_EQ(mainModule::hookedWindow(), nullptr);
    EXPECT_TRUE(w->tmrEndProgram.isActive());
    w->endProgramTick();
    EXPECT_FALSE(w->tmrEndProgram.isActive());
}

TEST_F(GameWindowTest, ShopBuysWithTheGameMoney)
{
    // Money is set on the game directly; the shop reads it from there.
    w->theGame.money = 120;
    frmBuy* shop = frmBuy::get();
    EXPECT_EQ(shop->windowTitle(), "Buy goodies");
    EXPECT_EQ(shop->lblPrice[4]->text(), "$750");
    EXPECT_EQ(shop->lblMoney->text(), "$120");
    // The right button buys nothing; the left button buys on release.
    click(shop->lbcBuy[2], QEvent::MouseButtonPress, Qt::RightButton);
    click(shop->lbcBuy[2], QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_EQ(w->theGame.money, 120);
    click(shop->lbcBuy[2], QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_TRUE(shop->lbcBuy[2]->pressedLook());
    click(shop->lbcBuy[2], QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_FALSE(shop->lbcBuy[2]->pressedLook());
    // Item 2 costs 100, so 120 leaves 20, and both the window's and the shop's stock labels show
    // the one bought.
    EXPECT_EQ(w->theGame.money, 20);
    EXPECT_EQ(w->lblSpecial[2]->text(), "1");
    EXPECT_EQ(shop->lblSpecial[2]->text(), "1");
    EXPECT_EQ(shop->lblMoney->text(), "$20");
    // Not enough money: nothing bought, nothing said.
    click(shop->lbcBuy[1], QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(shop->lblSpecial[1]->text(), "0");
    EXPECT_EQ(shop->lblMoney->text(), "$20");
    // The shop is unloaded so that it does not outlive the test.
    frmBuy::unload();
}
