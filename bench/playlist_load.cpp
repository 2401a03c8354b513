// Playlist file speed: opens a playlist of another player that names 20,000 files, none of which
// exists (a player's list carried to another computer), and saves it again; the same with the
// Playlist grid on screen, as an Open runs; and a list of 20,000 files missing from one large
// folder that does exist (files renamed inside a big collection); and a list of two entries, one
// a line of a megabyte that names no file, opened with the grid shown and saved; and lists with
// one line of 12 to 100 MB. The loads of lists of 20,000 entries and of the long lines are set
// beside their floor: reading the file's lines. The first open of a process runs in a process of
// its own, beside a process that only reads the lines. A reopen (the list opened again in the same
// run) of 20,000 and of 200,000 entries gives the cost of an entry: each takes an ID number of its
// own, and a long list must cost no more an entry than a short one.
#include "benchHome.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "playlist/playlistMan.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/textfile.h"
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kEntries = 20000;
constexpr int kManyEntries = 200000;
constexpr int kFolderFiles = 3000;
QString g_path;      // Windows path of the playlist of missing folders
QString g_manyPath;  // the same with kManyEntries entries
QString g_largePath; // Windows path of the playlist of files missing from a large folder
QString g_longPath;  // Windows path of the playlist with a line of a megabyte
QTemporaryDir* g_dir = nullptr;

QByteArray makePlaylistText(const QString& missingFolder, int entries = kEntries)
{
    QByteArray b = "#EXTM3U\n";
    for (int i = 1; i <= entries; ++i) {
        b += "#EXTINF:" + QByteArray::number(120 + i % 300) + ",Artist " + QByteArray::number(i % 97) + " - Song " +
             QByteArray::number(i) + "\n";
        b += missingFolder.toUtf8() + "/Album " + QByteArray::number(i % 211) + "/" +
             QByteArray::number(i % 20 + 1).rightJustified(2, '0') + " Song " + QByteArray::number(i) + ".mp3\n";
    }
    return b;
}

// A folder of kFolderFiles songs, and a list that names kEntries other files in it.
QByteArray makeLargeFolderText(const QString& folder)
{
    for (int i = 1; i <= kFolderFiles; ++i) {
        QFile f(folder + "/Track " + QString::number(i).rightJustified(5, '0') + ".mp3");
        f.open(QIODevice::WriteOnly);
    }
    QByteArray b = "#EXTM3U\n";
    for (int i = 1; i <= kEntries; ++i)
        b += folder.toUtf8() + "/Renamed " + QByteArray::number(i).rightJustified(5, '0') + ".mp3\n";
    return b;
}

// Loads beside reading the lines of the same file; the list holds `entries` songs after each.
void loadAll(benchmark::State& state, const QString& path, int entries = kEntries)
{
    BesideFloor costs;
    for (auto _ : state) {
        state.PauseTiming();
        playlistMan::reset();
        const StepCost floor = measure([&] {
            QStringList lines;
            textfile::readLines(path, lines);
            benchmark::DoNotOptimize(lines);
        });
        state.ResumeTiming();
        const StepCost load = measure([&] { playlistMan::loadPlaylistContents(path); });
        costs.add(load, floor);
    }
    if (playlistMan::getSongCount() != entries)
        state.SkipWithError(("the playlist did not load whole: " + std::to_string(playlistMan::getSongCount())).c_str());
    costs.report(state);
    state.counters["songs"] = playlistMan::getSongCount();
}

void saveAll(benchmark::State& state, const QString& path)
{
    if (playlistMan::getSongCount() != kEntries || playlistMan::getPlaylistFile() != path) {
        playlistMan::reset();
        playlistMan::loadPlaylistContents(path);
    }
    for (auto _ : state)
        playlistMan::savePlaylist();
}

void BM_LoadPlaylistOfMissingFiles(benchmark::State& state) { loadAll(state, g_path); }

void BM_SavePlaylist(benchmark::State& state) { saveAll(state, g_path); }

