// Library file speed: makes libraries of 10,000, 100,000, 500,000 and 1,000,000 songs with
// realistic field lengths, then times opening and saving them beside their floors: reading the
// file a block at a time as the open does, its lines cut and decoded to text; and writing its
// bytes. A search of the library is timed beside a pass that reads the fields it looks at. A
// sync of a library from another file and a merge of two library files are timed beside a save
// of the same library. Libraries of a few songs, one of which has a title of 12 to 100 MB, and a
// file of as many bytes without a line break (a wrong file picked), are opened beside the same
// floor. A library of 1,000,000 songs is opened, saved and opened again whole. Every step runs
// round by round with its floor, and prints its median CPU milliseconds beside its floor's and
// the least, median and most ratio of the two (see BesideFloor). The first open of a process
// (what start-up does) runs in a process of its own, beside a process that only reads the
// lines; a reopen runs in this one. The long steps also print the longest stretch the window
// went without answering, seen from outside the step (see OutsideWatch), and the load the bench
// ran at.
#include "benchHome.h"
#include "core/toolBox.h"
#include "library/frmLibrarySync.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "song/song.h"
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QTemporaryDir* g_dir = nullptr;
// Windows paths of the libraries made, by their number of songs (negative: each number its own).
QMap<int, QString> g_libraries;
QString g_mergedName; // what the merge's save dialog answers

QByteArray word(std::mt19937& rng, int minLen, int maxLen)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    const int n = std::uniform_int_distribution<int>(minLen, maxLen)(rng);
    QByteArray w;
    for (int i = 0; i < n; ++i)
        w += letters[rng() % 26];
    if (!w.isEmpty())
        w[0] = static_cast<char>(w[0] - 32);
    return w;
}

QByteArray words(std::mt19937& rng, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += (i ? " " : "") + word(rng, 3, 8);
    return out;
}

// The library file as the program writes it. Its ID numbers are drawn as the program drew them,
// so a few songs of a large library share one (a library of 500,000 has about a dozen such);
// with `unique`, every song's is its own (the few that would repeat one are drawn again).
QByteArray makeLibraryText(int songs, bool unique = false)
{
    std::mt19937 rng(7);
    std::mt19937 again(11); // the second draws: the rest of the file stays as it is
    QSet<QByteArray> drawn;
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    b.reserve(qsizetype(songs) * 800);
    auto key = [&b](const char* k, const QByteArray& v) { b += ' '; b += k; b += ':'; b += v; b += "\r\n"; };
    for (int i = 1; i <= songs; ++i) {
        const QByteArray artist = words(rng, 2), album = words(rng, 3), title = words(rng, 3);
        QByteArray id = QByteArray::number(10000 + i % 86400) + QByteArray::number(10000 + rng() % 89999);
        while (unique && drawn.contains(id))
            id = QByteArray::number(10000 + i % 86400) + QByteArray::number(10000 + again() % 89999);
        if (unique)
            drawn.insert(id);
        const QByteArray name = QByteArray::number(i % 20 + 1).rightJustified(2, '0') + " " + title + ".mp3";
        b += "<song>\r\n";
        key("IDnum", id);
        key("shortFilename", name.left(6).toUpper().replace(' ', '_') + "~1.MP3");
        key("longFilename", name);
        key("path", "D:\\Music\\" + artist + "\\" + album);
        key("size", QByteArray::number(2000000 + rng() % 8000000));
        key("title", title);
        key("artist", artist);
        key("album", album);
        key("genre", "Rock");
        key("mood", i % 3 ? "" : "Calm");
        key("duration", QByteArray::number(rng() % 9) + ":" + QByteArray::number(10 + rng() % 50));
        key("rating", QByteArray::number(static_cast<int>(rng() % 11) * 10 - 50));
        key("neverChoose", "false");
        key("neighborBefore", i % 7 ? "false" : "true");
        key("neighborAfter", "false");
        key("offline", "false");
        key("CDAfile", "");
        key("trackNum", "0");
        key("wavFile", "");
        key("mp3File", "");
        key("CDAbytes", "");
        key("volumeLabel", "MUSIC_01");
        key("list", "0");
        key("ID3_TrackNum", QByteArray::number(i % 20 + 1));
        key("ID3_EncodedBy", "");
        key("ID3_URL", "");
        key("ID3_Copywrite", "");
        key("ID3_OriginalArtist", "");
        key("ID3_Composer", i % 4 ? "" : artist);
        key("ID3_Title", title);
        key("ID3_Artist", artist);
        key("ID3_Album", album);
        key("ID3_Year", QByteArray::number(1960 + rng() % 60));
        key("ID3_Comment", i % 5 ? "" : words(rng, 4));
        key("ID3_Genre", "Rock");
        key("ID3_tagVersion", "2");
        if (i % 20 == 0)
            key("remix", id);
        b += "</song>\r\n";
    }
    return b;
}

