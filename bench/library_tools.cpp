// Library tools over many songs: linking every checkmarked song of a 100,000-song library as
// remixes of each other (150, 300 and 600 checked: the cost a link, which should stay flat as
// the links grow with the square of the songs), and adding the genres in use to a genre list of
// 10,000 entries over a library of 100,000 songs with 20,000 genres, and removing those not in
// use from a list of 20,000, beside reading the same library. Each step prints its CPU
// milliseconds; the genre steps, round by round beside their floor, its CPU milliseconds and the
// least, median and most ratio of the two, and the longest stretch the window went without
// answering (see TurnWatch).
#include "benchHome.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "moods/frmGenreList.h"
#include "moods/genreManager.h"
#include "platform/dialogs.h"
#include "platform/sortedList.h"
#include "song/song.h"
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir* g_dir = nullptr;
QString g_library; // the library's Windows path
constexpr int kSongs = 100000;
constexpr int kGenres = 20000;

QString makeLibrary()
{
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    b.reserve(qsizetype(kSongs) * 200);
    for (int i = 1; i <= kSongs; ++i) {
        const QByteArray n = QByteArray::number(i);
        b += "<song>\r\n IDnum:" + QByteArray::number(1000000 + i) + "\r\n artist:Artist " + QByteArray::number(i % 5000) +
             "\r\n title:Title " + n + "\r\n genre:Genre " + QByteArray::number(i % kGenres) +
             "\r\n duration:3:00\r\n size:4000000\r\n path:C:\\music\r\n longFilename:" + n + ".mp3\r\n</song>\r\n";
    }
    const QString host = g_dir->filePath("lib.vql");
    QFile f(host);
    if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size())
        return QString();
    return "C:" + QString(host).replace('/', '\\');
}

bool reopen()
{
    libraryMan::closeLibrary(false);
    libraryMan::openLibrary(g_library);
    libraryMan::setDirty(false);
    return libraryMan::getSongCount() == kSongs;
}

void BM_SetCheckedAsRemixes(benchmark::State& state)
{
    const int checked = static_cast<int>(state.range(0));
    const qint64 links = qint64(checked) * (checked - 1);
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!reopen()) {
            state.SkipWithError("the library did not open");
            return;
        }
        // Spread over the whole library.
        for (int k = 0; k < checked; ++k)
            libraryMan::songAt(1 + k * (kSongs / checked))->setChecked("true");
        state.ResumeTiming();
        cpuMs += measure([] { libraryMan::setCheckedAsRemixes(); }).cpuMs;
    }
    state.counters["cpu_ms"] = cpuMs / double(state.iterations());
    state.counters["links"] = double(links);
    state.counters["cpu_us_per_link"] = cpuMs * 1000.0 / double(state.iterations()) / double(links);
}

void BM_AddGenresInUse(benchmark::State& state)
{
    BesideFloor costs;
    QStringList listed;
    for (int g = 0; g < kGenres; g += 2)
        listed << "Genre " + QString::number(g);
    TurnWatch turns;
    for (auto _ : state) {
        const StepCost floor = measure([] { reopen(); });
        QStringList genres = listed;
        turns.start();
        const StepCost step = measure([&genres] { libraryMan::listLibraryGenres(genres); });
        turns.stop();
        if (genres.size() != kGenres) {
            state.SkipWithError("not every genre was added");
            return;
        }
        costs.add(step, floor);
    }
    costs.report(state);
    turns.report(state);
}

// The Genre Manager's "Add genres in use" as the user gives it: the genre list window holds
// 10,000 entries in its order, the library's 20,000 genres go into it, beside reading the same
// library.
void BM_AddUsedGenresCommand(benchmark::State& state)
{
    BesideFloor costs;
    QStringList listed;
    for (int g = 0; g < kGenres; g += 2)
        listed << "Genre " + QString::number(g);
    std::sort(listed.begin(), listed.end(), SortedList::less);
    QListWidget* list = frmGenreList::get()->lstGenres;
    TurnWatch turns;
    for (auto _ : state) {
        const StepCost floor = measure([] { reopen(); });
        list->clear();
        list->addItems(listed);
        turns.start();
        const StepCost step = measure([] { genreManager::addUsedGenres(); });
        turns.stop();
        if (list->count() != kGenres) {
            state.SkipWithError("not every genre was added");
            return;
        }
        costs.add(step, floor);
    }
    costs.report(state);
    turns.report(state);
}

// Removing the genres not in use from a genre list of 20,000 entries, half of them in use, over
// the same library, beside reading it.
void BM_RemoveGenresNotInUse(benchmark::State& state)
{
    BesideFloor costs;
    QStringList listed;
    for (int g = 0; g < kGenres; g += 2)
        listed << "Genre " + QString::number(g) << "Unused " + QString::number(g);
    QListWidget* list = frmGenreList::get()->lstGenres;
    TurnWatch turns;
    for (auto _ : state) {
        const StepCost floor = measure([] { reopen(); });
        list->clear();
        list->addItems(listed);
        turns.start();
        const StepCost step = measure([] { genreManager::removeGenresNotInUse(); });
        turns.stop();
        if (list->count() != kGenres / 2) {
            state.SkipWithError("not every genre not in use was removed");
            return;
        }
        costs.add(step, floor);
    }
    costs.report(state);
    turns.report(state);
}

}

BENCHMARK(BM_SetCheckedAsRemixes)->Arg(150)->Arg(300)->Arg(600)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddGenresInUse)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddUsedGenresCommand)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveGenresNotInUse)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    g_dir = &dir;
    const auto app = startBenchProgram(argc, argv, dir);
    dialogs::setResponder([](const dialogs::Question&) -> QVariant { return dialogs::vbYes; });
    frmMain::get();
    g_library = makeLibrary();
    if (g_library.isEmpty())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