// Reopens of a list of state.range(0) entries: the CPU microseconds an entry takes at best, those
// of reading its lines (part of the open), and how many entries share their ID number with another.
void BM_ReopenPlaylistPerEntry(benchmark::State& state)
{
    const int entries = int(state.range(0));
    const QString path = entries == kEntries ? g_path : g_manyPath;
    playlistMan::reset();
    playlistMan::loadPlaylistContents(path); // the first open of the run
    double best = 0, bestWall = 0, bestLines = 0;
    bool first = true;
    for (auto _ : state) {
        state.PauseTiming();
        playlistMan::reset();
        const StepCost lines = measure([&] {
            QStringList read;
            textfile::readLines(path, read);
            benchmark::DoNotOptimize(read);
        });
        state.ResumeTiming();
        const StepCost load = measure([&] { playlistMan::loadPlaylistContents(path); });
        best = first ? load.cpuMs : std::min(best, load.cpuMs);
        bestWall = first ? load.wallMs : std::min(bestWall, load.wallMs);
        bestLines = first ? lines.cpuMs : std::min(bestLines, lines.cpuMs);
        first = false;
    }
    if (playlistMan::getSongCount() != entries)
        state.SkipWithError(("the playlist did not load whole: " + std::to_string(playlistMan::getSongCount())).c_str());
    QSet<QString> ids;
    for (int n = 1; n <= playlistMan::getSongCount(); ++n)
        ids.insert(playlistMan::getSongReference(n)->IDnum());
    state.counters["us_per_entry"] = best * 1000 / entries;
    state.counters["us_per_entry_wall"] = bestWall * 1000 / entries;
    state.counters["lines_us_per_entry"] = bestLines * 1000 / entries;
    state.counters["shared_ids"] = playlistMan::getSongCount() - ids.size();
    // The long list keeps every entry through a save and a reopen (of a copy: the list timed
    // stays another player's, without numbers of its own).
    if (entries == kManyEntries) {
        const QString copy = path.chopped(4) + "-saved.m3u";
        QFile::remove(fs::host(copy));
        QFile::copy(fs::host(path), fs::host(copy));
        playlistMan::reset();
        playlistMan::loadPlaylistContents(copy);
        playlistMan::savePlaylist();
        playlistMan::reset();
        playlistMan::loadPlaylistContents(copy);
        state.counters["kept_after_save"] = playlistMan::getSongCount();
        if (playlistMan::getSongCount() != entries)
            state.SkipWithError(("a save and a reopen kept " + std::to_string(playlistMan::getSongCount())).c_str());
    }
    playlistMan::reset();
}

// The first open of a process, beside the first read of its lines in a process of its own.
void BM_FirstOpenOfPlaylistOfMissingFiles(benchmark::State& state) { firstRun::besideFloor(state, g_path); }

// The same load with the main window showing the Playlist, as the Open command runs it.
void BM_LoadPlaylistWithTheGridShown(benchmark::State& state)
{
    frmMain* f = frmMain::get();
    listman::switchMode(3);
    f->show();
    QApplication::processEvents();
    loadAll(state, g_path);
    f->hide();
    QApplication::processEvents();
}

void BM_LoadFilesMissingFromALargeFolder(benchmark::State& state) { loadAll(state, g_largePath); }

void BM_SaveFilesMissingFromALargeFolder(benchmark::State& state) { saveAll(state, g_largePath); }

// The Open of a list with a line of a megabyte, the grid shown and painted.
void BM_OpenALineOfAMegabyte(benchmark::State& state)
{
    frmMain* f = frmMain::get();
    listman::switchMode(3);
    f->show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        playlistMan::reset();
        state.ResumeTiming();
        playlistMan::loadPlaylistContents(g_longPath);
        f->repaint();
        QApplication::processEvents();
    }
    if (playlistMan::getSongCount() != 2)
        state.SkipWithError("the playlist did not load whole");
    f->hide();
    QApplication::processEvents();
}