// The Windows path of a library of `songs` songs, made on first use; `unique`: no two songs share
// an ID number.
QString library(int songs, bool unique = false)
{
    const int key = unique ? -songs : songs;
    if (!g_libraries.contains(key)) {
        const QString path =
            drives::toWindows(g_dir->filePath(QString("library%1%2.vql").arg(songs).arg(unique ? "-unique" : "")));
        const QByteArray text = makeLibraryText(songs, unique);
        fs::writeAll(path, text);
        // The songs whose number a song before them has.
        QSet<QByteArray> ids;
        int shared = 0;
        for (qsizetype at = text.indexOf("IDnum:"); at >= 0; at = text.indexOf("IDnum:", at + 6)) {
            const QByteArray id = text.mid(at + 6, text.indexOf('\r', at) - at - 6);
            if (ids.contains(id))
                ++shared;
            ids.insert(id);
        }
        std::printf("library of %d songs: %.1f MB, %d songs share a number with a song before them\n", songs,
                    double(fs::length(path)) / (1024.0 * 1024.0), shared);
        g_libraries.insert(key, path);
    }
    return g_libraries.value(key);
}

void openAfresh(const QString& path)
{
    libraryMan::closeLibrary(false);
    libraryMan::setDirty(false);
    libraryMan::openLibrary(path);
}

// The floor of an open: the file read as the open reads it, a block at a time, and every line
// cut and decoded to text.
void readLines(const QString& path)
{
    fs::BlockReader file(path, libraryMan::fileCap());
    textIn in(file);
    qsizetype chars = 0;
    while (!in.atEnd())
        chars += in.readLine().size();
    benchmark::DoNotOptimize(chars);
}

// A library of three songs whose second has a title of `megabytes` MB; or, with `breaks` false,
// a file of as many bytes without a line break. Made on first use.
QString longLineLibrary(int megabytes, bool breaks)
{
    const QString name = QString("long%1%2.vql").arg(megabytes).arg(breaks ? "" : "-unbroken");
    const QString path = drives::toWindows(g_dir->filePath(name));
    if (!fs::fileExists(path)) {
        const QByteArray title(qsizetype(megabytes) << 20, 't');
        const QByteArray song = "<song>\r\n IDnum:1234512345\r\n longFilename:a.mp3\r\n path:D:\\Music\r\n title:";
        fs::writeAll(path, breaks ? "<ver>3.7.3</ver>\r\n" + song + "first\r\n</song>\r\n" + song + title +
                                        "\r\n artist:Long\r\n</song>\r\n" + song + "last\r\n</song>\r\n"
                                  : "<song> title:" + title);
    }
    return path;
}

// Opens the library again and again, each open beside reading its lines whole; the library holds
// `songs` songs after each.
void reopenBesideFloor(benchmark::State& state, const QString& path, int songs)
{
    BesideFloor costs;
    TurnWatch turns;
    OutsideWatch outside;
    double unanswered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const StepCost floor = measure([&] { readLines(path); });
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        state.ResumeTiming();
        turns.start();
        outside.start();
        const StepCost open = measure([&] { libraryMan::openLibrary(path); });
        outside.stop();
        turns.stop();
        unanswered = std::max(unanswered, outside.mostMs());
        costs.add(open, floor);
    }
    if (libraryMan::getSongCount() != songs)
        state.SkipWithError("the library did not load");
    costs.report(state);
    turns.report(state);
    state.counters["most_unanswered_ms"] = unanswered;
}

// An open of a library with one long line (or of a file without line breaks), beside reading
// its lines whole.
void BM_OpenALongLine(benchmark::State& state)
{
    const bool breaks = state.range(1) != 0;
    const QString path = longLineLibrary(int(state.range(0)), breaks);
    reopenBesideFloor(state, path, breaks ? 3 : 1);
    libraryMan::closeLibrary(false);
    libraryMan::setDirty(false);
    fs::remove(path);
}

void BM_NewSongIds(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(toolBox::makeRandomID());
}

void BM_ReadLinesFloor(benchmark::State& state)
{
    const QString path = library(int(state.range(0)));
    for (auto _ : state)
        readLines(path);
}

