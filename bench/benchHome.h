#pragma once
// The start every timed run shares: the program's home, settings file and drive C in a folder of
// the run's own, an offscreen display, and the program's links installed as at start-up. And the
// clocks a bench reads to set a step beside its floor (the same bytes read or written by a plain
// loop): the thread's CPU time and the wall clock.
#include "app/installLinks.h"
#include "core/frmSettings.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <execinfo.h>
#include <dlfcn.h>
#include <pthread.h>
#include <csignal>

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

// The main window on screen with list `mode` shown in it (0 the library, 1 the MP3 Player, 2 the
// mix disc, 3 the playlist), as the user has it when a step over that list runs: its redraws and
// paints are the step's own. VELLOQUIN_BENCH_HIDDEN=1 leaves the window hidden and the library
// the list shown, as the benches measured before.
inline void showListOf(int mode)
{
    if (qEnvironmentVariableIntValue("VELLOQUIN_BENCH_HIDDEN") == 1)
        return;
    frmMain* f = frmMain::get();
    if (!f->isVisible()) {
        listman::resetGrid(false);
        f->show();
    }
    if (listman::getMode() != mode)
        listman::switchMode(mode);
    QCoreApplication::processEvents();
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

// A step's runs and its floor's, round by round (each round runs the floor and the step one
// after the other, so the machine's other work falls on both alike), set beside each other as
// counters: the median CPU milliseconds of the step and of the floor, and the ratio of the
// step to the floor of the same round, its least, median and most over the rounds: "x_min",
// "x_med", "x_max" in CPU time and "xw_min", "xw_med", "xw_max" in wall time.
struct BesideFloor {
    StepCost step, floor;         // sums
    StepCost bestStep, bestFloor; // least of each
    std::vector<StepCost> steps, floors;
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
        steps.push_back(s);
        floors.push_back(f);
        ++runs;
    }
    // The median of values (the mean of the middle two of an even count).
    static double median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        const size_t m = v.size() / 2;
        return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
    }
    // Sets the least, median and most of values as counters `prefix`_min, _med and _max.
    static void spread(benchmark::State& state, const std::string& prefix, std::vector<double> v)
    {
        if (v.empty())
            return;
        std::sort(v.begin(), v.end());
        state.counters[prefix + "_min"] = v.front();
        state.counters[prefix + "_med"] = median(v);
        state.counters[prefix + "_max"] = v.back();
    }
    void report(benchmark::State& state) const
    {
        if (runs == 0)
            return;
        std::vector<double> stepCpu, floorCpu, ratio, ratioWall;
        for (size_t i = 0; i < steps.size(); ++i) {
            stepCpu.push_back(steps[i].cpuMs);
            floorCpu.push_back(floors[i].cpuMs);
            ratio.push_back(floors[i].cpuMs > 0 ? steps[i].cpuMs / floors[i].cpuMs : 0);
            ratioWall.push_back(floors[i].wallMs > 0 ? steps[i].wallMs / floors[i].wallMs : 0);
        }
        state.counters["cpu_ms"] = median(stepCpu);
        state.counters["floor_cpu_ms"] = median(floorCpu);
        spread(state, "x", ratio);
        spread(state, "xw", ratioWall);
    }
};

// How long the window goes without answering while a step runs: each turn of the message loop
// (every doEvents, every wait) wakes the event dispatcher or lays it asleep until an event comes,
// and every event it hands out marks a moment it answered; the longest time between two such
// moments, or between the start and the first or the last and the end, is the longest stretch
// without events. A wait asleep answers at once whenever an event comes: from the moment it
// lays the dispatcher asleep to the event that wakes it, only the CPU time counts (the time
// asleep is none of the step's). The watch only listens: it adds no event of its own, so a wait
// that sleeps still sleeps (a timer firing at every turn would keep it spinning, its CPU time
// counted as the step's). It is measured on the wall clock and in the thread's CPU time: on a
// loaded machine the wall clock also counts the time the system gave to other processes, which
// the step does not control. Start it just before the step and stop it just after.
class TurnWatch : public QObject {
public:
    void start()
    {
        m_since.start();
        m_sinceCpu = threadCpuMs();
        QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
        m_awake = QObject::connect(d, &QAbstractEventDispatcher::awake, [this] {
            tick();
            ++m_turns;
        });
        m_asleep = QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [this] {
            tick();
            ++m_turns;
            m_asleepSince = true;
        });
        QCoreApplication::instance()->installEventFilter(this);
    }
    void stop()
    {
        QCoreApplication::instance()->removeEventFilter(this);
        QObject::disconnect(m_awake);
        QObject::disconnect(m_asleep);
        tick();
    }
    bool eventFilter(QObject*, QEvent*) override
    {
        tick();
        return false;
    }
    double mostMs() const { return m_most; }
    double mostCpuMs() const { return m_mostCpu; }
    // How many times the message loop ran.
    int turns() const { return m_turns; }
    // Both as counters of the state.
    void report(benchmark::State& state) const
    {
        state.counters["most_between_turns_ms"] = m_most;
        state.counters["most_cpu_between_turns_ms"] = m_mostCpu;
    }

