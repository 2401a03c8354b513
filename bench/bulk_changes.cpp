// Changes of many songs with their list on screen, at 1,000 to 1,000,000 library songs: Clear
// List of a playlist of 1,000 songs, Restore All of 1,000 trashed library songs, a playlist load,
// the remixes found with the song details window open, and the open of a library whose songs all
// share one ID number (with the debug log's size).
// Each run prints the step's CPU milliseconds, the longest stretch the window went without
// answering (measured from outside, by a thread posting events to it), and how often the list's
// rows were drawn. The floor beside Restore All is what the step must at least do: the library's
// new order made in one merge of its songs and the restored ones, in a plain vector.
#include "benchHome.h"
#include "core/frmSettings.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSongDetails.h"
#include "mainwindow/listman.h"
#include "playlist/playlistMan.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "song/song.h"
#include "lists/songList.h"
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <algorithm>
#include <vector>

namespace {
QTemporaryDir* g_dir = nullptr;

// A library of `songs` songs; with sharedID every song has that one ID number; with intros
// every hundredth song is titled "Intro".
QString writeLibrary(int songs, const QByteArray& sharedID = {}, bool intros = false)
{
    const QString path =
        g_dir->filePath("lib" + QString::number(songs) + sharedID + (intros ? "intro" : "") + ".vql");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    for (int i = 0; i < songs; ++i) {
        b += "<song>\r\n IDnum:" + (sharedID.isEmpty() ? QByteArray::number(1000000 + i) : sharedID) + "\r\n artist:" + (intros && i % 100 == 0 ? QByteArray("One") : "Artist " + QByteArray::number(i % 500)) +
             "\r\n title:" + (intros && i % 100 == 0 ? QByteArray("Intro") : "Title " + QByteArray::number(i)) + "\r\n path:C:\\Music\\a" + QByteArray::number(i % 100) +
             "\r\n longFilename:song " + QByteArray::number(i) + ".mp3\r\n size:4000000\r\n offline:false\r\n</song>\r\n";
        if (b.size() > (8 << 20)) {
            f.write(b);
            b.clear();
        }
    }
    f.write(b);
    return drives::toWindows(path);
}

bool playlistOfLibrary(int songs)
{
    playlistMan::reset();
    QByteArray b = "#EXTM3U\n";
    for (int i = 0; i < songs; ++i)
        b += "#VQ_IDNUM:" + QByteArray::number(1000000 + i) + "\nC:\\Music\\a" + QByteArray::number(i % 100) + "\\song " +
             QByteArray::number(i) + ".mp3\n";
    const QString path = g_dir->filePath("list.m3u");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(b);
    f.close();
    playlistMan::loadPlaylistContents(drives::toWindows(path));
    QCoreApplication::processEvents();
    return playlistMan::getSongCount() == songs;
}

void BM_ClearPlaylist(benchmark::State& state)
{
    const int lib = int(state.range(0)), songs = int(state.range(1));
    libraryMan::closeLibrary(false);
    libraryMan::openLibrary(writeLibrary(lib));
    frmMain* f = frmMain::get();
    listman::switchMode(3);
    f->show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        trashMan::reset();
        if (!playlistOfLibrary(songs)) {
            state.SkipWithError("no playlist");
            return;
        }
        listman::refreshList();
        QApplication::processEvents();
        state.ResumeTiming();
        OutsideWatch w;
        w.start();
        const quint64 drawn = songList<song>::rowsDrawn();
        const StepCost c = measure([] { playlistMan::clearList(); });
        w.stop();
        state.counters["draws"] = double(songList<song>::rowsDrawn() - drawn);
        state.counters["cpu_ms"] = c.cpuMs;
        state.counters["unanswered"] = w.mostMs();
        state.counters["left"] = playlistMan::getSongCount();
    }
    f->hide();
}

// Restore All of 1,000 songs trashed from all over a library on screen (every hundredth song of
// 100,000, every thousandth of 1,000,000), each going back to its old number.
void BM_RestoreAll(benchmark::State& state)
{
    const int lib = int(state.range(0));
    frmMain* f = frmMain::get();
    const QString path = writeLibrary(lib);
    BesideFloor beside;
    for (auto _ : state) {
        state.PauseTiming();
        libraryMan::closeLibrary(false);
        libraryMan::openLibrary(path);
        listman::switchMode(0);
        f->show();
        trashMan::reset();
        for (int n = lib; n >= 1; n -= lib / 1000)
            libraryMan::trashSong(n);
        const int trashed = trashMan::getCount();
        std::vector<songPtr> copies;
        for (int n = 1; n <= trashed; ++n)
            copies.push_back(std::make_shared<song>(*trashMan::entry(n)));
        std::vector<songPtr> kept; // the library's songs as they stand before the restore
        for (int n = 1; n <= libraryMan::getSongCount(); ++n)
            kept.push_back(libraryMan::songAt(n));
        QApplication::processEvents();
        state.ResumeTiming();
        OutsideWatch w;
        w.start();
        const quint64 drawn = songList<song>::rowsDrawn();
        const StepCost c = measure([] { trashMan::restoreAll(); });
        w.stop();
        state.counters["draws"] = double(songList<song>::rowsDrawn() - drawn);
        state.counters["unanswered"] = w.mostMs();
        state.counters["left"] = trashMan::getCount();
        state.counters["songs"] = libraryMan::getSongCount();
        // The floor: the library's new order made in one merge of its songs and the restored
        // ones by their old numbers, in a plain vector.
        state.PauseTiming();
        std::sort(copies.begin(), copies.end(), [](const songPtr& a, const songPtr& b) { return a->getNum() < b->getNum(); });
        const StepCost floor = measure([&] {
            std::vector<songPtr> order;
            order.reserve(kept.size() + copies.size());
            size_t k = 0;
            for (const songPtr& s : kept) {
                while (k < copies.size() && copies[k]->getNum() <= int(order.size()) + 1)
                    order.push_back(copies[k++]);
                order.push_back(s);
            }
            order.insert(order.end(), copies.begin() + std::ptrdiff_t(k), copies.end());
            benchmark::DoNotOptimize(order.data());
        });
        beside.add(c, floor);
        state.ResumeTiming();
    }
    beside.report(state);
    f->hide();
}