// The first open of a process, beside the first read of its lines in a process of its own.
void BM_FirstOpen(benchmark::State& state) { firstRun::besideFloor(state, library(int(state.range(0)))); }

// A reopen: the same library closed and opened again in this process. A second argument of 1:
// the library whose songs each have a number of their own (beside it, the library as drawn,
// where a few share one, shows what telling them apart costs).
void BM_Reopen(benchmark::State& state)
{
    const int songs = int(state.range(0));
    const QString path = library(songs, state.range(1) != 0);
    openAfresh(path);
    reopenBesideFloor(state, path, songs);
    state.counters["songs"] = libraryMan::getSongCount();
    state.counters["rss_MB"] = residentMB("VmRSS:");
}

// A save, beside writing the bytes the save writes to another file.
void BM_SaveLibrary(benchmark::State& state)
{
    const int songs = int(state.range(0));
    const QString path = library(songs);
    openAfresh(path);
    if (libraryMan::getSongCount() != songs) {
        state.SkipWithError("the library did not load");
        return;
    }
    libraryMan::saveLibrary();
    QByteArray bytes;
    fs::readAll(path, bytes, libraryMan::fileCap());
    // The floor replaces a file of its own each time, as the save replaces the library file.
    const QString floorPath = drives::toWindows(g_dir->filePath("floor.vql"));
    fs::writeAll(floorPath, bytes);
    BesideFloor costs;
    OutsideWatch outside;
    TurnWatch turns;
    double unanswered = 0, mostCpu = 0;
    for (auto _ : state) {
        // Each starts with nothing left to write out of the system's cache: the write-out of one
        // file does not fall into the other's time, however the system spreads it.
        state.PauseTiming();
        ::sync();
        const StepCost floor = measure([&] { fs::writeAll(floorPath, bytes); });
        ::sync();
        state.ResumeTiming();
        turns.start();
        outside.start();
        const StepCost save = measure([] { libraryMan::saveLibrary(); });
        outside.stop();
        turns.stop();
        unanswered = std::max(unanswered, outside.mostMs());
        mostCpu = std::max(mostCpu, turns.mostCpuMs());
        costs.add(save, floor);
    }
    costs.report(state);
    // The most CPU time the save spent between two turns of the loop.
    state.counters["most_cpu_between_turns_ms"] = mostCpu;
    // The longest the window went unanswered in any save, its start and its end included.
    state.counters["most_unanswered_ms"] = unanswered;
    state.counters["us_per_song"] = costs.step.cpuMs * 1000.0 / std::max(costs.runs, 1) / songs;
    state.counters["file_MB"] = double(bytes.size()) / (1024.0 * 1024.0);
    fs::remove(floorPath);
}

// The save of the library open now: the floor of a sync or a merge of the same library.
StepCost saveOnce()
{
    return measure([] { libraryMan::saveLibrary(); });
}

// A sync of a library of `songs` songs from a file of `from` songs (its first `from` songs: every
// one of them matches), the sync window shown as it is when the user syncs; each round beside a
// save of the same library.
void BM_SyncLibrary(benchmark::State& state)
{
    const int songs = int(state.range(0)), from = int(state.range(1));
    const QString path = library(songs), other = library(from);
    openAfresh(path);
    if (libraryMan::getSongCount() != songs) {
        state.SkipWithError("the library did not load");
        return;
    }
    BesideFloor costs;
    TurnWatch turns;
    for (auto _ : state) {
        state.PauseTiming();
        ::sync();
        const StepCost save = saveOnce();
        ::sync();
        frmLibrarySync* w = frmLibrarySync::get();
        w->show();
        state.ResumeTiming();
        turns.start();
        const StepCost c = measure([&] { libraryMan::syncLibrary(other); });
        turns.stop();
        if (!w->txtLog->toPlainText().endsWith("Library sync complete, yet unsaved at this time.\n")) {
            state.SkipWithError("the sync did not finish");
            return;
        }
        frmLibrarySync::unload();
        costs.add(c, save);
    }
    costs.report(state);
    state.counters["us_per_song"] = costs.bestStep.cpuMs * 1000.0 / songs;
    turns.report(state);
}