private:
    void tick()
    {
        const double cpu = threadCpuMs();
        const double wall = m_asleepSince ? cpu - m_sinceCpu : double(m_since.nsecsElapsed()) / 1e6;
        m_asleepSince = false;
        m_most = std::max(m_most, wall);
        m_mostCpu = std::max(m_mostCpu, cpu - m_sinceCpu);
        m_since.start();
        m_sinceCpu = cpu;
    }
    QMetaObject::Connection m_awake, m_asleep;
    QElapsedTimer m_since;
    bool m_asleepSince = false; // the dispatcher was laid asleep at the last moment
    double m_sinceCpu = 0;
    double m_most = 0;
    double m_mostCpu = 0;
    int m_turns = 0;
};

// How long the window goes without answering, seen from outside the step: a thread of its own
// posts a stamped event to an object of the window's thread every kEveryMs, whatever the step
// does, and the object notes, as each is handed out, how long it waited. The longest wait is the
// longest stretch in which the window could not have answered a timer, a click or a repaint asked
// for from outside; the step's own repaints and turns count for nothing unless they hand out
// what waits. It is wall time: on a loaded machine it also holds what the system gave to other
// processes (the bench prints the load it ran at). Start it just before the step and stop it
// just after; the events still waiting at the stop are handed out then.
class OutsideWatch : public QObject {
public:
    static constexpr int kEveryMs = 2;
    ~OutsideWatch() override { stopThread(); }
    void start()
    {
        m_most = 0;
        m_answered = 0;
        m_clock.start();
        m_lastAnswer = 0;
        m_running = true;
        const int sampleAfterMs = qEnvironmentVariableIntValue("VELLOQUIN_BENCH_STALLS");
        if (sampleAfterMs > 0)
            stallSamples().start();
        const pthread_t window = pthread_self();
        m_thread = std::thread([this, sampleAfterMs, window] {
            qint64 lastSample = 0;
            while (m_running.load()) {
                const qint64 now = m_clock.nsecsElapsed();
                QCoreApplication::postEvent(this, new Ping(now));
                // A stretch longer than VELLOQUIN_BENCH_STALLS ms: the window's thread's stack
                // is taken every 5 ms while it lasts, for the bench to print at its end.
                if (sampleAfterMs > 0 && now - m_lastAnswer.load() > qint64(sampleAfterMs) * 1000000 &&
                    now - lastSample > 5000000) {
                    lastSample = now;
                    stallSamples().take(window, (now - m_lastAnswer.load()) / 1000000);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(kEveryMs));
            }
        });
    }
    void stop()
    {
        stopThread();
        QCoreApplication::sendPostedEvents(this, kPingType);
        if (qEnvironmentVariableIntValue("VELLOQUIN_BENCH_STALLS") > 0)
            stallSamples().print();
    }
    double mostMs() const { return m_most; }
    int answered() const { return m_answered; }
    void report(benchmark::State& state, const std::string& name = "most_unanswered_ms") const
    {
        state.counters[name] = m_most;
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != kPingType)
            return QObject::event(e);
        m_lastAnswer = m_clock.nsecsElapsed();
        const qint64 waited = m_clock.nsecsElapsed() - static_cast<Ping*>(e)->posted;
        m_most = std::max(m_most, double(waited) / 1e6);
        ++m_answered;
        return true;
    }

private:
    static constexpr QEvent::Type kPingType = static_cast<QEvent::Type>(QEvent::User + 417);
    struct Ping : QEvent {
        explicit Ping(qint64 at) : QEvent(kPingType), posted(at) {}
        qint64 posted;
    };
    void stopThread()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The stacks of the window's thread taken during its long stretches (a signal handler fills
    // them; printed as addresses, for addr2line).
    struct StallSamples {
        static constexpr int kMax = 4096, kDepth = 48;
        void* frames[kMax][kDepth];
        int depth[kMax];
        qint64 stretchMs[kMax];
        std::atomic<int> taken{0};
        std::atomic<bool> done{false};
        void start()
        {
            taken = 0;
            struct sigaction sa{};
            sa.sa_handler = [](int) {
                StallSamples& s = stallSamples();
                const int i = s.taken.load();
                if (i < kMax)
                    s.depth[i] = backtrace(s.frames[i], kDepth);
                s.done = true;
            };
            sigaction(SIGPROF, &sa, nullptr);
            void* warm[4];
            backtrace(warm, 4); // its library loaded now, not in the handler
        }
        void take(pthread_t window, qint64 ms)
        {
            const int i = taken.load();
            if (i >= kMax)
                return;
            stretchMs[i] = ms;
            done = false;
            pthread_kill(window, SIGPROF);
            for (int k = 0; k < 1000 && !done.load(); ++k)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (done.load())
                taken = i + 1;
        }
        void print()
        {
            for (int i = 0; i < taken.load(); ++i) {
                std::fprintf(stderr, "STALL %lld ms:", (long long)stretchMs[i]);
                for (int k = 0; k < depth[i]; ++k) {
                    Dl_info info{};
                    if (dladdr(frames[i][k], &info) && info.dli_fname)
                        std::fprintf(stderr, " %s+0x%lx", info.dli_fname,
                                     (unsigned long)((char*)frames[i][k] - (char*)info.dli_fbase - 1));
                    else
                        std::fprintf(stderr, " %p", frames[i][k]);
                }
                std::fprintf(stderr, "\n");
            }
            taken = 0;
        }
    };
    static StallSamples& stallSamples()
    {
        static StallSamples s;
        return s;
    }
    std::atomic<qint64> m_lastAnswer{0};
    QElapsedTimer m_clock;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    double m_most = 0;
    int m_answered = 0;
};

