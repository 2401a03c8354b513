// Sorting and filtering a 100,000-song library, and redrawing its visible rows.
#include "benchHome.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "platform/sortedList.h"
#include "platform/ui.h"
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>

namespace {

constexpr int kSongs = 100000;

// word() indexes this with % 16, so it must keep exactly 16 words.
const char* const kWords[] = {"Tessel", "Orchard", "Marrow", "Theta", "Kite", "Southeast", "Low", "Country",
                              "River", "Glass", "Quiet", "Field", "Ember", "North", "Salt", "Lantern"};

// Advances the seed in place with a linear congruential step and takes bits 16 and up, modulo 16;
// from seed 7 the first call leaves 3429651764, and 3429651764 >> 16 = 52332, 52332 % 16 = 12,
// giving "Ember".
QString word(unsigned& seed)
{
    seed = seed * 1103515245u + 12345u;
    return kWords[(seed >> 16) % 16];
}

void writeLibrary(const QString& hostPath)
{
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    // A fixed seed makes every run write the same library, so timings compare across runs.
    unsigned seed = 7;
    for (int i = 1; i <= kSongs; ++i) {
        const QString artist = word(seed) + " " + word(seed);
        const QString title = word(seed) + " " + word(seed) + " " + QString::number(i % 997);
        // An extra step for the duration only: minutes 0 to 11 come from bits 16 and up, seconds 0
        // to 59 from bits 8 and up, padded to two digits, as in "3:07".
        seed = seed * 1103515245u + 12345u;
        const QString duration = QString::number((seed >> 16) % 12) + ":" + QString::number((seed >> 8) % 60).rightJustified(2, '0');
        // IDnum is 1000000 + i, so each of the kSongs songs has its own number.
        b += "<song>\r\n IDnum:" + QByteArray::number(1000000 + i) + "\r\n artist:" + artist.toUtf8() + "\r\n album:" +
             word(seed).toUtf8() + "\r\n title:" + title.toUtf8() + "\r\n duration:" + duration.toUtf8() +
             "\r\n path:C:\\Music\\" + artist.toUtf8() + "\r\n longFilename:" + title.toUtf8() + ".mp3\r\n</song>\r\n";
    }
    QFile f(hostPath);
    f.open(QIODevice::WriteOnly);
    f.write(b);
}

// Each key is the field, "|" and the song's 1-based row, so equal titles still give distinct keys;
// any column but "title" gives durations.
QStringList keys(const QString& column)
{
    QStringList out;
    out.reserve(kSongs);
    for (int n = 1; n <= libraryMan::getSongCount(); ++n) {
        songPtr s = libraryMan::songAt(n);
        out << (column == "title" ? s->title() : s->duration()) + "|" + QString::number(n);
    }
    return out;
}

void BM_SortByTitle(benchmark::State& state)
{
    // clearFilter(true) runs inside the loop, so its cost is timed with each sort.
    for (auto _ : state) {
        libraryMan::clearFilter(true);
        libraryMan::sortByColumn("Title");
    }
}

void BM_SortByDuration(benchmark::State& state)
{
    for (auto _ : state) {
        libraryMan::clearFilter(true);
        // "Time" is the library's column name for durations, the field keys("duration") reads.
        libraryMan::sortByColumn("Time");
    }
}

void BM_FilterArtist(benchmark::State& state)
{
    for (auto _ : state)
        libraryMan::applyFilter("All", "artist:tessel orchard");
    // The count is read after the last pass; the filter is then cleared so the next benchmark does
    // not start from this one's result.
    state.counters["found"] = libraryMan::viewOrder().size();
    libraryMan::clearFilter(true);
}

// A search of every field ("All"): the Latin library, then the same library with titles in
// Japanese (searched for a Japanese word and a number).
void BM_FilterAll(benchmark::State& state)
{
    for (auto _ : state)
        libraryMan::applyFilter("All", "glass 5");
    state.counters["found"] = libraryMan::viewOrder().size();
    libraryMan::clearFilter(true);
}

void BM_FilterAllJapaneseTitles(benchmark::State& state)
{
    // The real titles are kept here and restored after the run, so the benchmarks that follow see
    // the Latin library again.
    QStringList titles;
    titles.reserve(kSongs);
    for (int n = 1; n <= libraryMan::getSongCount(); ++n) {
        songPtr s = libraryMan::songAt(n);
        titles << s->title();
        // n % 997 gives the same numbers as the Latin titles, so a search for 5 matches the same
        // songs.
        s->title(QString::fromUtf8("\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAE\xE6\xAD\x8C ") + QString::number(n % 997)); // 東京の歌
    }
    for (auto _ : state)
        libraryMan::applyFilter("All", QString::fromUtf8("\xE3\x81\xAE\xE6\xAD\x8C 5")); // の歌 5
    state.counters["found"] = libraryMan::viewOrder().size();
    libraryMan::clearFilter(true);
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        libraryMan::songAt(n)->title(titles[n - 1]);
}

// The same keys sorted by std::sort with a plain case-insensitive compare, for comparison.
void BM_StdSortTitleKeys(benchmark::State& state)
{
    const QStringList base = keys("title");
    for (auto _ : state) {
        // std::sort works in place, so each pass sorts a fresh copy; a reused list would already
        // be sorted after the first pass.
        QStringList k = base;
        std::sort(k.begin(), k.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        benchmark::DoNotOptimize(k);
    }
}

void BM_StdSortDurationKeys(benchmark::State& state)
{
    const QStringList base = keys("duration");
    for (auto _ : state) {
        QStringList k = base;
        std::sort(k.begin(), k.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        benchmark::DoNotOptimize(k);
    }
}

// One redraw of the visible rows, in the middle of the sorted list; the argument is the row count.
void BM_RefreshVisibleRows(benchmark::State& state)
{
    frmMain* f = frmMain::get();
    const int rows = static_cast<int>(state.range(0));
    // The height grows by 270 per row; for 19 rows it is 1575 - 615 + 345 + 270 * 18 + 1 = 6166.
    ui::place(f->clblList, 1920, 615, 8235, 1575 - 615 + 345 + 270 * (rows - 1) + 1);
    listman::layoutRowCheckboxes();
    libraryMan::sortByColumn("Title");
    // Scrolls to row 50000, the middle of the sorted library.
    f->sldTopItem->setValue(kSongs / 2);
    for (auto _ : state)
        listman::refreshList();
    state.counters["rows"] = listman::getVisibleRowCount();
    libraryMan::clearFilter(true);
}

}

BENCHMARK(BM_SortByTitle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortTitleKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByDuration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortDurationKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterArtist)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterAllJapaneseTitles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshVisibleRows)->Arg(19)->Arg(100)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const auto app = startBenchProgram(argc, argv, dir);
    writeLibrary(dir.path() + "/bench.vql");
    libraryMan::openLibrary(drives::toWindows(dir.path() + "/bench.vql"));
    // Every benchmark assumes all kSongs songs loaded, so a short load stops the program with exit
    // code 1 before any run.
    if (libraryMan::getSongCount() != kSongs) {
        fprintf(stderr, "library did not load (%d songs)\n", libraryMan::getSongCount());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    libraryMan::closeLibrary(false);
    frmMain::unload();
    return 0;
}
