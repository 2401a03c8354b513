#include "platform/events.h"
#include "platform/Application.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <limits>

namespace {
// When the message loop last ran from one of the calls below.
QElapsedTimer& lastTurn()
{
    static QElapsedTimer t;
    return t;
}
bool g_everyLook = false;
quint64 g_turns = 0;
}

quint64 loopTurns() { return g_turns; }

void doEvents()
{
    // The turn counts from its start: while its events run, the window does not look at new
    // ones either, so a long one brings the next turn of a long step the sooner.
    lastTurn().start();
    // Once the program has ended no event runs: the code that called returns.
    if (QCoreApplication::instance() && !Application::programEnded()) {
        ++g_turns;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

qint64 msSinceEvents()
{
    if (g_everyLook)
        return std::numeric_limits<qint64>::max();
    return lastTurn().isValid() ? lastTurn().elapsed() : std::numeric_limits<qint64>::max();
}

void turnWhenDue(int item)
{
    if ((item & 63) == 0 && msSinceEvents() >= 20)
        doEvents();
}

void turnAtEveryLook(bool on) { g_everyLook = on; }

void waitEvents(int maxMsecs)
{
    if (!QCoreApplication::instance() || Application::programEnded())
        return;
    // The timer is the wake-up when nothing else arrives.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(maxMsecs < 0 ? 0 : maxMsecs);
    ++g_turns;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    lastTurn().start();
}

void waitWhile(const std::function<bool()>& busy)
{
    // The program's end ends every wait.
    while (!Application::programEnded() && busy())
        waitEvents(100);
}

commandHold::commandHold() : m_owner(std::make_unique<QObject>())
{
    Application::refuseUserInput(m_owner.get());
}

commandHold::~commandHold() = default;