void BM_SaveALineOfAMegabyte(benchmark::State& state)
{
    if (playlistMan::getPlaylistFile() != g_longPath) {
        playlistMan::reset();
        playlistMan::loadPlaylistContents(g_longPath);
    }
    for (auto _ : state)
        playlistMan::savePlaylist();
    state.counters["bytes"] = double(QFileInfo(fs::host(g_longPath)).size());
}

// A list whose one long line is a line that names no file (0), a host path (1) or an entry's
// title (2), of `megabytes` MB; made on first use.
QString longLineList(int megabytes, int kind)
{
    const QString path = drives::toWindows(g_dir->filePath(QString("long%1-%2.m3u").arg(megabytes).arg(kind)));
    if (!fs::fileExists(path)) {
        const QByteArray bytes(qsizetype(megabytes) << 20, 'y');
        const QByteArray after = "#EXTINF:-1,After\n" + g_dir->filePath("gone/after.mp3").toUtf8() + "\n";
        fs::writeAll(path, kind == 0   ? "#EXTM3U\n" + bytes + "\n" + after
                           : kind == 1 ? "#EXTM3U\n/" + bytes + "/x.mp3\n" + after
                                       : "#EXTM3U\n#EXTINF:-1," + bytes + "\n" +
                                             g_dir->filePath("gone/long.mp3").toUtf8() + "\n" + after);
    }
    return path;
}

// The open of a list with one long line, beside reading its lines whole.
void BM_OpenALongLine(benchmark::State& state)
{
    const QString path = longLineList(int(state.range(0)), int(state.range(1)));
    loadAll(state, path, 2);
    playlistMan::reset();
    fs::remove(path);
}

BENCHMARK(BM_FirstOpenOfPlaylistOfMissingFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_LoadPlaylistOfMissingFiles)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SavePlaylist)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReopenPlaylistPerEntry)->Arg(kEntries)->Arg(kManyEntries)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadPlaylistWithTheGridShown)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LoadFilesMissingFromALargeFolder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveFilesMissingFromALargeFolder)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenALineOfAMegabyte)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveALineOfAMegabyte)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenALongLine)->ArgsProduct({{12, 25, 50, 100}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->Iterations(2);

// The child of a first open: opens (or only reads) the playlist once, the main window made as at
// start-up.
int firstOpenChild(int argc, char** argv)
{
    return firstRun::child(
        argc, argv, playlistMan::loadPlaylistContents,
        [](const QString& path) {
            QStringList lines;
            textfile::readLines(path, lines);
            benchmark::DoNotOptimize(lines);
        },
        [] { return playlistMan::getSongCount() == kEntries; });
}

}

int main(int argc, char** argv)
{
    if (firstRun::isChild(argc, argv))
        return firstOpenChild(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    const auto app = startBenchProgram(argc, argv, dir);
    // Any question would stop a timed run: answer it and say so.
    dialogs::setResponder([](const dialogs::Question& q) -> QVariant {
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(q.text));
        return dialogs::vbCancel;
    });

    g_path = drives::toWindows(dir.filePath("list.m3u"));
    fs::writeAll(g_path, makePlaylistText(dir.filePath("gone")));
    QDir().mkpath(dir.filePath("large"));
    g_manyPath = drives::toWindows(dir.filePath("many.m3u"));
    fs::writeAll(g_manyPath, makePlaylistText(dir.filePath("gone"), kManyEntries));
    g_largePath = drives::toWindows(dir.filePath("renamed.m3u"));
    fs::writeAll(g_largePath, makeLargeFolderText(dir.filePath("large")));
    g_longPath = drives::toWindows(dir.filePath("long.m3u"));
    fs::writeAll(g_longPath, "#EXTM3U\n" + QByteArray(1 << 20, 'y') + "\n#EXTINF:-1,After\n" +
                                 dir.filePath("gone/after.mp3").toUtf8() + "\n");
    std::printf("playlists of %d missing files (missing folders; a folder of %d files)\n", kEntries, kFolderFiles);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    playlistMan::reset();
    libraryMan::closeLibrary(false);
    frmMain::unload();
    return 0;
}
