/*
 * Implements the measures declared beside it. LoopMeter's timer reads the thread's CPU clock at
 * each firing and keeps the largest gap between readings. finish() runs pending events once, stops
 * the timer and closes the last gap, and each reader calls it first, so the values are fixed from
 * the first read on. SlowTurns sleeps inside its own zero-interval timer, and LoopPasses counts
 * the dispatcher's awake signal.
 */
#include "loopMeter.h"
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

LoopMeter::LoopMeter(int intervalMs)
{
    // Both start at the same reading, so the first stretch runs from construction to the first
    // turn.
    m_start = m_last = threadCpuSeconds();
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        turn();
        ++m_turns;
    });
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.start(intervalMs);
}

void LoopMeter::turn()
{
    const double now = threadCpuSeconds();
    m_longest = std::max(m_longest, now - m_last);
    m_last = now;
}

void LoopMeter::finish()
{
    if (m_finished)
        return;
    QCoreApplication::processEvents();
    m_timer.stop();
    turn();
    // Later calls return at the guard above, so turns, stretch and CPU time stay as they were at
    // this moment.
    m_end = m_last;
    m_finished = true;
}

int LoopMeter::turns()
{
    finish();
    return m_turns;
}

double LoopMeter::longestStretch()
{
    finish();
    return m_longest;
}

double LoopMeter::cpuSeconds()
{
    finish();
    return m_end - m_start;
}

SlowTurns::SlowTurns(int slow, std::function<void(int turn)> at)
{
    QObject::connect(&m_timer, &QTimer::timeout, [this, slow, at = std::move(at)] {
        ++m_turns;
        if (m_turns <= slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (at)
            at(m_turns);
    });
    m_timer.start(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

LoopPasses::LoopPasses()
{
    // With no event dispatcher on this thread there is no connection, and passes() stays 0.
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
        m_awake = QObject::connect(d, &QAbstractEventDispatcher::awake, [this] { ++m_passes; });
}

LoopPasses::~LoopPasses() { QObject::disconnect(m_awake); }
