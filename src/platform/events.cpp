#include "platform/events.h"
#include <QCoreApplication>
#include <QTimer>

void doEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void waitEvents(int maxMsecs)
{
    if (!QCoreApplication::instance())
        return;
    // The timer is the wake-up when nothing else arrives.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(maxMsecs < 0 ? 0 : maxMsecs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void waitWhile(const std::function<bool()>& busy)
{
    while (busy())
        waitEvents(100);
}
