// Empty Trash speed: a library of 100,000 songs whose files are there (10 songs an album folder),
// 500 of them trashed with their files and then Empty Trash. Before a file goes, the trash makes
// sure no song of the four lists still uses it. Two libraries: songs named by track number and
// title ("03 Some Title.mp3", names nearly all different), and songs named by track number
// alone ("Track 03.mp3", 10,000 songs a name). Each run prints the emptying's CPU and wall
// milliseconds beside its floor, deleting the same 500 files by a plain loop.
#include "benchHome.h"
#include "core/frmSettings.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "song/song.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>

namespace {

constexpr int kSongs = 100000, kPerAlbum = 10, kTrashed = 500;
QTemporaryDir* g_dir = nullptr;

QString hostFolder(bool titled) { return g_dir->filePath(titled ? "titled" : "tracks"); }

QString fileName(bool titled, int i)
{
    const QString track = QString::number(i % kPerAlbum + 1).rightJustified(2, '0');
    return titled ? track + " Song " + QString::number(i * 7919 % 1000003) + ".mp3" : "Track " + track + ".mp3";
}

QString albumFolder(bool titled, int i) { return hostFolder(titled) + "/Album " + QString::number(i / kPerAlbum); }

// The library file and every song's file, made on first use; the library's Windows path.
QString library(bool titled)
{
    const QString path = hostFolder(titled) + ".vql";
    if (QFile::exists(path))
        return drives::toWindows(path);
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    for (int i = 0; i < kSongs; ++i) {
        if (i % kPerAlbum == 0)
            QDir().mkpath(albumFolder(titled, i));
        QFile(albumFolder(titled, i) + "/" + fileName(titled, i)).open(QIODevice::WriteOnly);
        b += "<song>\r\n IDnum:" + QByteArray::number(100000 + i) + "\r\n title:Song " + QByteArray::number(i) +
             "\r\n path:" + drives::toWindows(albumFolder(titled, i)).toUtf8() +
             "\r\n longFilename:" + fileName(titled, i).toUtf8() + "\r\n offline:false\r\n</song>\r\n";
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(b);
    return drives::toWindows(path);
}

// Song numbers of the 500 songs trashed: spread over the library.
std::vector<int> trashedSongs()
{
    std::mt19937 rng(5);
    std::vector<int> all(kSongs);
    for (int i = 0; i < kSongs; ++i)
        all[size_t(i)] = i;
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(kTrashed);
    std::sort(all.begin(), all.end());
    return all;
}

void BM_EmptyTrash(benchmark::State& state)
{
    const bool titled = state.range(0) == 1;
    const QString path = library(titled);
    const std::vector<int> trashed = trashedSongs();
    BesideFloor costs;
    for (auto _ : state) {
        // The library as it was, the trashed songs' files there again; the songs go to the trash
        // with their files (the question answered Yes).
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        trashMan::reset();
        for (int i : trashed)
            QFile(albumFolder(titled, i) + "/" + fileName(titled, i)).open(QIODevice::WriteOnly);
        libraryMan::openLibrary(path);
        if (libraryMan::getSongCount() != kSongs) {
            state.SkipWithError("the library did not load");
            return;
        }
        for (int i : trashed)
            libraryMan::songAt(i + 1)->setChecked("true");
        libraryMan::trashCheckedSongs();
        if (trashMan::getCount() != kTrashed || !trashMan::hasFilesToDelete()) {
            state.SkipWithError("the songs did not go to the trash");
            return;
        }
        const StepCost empty = measure([] { trashMan::emptyTrash(); });
        state.SetIterationTime(empty.wallMs / 1000.0);
        int left = 0;
        for (int i : trashed)
            left += QFile::exists(albumFolder(titled, i) + "/" + fileName(titled, i));
        if (left != 0) {
            state.SkipWithError("files were left");
            return;
        }
        // The floor: the same files made again and deleted by a plain loop.
        for (int i : trashed)
            QFile(albumFolder(titled, i) + "/" + fileName(titled, i)).open(QIODevice::WriteOnly);
        const StepCost floor = measure([&] {
            for (int i : trashed)
                QFile::remove(albumFolder(titled, i) + "/" + fileName(titled, i));
        });
        costs.add(empty, floor);
        state.counters["wall_ms"] = empty.wallMs;
    }
    costs.report(state);
}

BENCHMARK(BM_EmptyTrash)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    g_dir = &dir;
    const auto app = startBenchProgram(argc, argv, dir);
    // The trash question is answered Yes; any other question would stop a timed run.
    dialogs::setResponder([](const dialogs::Question& q) -> QVariant {
        if (q.text.startsWith("Delete audio files as well"))
            return dialogs::vbYes;
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(q.text));
        return dialogs::vbCancel;
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    libraryMan::closeLibrary(false);
    return 0;
}
