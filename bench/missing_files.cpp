// Steps over songs whose files are gone, with the list shown, measured from outside (a thread posts
// a stamped event to the window every 2 ms; see OutsideWatch) beside a floor of what the step must
// at least do:
// - the scan for missing files of a library of 10,000 songs in artist folders that are gone, beside
//   a music folder of 2,000 artist folders that are there (and, for the count, without them),
//   beside one look at each song's file;
// - Play of the same 10,000 songs checkmarked (every file gone), beside the same looks;
// - the open of a playlist of 1,000,000 files that are gone, beside reading its lines, with the
//   lines and bytes its load adds to the debug log;
// - the settings write that ends the first open of a library, beside the same bytes written and put
//   on the disk on the window's thread: how long the window's thread spends in it, and how long the
//   write takes aside.
// Each prints the load it ran at.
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
#include "song/song.h"
#include <QSaveFile>
#include <benchmark/benchmark.h>
#include <sys/stat.h>

namespace {

QTemporaryDir* g_dir = nullptr;
constexpr int kSongs = 10000;
constexpr int kArtists = 2000;

QString music() { return g_dir->filePath("music"); }

// The music folder: kArtists artist folders of an album each, or none.
void makeMusic(int artists)
{
    QDir(music()).removeRecursively();
    QDir().mkpath(music());
    for (int i = 0; i < artists; ++i)
        QDir().mkpath(music() + "/Artist " + QString::number(i) + "/Album");
}

// A library of kSongs songs in artist folders that are gone, beside the music folder.
QString library()
{
    const QString host = g_dir->filePath("missing.vql");
    if (QFile::exists(host))
        return drives::toWindows(host);
    const QByteArray folder = drives::toWindows(music()).toUtf8();
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    for (int i = 1; i <= kSongs; ++i) {
        const QByteArray n = QByteArray::number(i);
        b += "<song>\r\n IDnum:" + QByteArray::number(100000000 + i) + "\r\n title:Title " + n +
             "\r\n duration:3:00\r\n size:4000000\r\n path:" + folder + "\\Gone " + QByteArray::number(i % 1500) +
             "\\Album\r\n longFilename:" + n + " Title " + n + ".mp3\r\n checked:false\r\n</song>\r\n";
    }
    QFile f(host);
    if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size())
        return QString();
    return drives::toWindows(host);
}

bool openLibrary()
{
    if (libraryMan::getSongCount() == kSongs)
        return true;
    libraryMan::closeLibrary(false);
    libraryMan::openLibrary(library());
    libraryMan::setDirty(false);
    return libraryMan::getSongCount() == kSongs;
}

// One look at each song's file by its host path: what a step over the files must at least do.
void lookAtEach()
{
    int there = 0;
    struct stat st {};
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        there += ::stat(drives::hostBytes(drives::toHost(libraryMan::songAt(n)->fullFilenameWithPath(false))).constData(),
                        &st) == 0;
    benchmark::DoNotOptimize(there);
}

// The library shown in the main window.
void showLibrary()
{
    frmMain* f = frmMain::get();
    listman::switchMode(0);
    f->show();
    QApplication::processEvents();
}

// Runs the step beside the floor round by round, `before` making each round's start alike.
void besideFloor(benchmark::State& state, const std::function<void()>& floor, const std::function<void()>& step,
                 const std::function<void()>& before)
{
    printLoad("before");
    BesideFloor costs;
    OutsideWatch outside;
    double unanswered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        before();
        const StepCost f = measure(floor);
        QApplication::processEvents();
        state.ResumeTiming();
        outside.start();
        const StepCost s = measure(step);
        outside.stop();
        unanswered = std::max(unanswered, outside.mostMs());
        costs.add(s, f);
    }
    costs.report(state);
    state.counters["most_unanswered_ms"] = unanswered;
    printLoad("after");
}

void uncheckAll()
{
    libraryMan::clearFilter(true);
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        libraryMan::songAt(n)->setChecked("false");
}

// The scan for missing files beside state.range(0) artist folders.
void BM_MissingFilesScan(benchmark::State& state)
{
    makeMusic(int(state.range(0)));
    if (!openLibrary()) {
        state.SkipWithError("the library did not open");
        return;
    }
    showLibrary();
    besideFloor(state, lookAtEach, [] { libraryMan::checkMissingSongs(); }, uncheckAll);
    int checked = 0;
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        checked += libraryMan::songAt(n)->checked();
    state.counters["missing"] = checked;
    uncheckAll();
}

