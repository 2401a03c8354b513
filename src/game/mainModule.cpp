/*
 * Starts the game window, turns wheel turns on it into changes of the next special, and supplies
 * random rolls and message boxes that tests can replace. startGame shows the window and calls
 * hookWheel, which installs a wheelWindowProc filter; the filter cuts wheel input into whole
 * notches and calls onMouseWheel once per notch, which steps the hooked window's game. The hooked
 * window, the filter, the generator and the two test functions are file-wide state shared by these
 * calls. roll and msgBox use their test function when one is set, and otherwise the generator or a
 * real box.
 */
#include "game/mainModule.h"
#include "game/frmMain.h"
#include "game/game.h"
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWheelEvent>
#include <random>

namespace quorrick::mainModule {

namespace {

// Stands in for the window procedure of the hooked window: wheel turns go to
// onMouseWheel, and every event then goes on as before.
class wheelWindowProc : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // A wheel notch is 120; finer devices add up to whole notches.
            pending += wheel->angleDelta().y();
            const QPoint at = wheel->position().toPoint();
            // The remainder is kept between events: two turns of 60 give no call and then one call
            // of 120, and a single turn of -250 gives two calls of -120 and keeps -10.
            while (pending >= 120 || pending <= -120) {
                const int step = pending > 0 ? 120 : -120;
                pending -= step;
                onMouseWheel(int(wheel->buttons()), step, at.x(), at.y());
            }
        }
        // The base filter does not eat the event, so the window still gets every wheel turn after
        // the specials have moved.
        return QObject::eventFilter(watched, event);
    }
    int pending = 0;
};

// A QPointer turns null when the window is destroyed, which is why every use checks it first.
QPointer<frmMain> hooked;
wheelWindowProc* oldProc = nullptr;

std::mt19937 generator{std::random_device{}()};
std::function<int(int, int)> roller;
std::function<int(const QString&, int, const QString&)> responder;

} // namespace

void startGame()
{
    frmMain* window = frmMain::get();
    window->show();
    hookWheel(window);
}

void hookWheel(frmMain* window)
{
    if (!window)
        return;
    // Any earlier filter is removed first, so hooking the same window twice never makes each notch
    // count twice.
    unhookWheel();
    hooked = window;
    oldProc = new wheelWindowProc;
    window->installEventFilter(oldProc);
}

void unhookWheel()
{
    // The window may already be gone; the filter is deleted either way.
    if (hooked && oldProc)
        hooked->removeEventFilter(oldProc);
    delete oldProc;
    oldProc = nullptr;
    hooked = nullptr;
}

frmMain* hookedWindow()
{
    return hooked;
}

void onMouseWheel(int /*keyState*/, int delta, int /*x*/, int /*y*/)
{
    if (!hooked || delta == 0)
        return;
    game& g = hooked->theGame;
    // A negative delta, a turn towards the user, selects the next special (+1); a positive one the
    // previous (-1).
    g.setNextSpecial(delta < 0 ? g.nextSpecial() + 1 : g.nextSpecial() - 1);
}

void randomize(quint32 seed)
{
    generator.seed(seed);
}

int roll(int a, int b)
{
    if (roller)
        return roller(a, b);
    // Swapped because uniform_int_distribution needs a <= b: roll(6, 1) gives the same range as
    // roll(1, 6).
    if (b < a)
        std::swap(a, b);
    return std::uniform_int_distribution<int>(a, b)(generator);
}

void setRoller(std::function<int(int, int)> r)
{
    roller = std::move(r);
}

int msgBox(const QString& text, int buttons, const QString& title)
{
    if (responder)
        return responder(text, buttons, title);
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, QApplication::activeWindow());
    if (buttons == vbYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? vbYes : vbNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    // Any button code other than vbYesNo shows OK alone and answers 1.
    return 1;
}

void setMsgBoxResponder(std::function<int(const QString&, int, const QString&)> r)
{
    responder = std::move(r);
}

void doEvents()
{
    QCoreApplication::processEvents();
}

} // namespace quorrick::mainModule
