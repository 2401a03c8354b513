#pragma once
#include "platform/events.h"
#include <QTimer>
#include <ctime>

// The CPU time the test's thread has spent, in ms.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Watches the message loop of the test's thread: at every turn (a short timer that is always
// due) it notes the work the thread did since the turn before, as CPU time. The longest of these
// stretches is the longest the window could not answer for the program's own work; a loaded
// machine makes the wall time longer, not the work.
class LoopWatch {
public:
    LoopWatch()
    {
        m_last = threadCpuMs();
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const double now = threadCpuMs();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            ++m_turns;
        });
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.start(2);
    }
    // The longest stretch of work in ms, read after one more turn of the loop, so the work since
    // the last turn counts too. Watching stops.
    double longestMs()
    {
        const int turns = m_turns;
        while (m_turns == turns)
            waitEvents(5);
        m_tick.stop();
        return m_longest;
    }
    int turns() const { return m_turns; }

private:
    QTimer m_tick;
    double m_last = 0;
    double m_longest = 0;
    int m_turns = 0;
};