// A merge of a library of `songs` songs with one of `more`, each round beside the save of the
// library of `songs` songs.
void BM_MergeLibraries(benchmark::State& state)
{
    const int songs = int(state.range(0)), more = int(state.range(1));
    const QStringList inputs{library(songs), library(more)};
    const QString merged = drives::toWindows(g_dir->filePath("merged.vql"));
    g_mergedName = merged;
    openAfresh(inputs[0]);
    if (libraryMan::getSongCount() != songs) {
        state.SkipWithError("the library did not load");
        return;
    }
    BesideFloor costs;
    TurnWatch turns;
    for (auto _ : state) {
        state.PauseTiming();
        ::sync();
        const StepCost save = saveOnce();
        ::sync();
        state.ResumeTiming();
        turns.start();
        const StepCost c = measure([&] { libraryMan::mergeLibraries(inputs); });
        turns.stop();
        if (fs::length(merged) < fs::length(inputs[0])) {
            state.SkipWithError("the merge did not write its file");
            return;
        }
        costs.add(c, save);
    }
    fs::remove(merged);
    libraryMan::closeLibrary(false);
    costs.report(state);
    state.counters["turns"] = double(turns.turns()) / costs.runs;
    turns.report(state);
}

// A search of the library, typed in the search box and Enter pressed: every song's fields looked
// at for the text ("all" finds about one song in 400 here), the window answering meanwhile.
// Beside it, the floor: a pass that reads the same seven fields of every song.
void BM_Search(benchmark::State& state)
{
    const int songs = int(state.range(0));
    if (libraryMan::getSongCount() != songs)
        openAfresh(library(songs));
    if (libraryMan::getSongCount() != songs) {
        state.SkipWithError("the library did not load");
        return;
    }
    BesideFloor costs;
    OutsideWatch outside;
    double unanswered = 0;
    int found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const StepCost floor = measure([songs] {
            qsizetype chars = 0;
            for (int n = 1; n <= songs; ++n) {
                const songPtr s = libraryMan::songAt(n);
                chars += s->artist().size() + s->album().size() + s->title().size() + s->storedGenre().size() +
                         s->mood().size() + s->longFilename().size() + s->folder().size();
            }
            benchmark::DoNotOptimize(chars);
        });
        libraryMan::clearFilter(true);
        state.ResumeTiming();
        outside.start();
        const StepCost search = measure([] { libraryMan::applyFilter("all", "abc"); });
        outside.stop();
        unanswered = std::max(unanswered, outside.mostMs());
        found = libraryMan::viewOrder().size();
        costs.add(search, floor);
    }
    libraryMan::clearFilter(true);
    if (found == 0)
        state.SkipWithError("the search found nothing");
    costs.report(state);
    state.counters["found"] = found;
    state.counters["most_unanswered_ms"] = unanswered;
}

// A library of 1,000,000 songs opened, saved and opened again whole: its count after each, the
// stretches of the save and of the reopen seen from outside.
void BM_RoundTrip(benchmark::State& state)
{
    const int songs = int(state.range(0));
    const QString path = library(songs);
    for (auto _ : state) {
        openAfresh(path);
        if (libraryMan::getSongCount() != songs) {
            state.SkipWithError("the library did not load");
            return;
        }
        const QString title = libraryMan::songAt(songs)->title();
        OutsideWatch save, reopen;
        save.start();
        libraryMan::saveLibrary();
        save.stop();
        if (libraryMan::isDirty()) {
            state.SkipWithError("the library was not saved");
            return;
        }
        const double fileMB = double(fs::length(path)) / (1024.0 * 1024.0);
        reopen.start();
        openAfresh(path);
        reopen.stop();
        if (libraryMan::getSongCount() != songs || libraryMan::songAt(songs)->title() != title) {
            state.SkipWithError("the saved library did not open whole");
            return;
        }
        state.counters["songs"] = libraryMan::getSongCount();
        state.counters["file_MB"] = fileMB;
        state.counters["save_unanswered_ms"] = save.mostMs();
        state.counters["reopen_unanswered_ms"] = reopen.mostMs();
    }
    libraryMan::closeLibrary(false);
    libraryMan::setDirty(false);
}

void BM_IdLookups(benchmark::State& state)
{
    const int songs = int(state.range(0));
    if (libraryMan::getSongCount() != songs)
        openAfresh(library(songs));
    int n = 0;
    for (auto _ : state) {
        const QString id = libraryMan::songAt(1 + n % songs)->IDnum();
        benchmark::DoNotOptimize(libraryMan::getSongNumByID(id));
        ++n;
    }
}