// A library whose songs all share one ID number opened with the list on screen and the debug log
// on: every song after the first takes a number of its own. Beside it (second argument 0) the same
// library with a number for each song.
void BM_OpenSharedIDs(benchmark::State& state)
{
    const int songs = int(state.range(0));
    const QString path = writeLibrary(songs, state.range(1) ? "1000001" : "");
    const QString log = g_dir->filePath("prog/debug.log");
    frmSettings::get()->opnDebugLog[0]->setChecked(true);
    frmMain* f = frmMain::get();
    listman::switchMode(0);
    f->show();
    for (auto _ : state) {
        state.PauseTiming();
        libraryMan::closeLibrary(false);
        QFile::remove(log);
        QApplication::processEvents();
        state.ResumeTiming();
        OutsideWatch w;
        w.start();
        const StepCost c = measure([&] { libraryMan::openLibrary(path); });
        w.stop();
        state.counters["cpu_ms"] = c.cpuMs;
        state.counters["unanswered"] = w.mostMs();
        state.counters["songs"] = libraryMan::getSongCount();
        state.counters["log_bytes"] = double(QFileInfo(log).size());
    }
    frmSettings::get()->opnDebugLog[0]->setChecked(false);
    f->hide();
}

// Auto-Find Remixes of a song titled "Intro" with the song details window open on it, 1,000
// songs of that title in the library: the window's remix grid shows every version found.
void BM_RemixesShown(benchmark::State& state)
{
    const int songs = int(state.range(0));
    const QString path = writeLibrary(songs, {}, true);
    for (auto _ : state) {
        state.PauseTiming();
        libraryMan::closeLibrary(false);
        libraryMan::openLibrary(path);
        listman::switchMode(0);
        frmMain::get()->show();
        libraryMan::showSongDetails(101);
        QApplication::processEvents();
        state.ResumeTiming();
        OutsideWatch w;
        w.start();
        const quint64 fills = frmSongDetails::remixGridFills();
        const StepCost c = measure([] { libraryMan::autoFindRemixes(101); });
        w.stop();
        state.counters["cpu_ms"] = c.cpuMs;
        state.counters["unanswered"] = w.mostMs();
        state.counters["grid_fills"] = double(frmSongDetails::remixGridFills() - fills);
        state.counters["remixes"] = libraryMan::songAt(101)->remixes();
        frmSongDetails::unload(false);
    }
    frmMain::get()->hide();
}

void BM_LoadShown(benchmark::State& state)
{
    const int songs = int(state.range(0));
    playlistMan::reset();
    QByteArray b = "#EXTM3U\n";
    for (int i = 0; i < songs; ++i)
        b += "#EXTINF:180,Artist - Title " + QByteArray::number(i) + "\n" + g_dir->filePath("gone").toUtf8() + "/song " +
             QByteArray::number(i) + ".mp3\n";
    const QString path = g_dir->filePath("big.m3u");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(b);
    f.close();
    frmMain* w = frmMain::get();
    listman::switchMode(3);
    w->show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        playlistMan::reset();
        listman::refreshList();
        QApplication::processEvents();
        state.ResumeTiming();
        OutsideWatch ow;
        TurnWatch tw;
        tw.start();
        ow.start();
        const quint64 d0 = songList<song>::rowsDrawn();
        const StepCost c = measure([&] { playlistMan::loadPlaylistContents(drives::toWindows(path)); });
        ow.stop();
        tw.stop();
        state.counters["cpu_ms"] = c.cpuMs;
        state.counters["unanswered"] = ow.mostMs();
        state.counters["cpu_between"] = tw.mostCpuMs();
        state.counters["draws"] = double(songList<song>::rowsDrawn() - d0);
        state.counters["songs"] = playlistMan::getSongCount();
    }
    w->hide();
}
BENCHMARK(BM_LoadShown)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_OpenSharedIDs)->Args({100000, 1})->Args({100000, 0})->Args({1000000, 1})->Args({1000000, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemixesShown)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreAll)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearPlaylist)->Args({1000, 1000})->Args({100000, 1000})->Args({1000000, 1000})->Iterations(1)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    g_dir = &dir;
    const auto app = startBenchProgram(argc, argv, dir);
    dialogs::setResponder([](const dialogs::Question& q) -> QVariant {
        if (q.text.startsWith("Delete audio file as well?"))
            return dialogs::vbNo; // the trash keeps the files
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(q.text));
        return dialogs::vbCancel;
    });
    frmMain::get();
    frmSettings::get();
    printLoad("at the start");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printLoad("at the end");
    libraryMan::closeLibrary(false);
    return 0;
}
