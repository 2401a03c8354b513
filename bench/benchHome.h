#pragma once
// The start every timed run shares: the program's home, settings file and drive C in a folder of
// the run's own, an offscreen display, and the program's links installed as at start-up. And the
// clocks a bench reads to set a step beside its floor (the same bytes read or written by a plain
// loop): the thread's CPU time and the wall clock.
#include "app/installLinks.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <functional>
#include <memory>

inline std::unique_ptr<QApplication> startBenchProgram(int& argc, char** argv, const QTemporaryDir& dir)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELLOQUIN_HOME", dir.filePath("prog").toUtf8());
    qputenv("VELLOQUIN_SETTINGS", dir.filePath("settings.ini").toUtf8());
    qputenv("VELLOQUIN_DRIVES", "C=/");
    auto app = std::make_unique<QApplication>(argc, argv);
    installLinks();
    registry::reset();
    drives::reload();
    QDir().mkpath(dir.filePath("prog"));
    return app;
}

// The CPU time of the calling thread, in milliseconds.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// What one run of a step cost.
struct StepCost {
    double cpuMs = 0;
    double wallMs = 0;
};

inline StepCost measure(const std::function<void()>& step)
{
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    step();
    return {threadCpuMs() - cpu, double(wall.nsecsElapsed()) / 1e6};
}

// A step's runs and its floor's, set beside each other as counters: the step's CPU milliseconds
// a run and the floor's, and "x_floor" (CPU) and "x_floor_wall", the ratios of the step's best
// run to the floor's best (the machine's other work only ever adds to a run).
struct BesideFloor {
    StepCost step, floor;         // sums
    StepCost bestStep, bestFloor; // least of each
    int runs = 0;

    void add(const StepCost& s, const StepCost& f)
    {
        step.cpuMs += s.cpuMs, step.wallMs += s.wallMs;
        floor.cpuMs += f.cpuMs, floor.wallMs += f.wallMs;
        if (runs == 0) {
            bestStep = s, bestFloor = f;
        } else {
            bestStep = {std::min(bestStep.cpuMs, s.cpuMs), std::min(bestStep.wallMs, s.wallMs)};
            bestFloor = {std::min(bestFloor.cpuMs, f.cpuMs), std::min(bestFloor.wallMs, f.wallMs)};
        }
        ++runs;
    }
    void report(benchmark::State& state) const
    {
        if (runs == 0)
            return;
        state.counters["cpu_ms"] = step.cpuMs / runs;
        state.counters["floor_cpu_ms"] = floor.cpuMs / runs;
        state.counters["x_floor"] = bestFloor.cpuMs > 0 ? bestStep.cpuMs / bestFloor.cpuMs : 0;
        state.counters["x_floor_wall"] = bestFloor.wallMs > 0 ? bestStep.wallMs / bestFloor.wallMs : 0;
    }
};