// The process's resident size in megabytes, from /proc/self/statm.
double residentNowMB()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The child of a close: the program started as at start-up, then the library opened, then closed
// (or replaced by `next`, when given); says the resident sizes before the open, with the library
// open and after the close ("before open closed" in MB) on standard output.
int closeChild(int& argc, char** argv)
{
    QTemporaryDir dir;
    const auto app = startBenchProgram(argc, argv, dir);
    dialogs::setResponder([](const dialogs::Question& q) -> QVariant {
        if (q.text.startsWith("Append to already loaded songs?"))
            return dialogs::vbNo;
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(q.text));
        return dialogs::vbCancel;
    });
    frmMain::get();
    const double before = residentNowMB();
    libraryMan::openLibrary(QString::fromLocal8Bit(argv[2]));
    if (libraryMan::getSongCount() == 0)
        return 1;
    const double open = residentNowMB();
    if (argc > 3)
        libraryMan::openLibrary(QString::fromLocal8Bit(argv[3]));
    else
        libraryMan::closeLibrary(false);
    std::printf("%.1f %.1f %.1f\n", before, open, residentNowMB());
    std::fflush(stdout);
    std::_Exit(0);
}

// Runs the child of a close with these libraries; its three sizes, or false.
bool runCloseChild(const QStringList& libraries, double& before, double& open, double& closed)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), QStringList{"--close"} + libraries);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return false;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 3)
        return false;
    before = f[0].toDouble(), open = f[1].toDouble(), closed = f[2].toDouble();
    return true;
}

// The memory a closed library held, given back: the process's resident size before the open,
// with the library open, and once it is closed, measured in a process of its own; "x_before"
// is the size after the close against the size before the open. With a second argument of 1
// the library is replaced by one of a tenth of its songs, and "x_before" sets the size after
// that against a process that opened only the smaller one.
void BM_CloseGivesBackMemory(benchmark::State& state)
{
    const int songs = int(state.range(0));
    const bool replace = state.range(1) != 0;
    double before = 0, open = 0, closed = 0, alone = 0;
    for (auto _ : state) {
        double b = 0, c = 0;
        if (!runCloseChild(replace ? QStringList{library(songs), library(songs / 10)} : QStringList{library(songs)},
                           before, open, closed) ||
            (replace && !runCloseChild({library(songs / 10)}, b, alone, c))) {
            state.SkipWithError("a child did not run");
            return;
        }
    }
    state.counters["rss_before_MB"] = before;
    state.counters["rss_open_MB"] = open;
    state.counters["rss_closed_MB"] = closed;
    if (replace)
        state.counters["rss_smaller_alone_MB"] = alone;
    const double reference = replace ? alone : before;
    state.counters["x_before"] = reference > 0 ? closed / reference : 0;
}

BENCHMARK(BM_NewSongIds);
BENCHMARK(BM_ReadLinesFloor)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstOpen)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->UseManualTime();
BENCHMARK(BM_Reopen)
    ->Args({100000, 0})
    ->Args({500000, 1})
    ->Args({500000, 0})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_SaveLibrary)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Search)->Arg(100000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RoundTrip)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SyncLibrary)->Args({100000, 2000})->Args({500000, 2000})->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_MergeLibraries)->Args({100000, 2000})->Args({500000, 2000})->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_SyncLibrary)->Args({1000000, 2000})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MergeLibraries)->Args({1000000, 2000})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IdLookups)->Arg(100000);
BENCHMARK(BM_CloseGivesBackMemory)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenALongLine)
    ->ArgsProduct({{12, 25, 50, 100}, {1}})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The child of a first open: opens (or only reads) the library once, the main window made as at
// start-up and shown with the library's list.
int firstOpenChild(int argc, char** argv)
{
    return firstRun::child(
        argc, argv, [](const QString& path) { libraryMan::openLibrary(path); }, readLines,
        [] { return libraryMan::getSongCount() > 0; }, 0);
}

}

int main(int argc, char** argv)
{
    if (firstRun::isChild(argc, argv))
        return firstOpenChild(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--close") == 0)
        return closeChild(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    const auto app = startBenchProgram(argc, argv, dir);
    // Any question would stop a timed run: answer it and say so. A file without line breaks
    // is opened on purpose (it is not a library, and its one record has no end).
    dialogs::setResponder([](const dialogs::Question& q) -> QVariant {
        if (q.text.startsWith("This does not appear to be a Velloquin Library file.") ||
            q.text.contains("The library file ends inside a song record"))
            return dialogs::vbYes;
        if (q.kind == dialogs::Kind::SaveFile && q.title == "Merge Libraries")
            return g_mergedName;
        if (q.text == "Merge complete, load the new (merged) library file now?")
            return dialogs::vbNo;
        if (q.text == "No results found")
            return dialogs::vbOK;
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(q.text));
        return dialogs::vbCancel;
    });

    printLoad("at the start");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printLoad("at the end");
    libraryMan::closeLibrary(false);
    return 0;
}