// Play of every song checkmarked, every file gone.
void BM_PlayCheckedSongsWhoseFilesAreGone(benchmark::State& state)
{
    makeMusic(kArtists);
    if (!openLibrary()) {
        state.SkipWithError("the library did not open");
        return;
    }
    showLibrary();
    besideFloor(state, lookAtEach, [] { libraryMan::playCheckedSongs(); },
                [] {
                    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
                        libraryMan::songAt(n)->setChecked("true");
                });
    uncheckAll();
}

// The open of a playlist of state.range(0) files that are gone, the playlist shown; the lines and
// bytes the open adds to the debug log.
void BM_OpenPlaylistOfMissingFiles(benchmark::State& state)
{
    const int entries = int(state.range(0));
    const QString host = g_dir->filePath("missing.m3u");
    {
        QByteArray b = "#EXTM3U\n";
        b.reserve(qsizetype(entries) * 90);
        const QByteArray gone = g_dir->filePath("gone").toUtf8();
        for (int i = 1; i <= entries; ++i)
            b += "#EXTINF:200,Artist - Song " + QByteArray::number(i) + "\n" + gone + "/Album " +
                 QByteArray::number(i % 997) + "/" + QByteArray::number(i) + " Song.mp3\n";
        QFile f(host);
        if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size()) {
            state.SkipWithError("the playlist could not be written");
            return;
        }
    }
    const QString path = drives::toWindows(host);
    frmMain* f = frmMain::get();
    listman::switchMode(3);
    f->show();
    QApplication::processEvents();
    const QString log = g_dir->filePath("prog/debug.log");
    qint64 logBytes = 0, logLines = 0;
    besideFloor(
        state,
        [&] {
            QStringList lines;
            textfile::readLines(path, lines);
            benchmark::DoNotOptimize(lines);
        },
        [&] { playlistMan::loadPlaylistContents(path); },
        [&] {
            playlistMan::reset();
            QFile::remove(log);
        });
    QFile written(log);
    if (written.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = written.readAll();
        logBytes = bytes.size();
        logLines = bytes.count('\n');
    }
    state.counters["entries"] = playlistMan::getSongCount();
    state.counters["log_lines"] = double(logLines);
    state.counters["log_bytes"] = double(logBytes);
    playlistMan::reset();
    f->hide();
    QApplication::processEvents();
}

// The settings write that ends the first open of a library: the time the window's thread spends in
// it (its CPU and wall time, and the longest stretch seen from outside), and the time until the
// write is on the disk (written_ms), beside the same bytes written through a temporary file and
// put on the disk on the window's thread, as every change of the settings was written before.
void BM_FirstOpenSettingsWrite(benchmark::State& state)
{
    printLoad("before");
    BesideFloor costs;
    OutsideWatch outside;
    double unanswered = 0;
    std::vector<double> written;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        registry::waitWritten();
        const QString value = "C:\\Music\\library " + QString::number(++round) + ".vql";
        QByteArray bytes;
        QFile current(registry::filePath());
        if (current.open(QIODevice::ReadOnly))
            bytes = current.readAll();
        const StepCost floor = measure([&] {
            QSaveFile f(g_dir->filePath("floor.ini"));
            if (f.open(QIODevice::WriteOnly)) {
                f.write(bytes);
                f.flush();
                ::fdatasync(int(f.handle()));
                f.commit();
            }
        });
        QApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer sinceCall;
        sinceCall.start();
        outside.start();
        const StepCost call = measure([&] { registry::saveSetting("velloquin", "general", "libraryFile", value); });
        QApplication::processEvents();
        outside.stop();
        registry::waitWritten();
        written.push_back(double(sinceCall.nsecsElapsed()) / 1e6);
        unanswered = std::max(unanswered, outside.mostMs());
        costs.add(call, floor);
    }
    costs.report(state);
    state.counters["most_unanswered_ms"] = unanswered;
    BesideFloor::spread(state, "written_ms", written);
    printLoad("after");
}

BENCHMARK(BM_MissingFilesScan)->Arg(kArtists)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlayCheckedSongsWhoseFilesAreGone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpenPlaylistOfMissingFiles)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FirstOpenSettingsWrite)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}

int main(int argc, char** argv)
{
    QTemporaryDir dir(QDir::homePath() + "/.vq-bench-XXXXXX"); // on the disk, as a user's files are
    g_dir = &dir;
    const auto app = startBenchProgram(argc, argv, dir);
    dialogs::setResponder([](const dialogs::Question& q) -> QVariant {
        if (q.text.startsWith("You already have song(s) checked"))
            return dialogs::vbYes;
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(q.text));
        return dialogs::vbCancel;
    });
    frmMain::get();
    frmSettings::get();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    libraryMan::closeLibrary(false);
    registry::waitWritten();
    return 0;
}
