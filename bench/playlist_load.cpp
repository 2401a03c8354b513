// Playlist file speed: opens a playlist of another player that names 20,000 files, none of which
// exists (a player's list carried to another computer), and saves it again.
#include "benchHome.h"
#include "library/libraryMan.h"
#include "playlist/playlistMan.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kEntries = 20000;
QString g_path; // Windows path of the playlist file

QByteArray makePlaylistText(const QString& missingFolder)
{
    QByteArray b = "#EXTM3U\n";
    for (int i = 1; i <= kEntries; ++i) {
        b += "#EXTINF:" + QByteArray::number(120 + i % 300) + ",Artist " + QByteArray::number(i % 97) + " - Song " +
             QByteArray::number(i) + "\n";
        b += missingFolder.toUtf8() + "/Album " + QByteArray::number(i % 211) + "/" +
             QByteArray::number(i % 20 + 1).rightJustified(2, '0') + " Song " + QByteArray::number(i) + ".mp3\n";
    }
    return b;
}

void BM_LoadPlaylistOfMissingFiles(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        playlistMan::reset();
        state.ResumeTiming();
        playlistMan::loadPlaylistContents(g_path);
    }
    if (playlistMan::getSongCount() != kEntries)
        state.SkipWithError("the playlist did not load whole");
    state.counters["songs"] = playlistMan::getSongCount();
}

void BM_SavePlaylist(benchmark::State& state)
{
    if (playlistMan::getSongCount() != kEntries)
        playlistMan::loadPlaylistContents(g_path);
    for (auto _ : state)
        playlistMan::savePlaylist();
}

BENCHMARK(BM_LoadPlaylistOfMissingFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SavePlaylist)->Unit(benchmark::kMillisecond)->Iterations(3);

}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const auto app = startBenchProgram(argc, argv, dir);
    // Any question would stop a timed run: answer it and say so.
    dialogs::setResponder([](const dialogs::Question& q) -> QVariant {
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(q.text));
        return dialogs::vbCancel;
    });

    g_path = drives::toWindows(dir.filePath("list.m3u"));
    fs::writeAll(g_path, makePlaylistText(dir.filePath("gone")));
    std::printf("playlist of %d missing files\n", kEntries);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    playlistMan::reset();
    libraryMan::closeLibrary(false);
    return 0;
}
