// Reading the tags and durations of 20,000 small MP3 files without covers, beside the floor of
// opening each file and reading its first and last 4 KB; the tag of a damaged 300 MB file; and the length of
// a 3 GB file of zeros named .mp3.
#include "benchHome.h"
#include "platform/binfile.h"
#include "platform/drives.h"
#include "song/song.h"
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFiles = 20000;
QTemporaryDir* g_dir = nullptr;
QStringList g_paths; // Windows paths
QList<QByteArray> g_hostPaths;

QByteArray be32(quint32 v)
{
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

QByteArray textFrame(const QByteArray& id, const QByteArray& text)
{
    return id + be32(text.size() + 1) + QByteArray(3, 0) + text;
}

QByteArray mp3File(int i)
{
    const QByteArray n = QByteArray::number(i);
    const QByteArray frames = textFrame("TIT2", "Title number " + n) + textFrame("TPE1", "Some Artist") +
                              textFrame("TALB", "An Album Name") + textFrame("TRCK", n) + textFrame("TCON", "(17)") +
                              textFrame("TYER", "2004");
    const int tagSize = frames.size() + 256;
    QByteArray tag = "ID3" + QByteArray(1, 3) + QByteArray(2, 0) + char((tagSize >> 21) & 0x7F) +
                     char((tagSize >> 14) & 0x7F) + char((tagSize >> 7) & 0x7F) + char(tagSize & 0x7F) + frames +
                     QByteArray(256, 0);
    QByteArray frame(417, 0);
    frame[0] = char(0xFF), frame[1] = char(0xFB), frame[2] = char(0x90);
    QByteArray audio;
    for (int f = 0; f < 24; ++f)
        audio += frame;
    QByteArray v1 = "TAG" + QByteArray(125, 0);
    v1.replace(3, 5, "Title");
    v1[127] = 17;
    return tag + audio + v1;
}

void makeFiles()
{
    if (g_dir)
        return;
    g_dir = new QTemporaryDir();
    for (int i = 0; i < kFiles; ++i) {
        const QString sub = g_dir->filePath(QString("d%1").arg(i / 1000));
        if (i % 1000 == 0)
            QDir().mkpath(sub);
        const QString host = sub + QString("/song %1.mp3").arg(i);
        QFile f(host);
        f.open(QIODevice::WriteOnly);
        f.write(mp3File(i));
        g_paths << drives::toWindows(host);
        g_hostPaths << QFile::encodeName(host);
    }
}

// The floor's pass over every file: open it, read its first and last 4 KB, close it, by a plain
// loop of system calls.
void floorPass()
{
    qint64 total = 0;
    char head[4096], tail[4096];
    for (const QByteArray& path : g_hostPaths) {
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

// Open each file and read its first and last 4 KB: the least any tag reader must do.
void BM_Floor(benchmark::State& state)
{
    makeFiles();
    for (auto _ : state)
        floorPass();
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// Every tag field and the duration of each file, as a scan or a list's load reads them: the tags
// (analyizeID3), then the length the song shows (duration), beside the floor's pass.
void BM_TagsAndDuration(benchmark::State& state)
{
    makeFiles();
    BesideFloor costs;
    for (auto _ : state) {
        state.PauseTiming();
        const StepCost floor = measure(floorPass);
        state.ResumeTiming();
        costs.add(measure([] {
                      int fields = 0;
                      for (const QString& path : g_paths) {
                          const int slash = path.lastIndexOf('\\');
                          song s;
                          s.folder(path.left(slash));
                          s.shortFilename(path.mid(slash + 1));
                          s.analyizeID3();
                          fields += s.getID3TagVersion() + s.duration().size();
                      }
                      benchmark::DoNotOptimize(fields);
                  }),
                  floor);
    }
    costs.report(state);
    state.counters["us_per_file"] = costs.step.cpuMs * 1000.0 / std::max(costs.runs, 1) / kFiles;
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// A sparse 300 MB file whose version 2.3 tag is unsynchronised as a whole and declares the
// largest size a tag can have: a 5-character title, then (with a private frame) 250 MB of
// frame before an artist, or nothing. The counter is the growth of the peak memory, in MB.
void BM_HugeUnsynchronisedTag(benchmark::State& state)
{
    const bool privateFrame = state.range(0) != 0;
    QTemporaryDir dir;
    const QString host = dir.filePath("huge.mp3");
    {
        QByteArray head = "ID3" + QByteArray(1, 3) + QByteArray(1, 0) + char(0x80) + QByteArray("\x7F\x7F\x7F\x7F", 4) +
                          textFrame("TIT2", "Title");
        if (privateFrame)
            head += "PRIV" + be32(250'000'000) + QByteArray(2, 0);
        QFile f(host);
        f.open(QIODevice::WriteOnly);
        f.write(head);
        if (privateFrame) {
            f.seek(head.size() + 250'000'000);
            f.write(textFrame("TPE1", "Artist"));
        }
        f.resize(300LL << 20);
    }
    const QString path = drives::toWindows(host);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        song s;
        s.folder(path.left(path.lastIndexOf('\\')));
        s.shortFilename("huge.mp3");
        s.analyizeID3();
        benchmark::DoNotOptimize(s.title());
    }
    getrusage(RUSAGE_SELF, &after);
    state.counters["peakGrowthMB"] = double(after.ru_maxrss - before.ru_maxrss) / 1024;
}

// The length of a sparse 3 GB file of zeros named .mp3 (a download that never came), as its
// row in a grid asks for it.
void BM_HugeFileWithoutFrames(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString host = dir.filePath("zeros.mp3");
    {
        QFile f(host);
        f.open(QIODevice::WriteOnly);
        f.resize(3LL << 30);
    }
    const QString path = drives::toWindows(host);
    for (auto _ : state) {
        song s;
        s.folder(path.left(path.lastIndexOf('\\')));
        s.shortFilename("zeros.mp3");
        s.setDuration(false);
        benchmark::DoNotOptimize(s.duration());
    }
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HugeUnsynchronisedTag)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TagsAndDuration)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HugeFileWithoutFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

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
