#pragma once
#include <QTimer>
#include <functional>

// What a test can measure on a busy machine. Wall time is not among it: a loaded machine
// stretches it at will. The CPU time a thread used is what its own code did, whatever else
// runs beside it.

// Seconds of CPU the calling thread has used (user and system). Time spent asleep, waiting
// for a core or in other threads does not count.
double threadCpuSeconds();

// Watches the event loop of the thread that makes it, from its making to finish(): a timer of
// `intervalMs` (0: every turn, which keeps the thread busy) notes, at each turn of the loop
// that finds it due, the thread's CPU time since the turn before. The longest of these
// stretches is the most the thread worked at one go without letting the window answer; a wait
// that sleeps costs no CPU and adds nothing to it, but turns the loop. A stretch is known to
// within the interval: a thread that keeps working while the loop turns shows stretches of
// about the interval, so keep it well below the limit a test asserts. Each firing of the
// timer costs the thread some CPU of its own: a short interval raises cpuSeconds().
class LoopMeter {
public:
    explicit LoopMeter(int intervalMs = 10);
    // Lets the loop turn once more, so that work still queued when the measured call returned
    // is measured too; then closes the last stretch and stops. The readers below call it
    // when it was not called.
    void finish();

    // Turns of the loop that found the timer due.
    int turns();
    // Seconds of thread CPU in the longest stretch between two turns (the first from the
    // meter's start, the last up to finish).
    double longestStretch();
    // Seconds of thread CPU from the meter's start to finish.
    double cpuSeconds();

private:
    void turn();

    QTimer m_timer;
    double m_last = 0;
    double m_start = 0;
    double m_end = 0;
    double m_longest = 0;
    int m_turns = 0;
    bool m_finished = false;
};

// Counts the turns of the event loop from its making to its end, and makes each of the first
// `slow` of them last 25 ms: a step that lets the window answer once 20 ms have passed since the
// loop last ran then turns it again at its next look at the clock, however fast the machine.
// The making itself lasts 25 ms, so such a step begun right after turns the loop at its first
// look. `at`, when given, runs at each turn with the turn's number (1 for the first).
class SlowTurns {
public:
    explicit SlowTurns(int slow, std::function<void(int turn)> at = {});
    int turns() const { return m_turns; }

private:
    QTimer m_timer;
    int m_turns = 0;
};

// Counts the passes the event loop of the thread that makes it runs, from its making to its end:
// each time the loop looks for events, whether or not it then sleeps till one comes. A wait that
// sleeps makes a few passes for each timer it wakes for; one that spins makes thousands a second.
class LoopPasses {
public:
    LoopPasses();
    ~LoopPasses();
    LoopPasses(const LoopPasses&) = delete;
    LoopPasses& operator=(const LoopPasses&) = delete;
    int passes() const { return m_passes; }

private:
    QMetaObject::Connection m_awake;
    int m_passes = 0;
};