// The machine's load (the one-minute average of runnable processes) and its cores, printed
// beside the figures of a bench that ran at it.
inline void printLoad(const char* when)
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0)
        std::printf("load %s: %.2f over the last minute on %ld cores\n", when, load[0], sysconf(_SC_NPROCESSORS_ONLN));
    std::fflush(stdout);
}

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
    double unansweredMs = 0; // the longest the window went unanswered, seen from outside
    double mostCpuMs = 0;     // the most CPU time the open spent between two turns of the loop
};

inline bool run(const char* what, const QString& path, Cost& cost)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {what, path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return false;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 6)
        return false;
    cost = {{f[0].toDouble(), f[1].toDouble()}, f[2].toDouble(), f[3].toDouble(), f[4].toDouble(), f[5].toDouble()};
    return true;
}

// The child: the program started as at start-up (its main window made), then `open` or `read`
// the file once and say what that cost on standard output ("cpu_ms wall_ms peak_MB faults
// unanswered_ms cpu_between_turns_ms", the longest stretch an OutsideWatch saw and the most CPU
// time between two turns of the loop a TurnWatch saw).
// `opened` says whether the open took. What a process does at its end is no part of the open.
// `shownList` is the list on screen as the step runs (see showListOf; -1 the window hidden).
inline int child(int& argc, char** argv, const std::function<void(const QString&)>& open,
                 const std::function<void(const QString&)>& read, const std::function<bool()>& opened,
                 int shownList = -1)
{
    QTemporaryDir dir;
    const auto app = startBenchProgram(argc, argv, dir);
    dialogs::setResponder([](const dialogs::Question& q) -> QVariant {
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(q.text));
        return dialogs::vbCancel;
    });
    frmMain::get();
    // The settings window, which the start-up makes as it loads the settings, and the events of
    // the start handled, as the window has handled them by the time the user opens anything.
    frmSettings::get();
    if (shownList >= 0)
        showListOf(shownList);
    QCoreApplication::processEvents();
    const bool isOpen = qstrcmp(argv[1], "--first-open") == 0;
    const QString path = QString::fromLocal8Bit(argv[2]);
    rusage before{}, after{};
    OutsideWatch watch;
    TurnWatch turns;
    getrusage(RUSAGE_SELF, &before);
    turns.start();
    watch.start();
    const StepCost cost = measure([&] { isOpen ? open(path) : read(path); });
    watch.stop();
    turns.stop();
    getrusage(RUSAGE_SELF, &after);
    if (isOpen && !opened())
        return 1;
    std::printf("%.3f %.3f %.1f %ld %.1f %.1f\n", cost.cpuMs, cost.wallMs, residentMB("VmHWM:"),
                after.ru_minflt - before.ru_minflt, watch.mostMs(), turns.mostCpuMs());
    std::fflush(stdout);
    std::_Exit(0);
}

// The first open of a process, beside the first read of the lines in a process of its own,
// round by round. The time shown is the open's own wall time; the ratios are those of
// BesideFloor (a first open fills memory new to the process, and what the system takes to give
// it varies from run to run: the median says more than either end). The counters hold both
// children's peak memory and page faults: the floor's are what reading the file holds; the
// open's are its songs, whose room in the heap comes in large pages where the system offers
// them (one fault every 2 MB).
inline void besideFloor(benchmark::State& state, const QString& path)
{
    BesideFloor costs;
    double peak = 0, floorPeak = 0, faults = 0, floorFaults = 0;
    std::vector<double> unanswered, mostCpu;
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
        unanswered.push_back(open.unansweredMs);
        mostCpu.push_back(open.mostCpuMs);
    }
    costs.report(state);
    // The longest stretch of each open, seen from outside: its least, median and most.
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    BesideFloor::spread(state, "cpu_between_turns_ms", mostCpu);
    state.counters["peak_MB"] = peak;
    state.counters["floor_peak_MB"] = floorPeak;
    state.counters["faults"] = faults / double(state.iterations());
    state.counters["floor_faults"] = floorFaults / double(state.iterations());
}

}
