// The length of real MP3 files made by lame (three minutes each, with a small ID3v2 tag and an
// ID3v1 tag): at a constant rate without an Info frame, at a variable rate without a Xing frame,
// at a constant rate with an Info frame, and at a variable rate with a Xing frame (whose count is
// held against frames in the middle and near the end); each beside the floor of opening the file
// and reading its first and last 4 KB. The lengths alone (as a grid's column asks for them), then
// the tags and the length (as a scan reads a new song).
#include "benchHome.h"
#include "platform/binfile.h"
#include "platform/drives.h"
#include "platform/durations.h"
#include "song/song.h"
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFiles = 40;       // copies of each kind, each a file of its own
constexpr double kSeconds = 180; // of sound in each

struct Kind {
    const char* name;
    QStringList options; // lame's
};
const Kind kKinds[] = {
    {"constant rate, no Info frame", {"-b", "128", "-t"}},
    {"variable rate, no Xing frame", {"-V", "2", "-t"}},
    {"constant rate, Info frame", {"-b", "128"}},
    {"variable rate, Xing frame", {"-V", "2"}},
};
constexpr int kKindCount = int(std::size(kKinds));

QTemporaryDir* g_dir = nullptr;
QStringList g_paths[kKindCount]; // Windows paths, by kind
QList<QByteArray> g_hostPaths[kKindCount];

QByteArray le(quint32 v, int bytes)
{
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b += char(v >> (8 * i));
    return b;
}

QByteArray be32(quint32 v)
{
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

// Music enough like music for a variable rate to vary: a tone whose pitch and loudness wander,
// with noise that comes and goes.
QByteArray wav()
{
    const int n = int(kSeconds * 44100);
    QByteArray pcm(n * 4, Qt::Uninitialized);
    quint32 seed = 7;
    for (int i = 0; i < n; ++i) {
        const double t = i / 44100.0;
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double(seed >> 16) / 65536.0 - 0.5) * (std::sin(t * 0.7) > 0.3 ? 12000 : 500);
        const double v = 6000 * std::sin(2 * M_PI * (220 + 110 * std::sin(t * 0.1)) * t) * (1 + std::sin(t * 0.37)) + noise;
        const qint16 s = qint16(std::clamp(v, -32000.0, 32000.0));
        pcm[4 * i] = pcm[4 * i + 2] = char(s & 0xFF);
        pcm[4 * i + 1] = pcm[4 * i + 3] = char((s >> 8) & 0xFF);
    }
    return "RIFF" + le(36 + pcm.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(44100, 4) +
           le(176400, 4) + le(4, 2) + le(16, 2) + "data" + le(pcm.size(), 4) + pcm;
}

QByteArray id3v2()
{
    QByteArray frames;
    for (const auto& [id, text] : {std::pair{"TIT2", "A Title"}, std::pair{"TPE1", "Some Artist"}, std::pair{"TALB", "An Album"}})
        frames += QByteArray(id) + be32(quint32(strlen(text)) + 1) + QByteArray(3, 0) + text;
    const int size = frames.size() + 512;
    QByteArray tag = "ID3" + QByteArray("\x03\x00\x00", 3);
    for (int shift : {21, 14, 7, 0})
        tag += char((size >> shift) & 0x7F);
    return tag + frames + QByteArray(512, 0);
}

bool makeFiles()
{
    if (g_dir)
        return true;
    g_dir = new QTemporaryDir();
    const QString wavPath = g_dir->filePath("music.wav");
    QFile w(wavPath);
    if (!w.open(QIODevice::WriteOnly) || w.write(wav()) < 0)
        return false;
    w.close();
    QByteArray v1 = "TAG" + QByteArray(125, 0);
    v1.replace(3, 7, "A Title");
    for (int k = 0; k < kKindCount; ++k) {
        const QString out = g_dir->filePath(QString("kind%1.mp3").arg(k));
        if (QProcess::execute("lame", QStringList{"--silent"} + kKinds[k].options + QStringList{wavPath, out}) != 0)
            return false;
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = id3v2() + f.readAll() + v1;
        const QString sub = g_dir->filePath(QString("k%1").arg(k));
        QDir().mkpath(sub);
        for (int i = 0; i < kFiles; ++i) {
            const QString host = sub + QString("/song %1.mp3").arg(i);
            QFile c(host);
            if (!c.open(QIODevice::WriteOnly) || c.write(bytes) != bytes.size())
                return false;
            g_paths[k] << drives::toWindows(host);
            g_hostPaths[k] << QFile::encodeName(host);
        }
    }
    QFile::remove(wavPath);
    return true;
}

// Open each file of a kind, read its first and last 4 KB and close it, by a plain loop of
// system calls.
void floorPass(int kind)
{
    qint64 total = 0;
    char head[4096], tail[4096];
    for (const QByteArray& path : g_hostPaths[kind]) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0)
            continue;
        total += ::pread(fd, head, sizeof(head), 0);
        total += ::pread(fd, tail, sizeof(tail), std::max<off_t>(0, st.st_size - off_t(sizeof(tail))));
        ::close(fd);
    }
    benchmark::DoNotOptimize(total);
}

// Runs the step over every file of the kind, round by round beside the floor; the counters
// give the CPU microseconds a file of each.
void besideFloor(benchmark::State& state, const std::function<void(int)>& step)
{
    const int kind = int(state.range(0));
    if (!makeFiles()) {
        state.SkipWithError("lame did not make the files");
        return;
    }
    state.SetLabel(kKinds[kind].name);
    BesideFloor costs;
    for (auto _ : state) {
        state.PauseTiming();
        const StepCost floor = measure([kind] { floorPass(kind); });
        state.ResumeTiming();
        costs.add(measure([&] { step(kind); }), floor);
    }
    costs.report(state);
    state.counters["us_per_file"] = BesideFloor::median([&] {
        std::vector<double> v;
        for (const StepCost& s : costs.steps)
            v.push_back(s.cpuMs * 1000.0 / kFiles);
        return v;
    }());
    state.counters["floor_us_per_file"] = BesideFloor::median([&] {
        std::vector<double> v;
        for (const StepCost& s : costs.floors)
            v.push_back(s.cpuMs * 1000.0 / kFiles);
        return v;
    }());
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// The length alone, as a grid's column asks for it.
void BM_Length(benchmark::State& state)
{
    besideFloor(state, [](int kind) {
        qint64 ms = 0;
        for (const QString& path : g_paths[kind])
            ms += durations::ofFile(path);
        if (ms != qint64(kFiles) * durations::ofFile(g_paths[kind].first()) || ms <= 0)
            std::abort();
        benchmark::DoNotOptimize(ms);
    });
}

// The tags and the length the song shows, as a scan reads a new song.
void BM_TagsAndLength(benchmark::State& state)
{
    besideFloor(state, [](int kind) {
        int fields = 0;
        for (const QString& path : g_paths[kind]) {
            const int slash = path.lastIndexOf('\\');
            song s;
            s.folder(path.left(slash));
            s.shortFilename(path.mid(slash + 1));
            s.analyizeID3();
            fields += s.getID3TagVersion() + s.duration().size();
        }
        benchmark::DoNotOptimize(fields);
    });
}

BENCHMARK(BM_Length)->DenseRange(0, kKindCount - 1)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_TagsAndLength)->DenseRange(0, kKindCount - 1)->Unit(benchmark::kMillisecond)->Iterations(15);

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installLinks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_dir;
    return 0;
}
