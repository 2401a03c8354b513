#pragma once
// The start every timed run shares: the program's home, settings file and drive C in a folder of
// the run's own, an offscreen display, and the program's links installed as at start-up. And the
// clocks a bench reads to set a step beside its floor (the same bytes read or written by a plain
// loop): the thread's CPU time and the wall clock.
#include "app/installLinks.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/resource.h>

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
// a run and the floor's, the CPU milliseconds of the best run of each, and "x_floor" (CPU) and
// "x_floor_wall", the ratios of the step's best run to the floor's best (the machine's other
// work only ever adds to a run).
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
        state.counters["best_cpu_ms"] = bestStep.cpuMs;
        state.counters["floor_best_cpu_ms"] = bestFloor.cpuMs;
        state.counters["x_floor"] = bestFloor.cpuMs > 0 ? bestStep.cpuMs / bestFloor.cpuMs : 0;
        state.counters["x_floor_wall"] = bestFloor.wallMs > 0 ? bestStep.wallMs / bestFloor.wallMs : 0;
    }
};

// A field of this process's status in megabytes ("VmRSS:", "VmHWM:"); 0 when it cannot be read.
inline double residentMB(const char* field)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<int>(strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The first open of a file in a process: this program run again as a child that opens the file
// once ("--first-open") or only reads its lines ("--first-read"), the main window made as at
// start-up, and says what that cost.
namespace firstRun {

inline bool isChild(int argc, char** argv)
{
    return argc == 3 && (qstrcmp(argv[1], "--first-open") == 0 || qstrcmp(argv[1], "--first-read") == 0);
}

// What one child's run cost: its step, its peak memory and the page faults of the step.
struct Cost {
    StepCost step;
    double peakMB = 0;
    double faults = 0;
};

inline bool run(const char* what, const QString& path, Cost& cost)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {what, path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return false;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 4)
        return false;
    cost = {{f[0].toDouble(), f[1].toDouble()}, f[2].toDouble(), f[3].toDouble()};
    return true;
}

// The child: the program started as at start-up (its main window made), then `open` or `read`
// the file once and say what that cost on standard output ("cpu_ms wall_ms peak_MB faults").
// `opened` says whether the open took. What a process does at its end is no part of the open.
inline int child(int& argc, char** argv, const std::function<void(const QString&)>& open,
                 const std::function<void(const QString&)>& read, const std::function<bool()>& opened)
{
    QTemporaryDir dir;
    const auto app = startBenchProgram(argc, argv, dir);
    dialogs::setResponder([](const dialogs::Question& q) -> QVariant {
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(q.text));
        return dialogs::vbCancel;
    });
    frmMain::get();
    const bool isOpen = qstrcmp(argv[1], "--first-open") == 0;
    const QString path = QString::fromLocal8Bit(argv[2]);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const StepCost cost = measure([&] { isOpen ? open(path) : read(path); });
    getrusage(RUSAGE_SELF, &after);
    if (isOpen && !opened())
        return 1;
    std::printf("%.3f %.3f %.1f %ld\n", cost.cpuMs, cost.wallMs, residentMB("VmHWM:"), after.ru_minflt - before.ru_minflt);
    std::fflush(stdout);
    std::_Exit(0);
}

// The first open of a process, beside the first read of the lines in a process of its own. The
// time shown is the open's own wall time. Besides the ratios of the best runs (x_floor, CPU;
// x_floor_wall) it prints the ratio of the average CPU times (x_floor_avg): a first open fills
// memory new to the process, and what the system takes to give it varies from run to run. The
// counters hold both children's peak memory and page faults: the floor's are its copy of the
// file; the open's are its songs, whose room in the heap comes in large pages where the system
// offers them (one fault every 2 MB).
inline void besideFloor(benchmark::State& state, const QString& path)
{
    BesideFloor costs;
    double peak = 0, floorPeak = 0, faults = 0, floorFaults = 0;
    for (auto _ : state) {
        Cost open, floor;
        if (!run("--first-read", path, floor) || !run("--first-open", path, open)) {
            state.SkipWithError("a child did not run");
            return;
        }
        state.SetIterationTime(open.step.wallMs / 1000.0);
        costs.add(open.step, floor.step);
        peak = std::max(peak, open.peakMB), floorPeak = std::max(floorPeak, floor.peakMB);
        faults += open.faults, floorFaults += floor.faults;
    }
    costs.report(state);
    state.counters["x_floor_avg"] = costs.floor.cpuMs > 0 ? costs.step.cpuMs / costs.floor.cpuMs : 0;
    state.counters["peak_MB"] = peak;
    state.counters["floor_peak_MB"] = floorPeak;
    state.counters["faults"] = faults / double(state.iterations());
    state.counters["floor_faults"] = floorFaults / double(state.iterations());
}

}
