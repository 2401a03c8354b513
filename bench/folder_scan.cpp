// Folder scan speed: trees of 3,000 and 20,000 small tagged MP3 files in folders of 100, scanned
// into an empty library through the real command processor. Times the whole scan and its parts
// (the listing command, reading the listing, the tag pass); the listing and the whole scan are
// set beside their floor, `find` over the same tree (wall time: the listing runs in a process of
// its own). The steps set beside a floor run round by round with it, and print the least,
// median and most ratio of the two (see BesideFloor).
#include "benchHome.h"
#include "mainwindow/frmMain.h"
#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/dirListing.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/textfile.h"
#include "song/song.h"
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kPerFolder = 100;
struct Tree {
    QString root; // Windows path
    QString hostRoot;
};
std::map<int, Tree> g_trees; // by their number of files

QByteArray textFrame(const char* id, const QByteArray& text)
{
    const QByteArray body = QByteArray(1, 0) + text;
    const int n = body.size();
    return QByteArray(id) + char(n >> 24) + char(n >> 16) + char(n >> 8) + char(n) + QByteArray(2, 0) + body;
}

// An ID3v2.3 tag, a few MPEG frames and an ID3v1 tag: about 2 KB.
QByteArray tinyMp3(int folder, int n)
{
    const QByteArray frames = textFrame("TIT2", "Title " + QByteArray::number(n)) +
                              textFrame("TPE1", "Artist " + QByteArray::number(folder)) +
                              textFrame("TALB", "Album " + QByteArray::number(folder)) + textFrame("TRCK", QByteArray::number(n));
    const int size = frames.size();
    QByteArray out = "ID3" + QByteArray(1, 3) + QByteArray(2, 0) + char((size >> 21) & 0x7F) + char((size >> 14) & 0x7F) +
                     char((size >> 7) & 0x7F) + char(size & 0x7F) + frames;
    QByteArray frame(417, 0);
    frame[0] = char(0xFF), frame[1] = char(0xFB), frame[2] = char(0x90);
    for (int i = 0; i < 4; ++i)
        out += frame;
    QByteArray v1 = "TAG" + QByteArray(125, 0);
    v1.replace(3, 7, "Title " + QByteArray::number(n % 10));
    return out + v1;
}

Tree makeTree(const QString& host, int folders)
{
    for (int f = 0; f < folders; ++f) {
        const QString dir = host + QString("/Artist %1/Album %2").arg(f / 10).arg(f);
        QDir().mkpath(dir);
        for (int n = 1; n <= kPerFolder; ++n) {
            QFile file(dir + QString("/%1 Song number %2.mp3").arg(n, 2, 10, QChar('0')).arg(n));
            if (file.open(QIODevice::WriteOnly))
                file.write(tinyMp3(f, n));
        }
    }
    return {drives::toWindows(host), host};
}

QTemporaryDir* g_dir = nullptr;

// The tree of state.range(0) files, made on first use.
const Tree& tree(benchmark::State& state)
{
    const int files = int(state.range(0));
    if (!g_trees.count(files)) {
        g_trees[files] = makeTree(g_dir->filePath(QString("music%1").arg(files)), files / kPerFolder);
        std::printf("tree: %d folders of %d files under %s\n", files / kPerFolder, kPerFolder,
                    qPrintable(g_trees[files].root));
        std::fflush(stdout);
    }
    return g_trees.at(files);
}

QString listingFile() { return App::Path() + "\\dir.lst"; }

// The listing as a scan makes it: the thread launched, then waited for as the scan waits.
void runListing(const Tree& t)
{
    fs::remove(listingFile());
    clsThread thread;
    thread.launch(libraryMan::scanCommand(libraryMan::ListingLayout::NT, t.root, toolBox::fileTypes(), listingFile()), 300);
    thread.wait();
}

qsizetype find(const Tree& t)
{
    QProcess p;
    p.start("find", {t.hostRoot, "-type", "f", "-name", "*.mp3"});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().count('\n');
}

// The floor of a scan's listing and tag pass: find, then each file's head and tail read.
qsizetype findReadingHeads(const Tree& t)
{
    QProcess p;
    p.start("find", {t.hostRoot, "-type", "f", "-name", "*.mp3"});
    p.waitForFinished(-1);
    const QList<QByteArray> paths = p.readAllStandardOutput().split('\n');
    qsizetype read = 0;
    char head[4096], tail[128];
    for (const QByteArray& path : paths) {
        if (path.isEmpty())
            continue;
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd < 0)
            continue;
        read += ::pread(fd, head, sizeof head, 0) > 0;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size > off_t(sizeof tail))
            ::pread(fd, tail, sizeof tail, st.st_size - off_t(sizeof tail));
        ::close(fd);
    }
    return read;
}

void BM_FindReadingHeads(benchmark::State& state)
{
    qsizetype files = 0;
    for (auto _ : state)
        files = findReadingHeads(tree(state));
    state.counters["files"] = double(files);
    state.counters["us_per_file"] = benchmark::Counter(double(files) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The listing's walk of the tree in this process: what the command processor's "dir" does
// before it writes, with its looks at the entries and the zone counted.
void BM_ListingWalk(benchmark::State& state)
{
    const dirListing::Looks before = dirListing::looks();
    size_t files = 0, entries = 0;
    for (auto _ : state) {
        dirListing::WalkOptions o;
        o.recursive = true;
        o.byName = true;
        int dirCount = 0;
        files = 0;
        for (const dirListing::Folder& f : dirListing::walk(tree(state).root, tree(state).hostRoot, o, dirCount))
            files += f.files.size();
        entries = files + size_t(dirCount);
    }
    state.counters["files"] = double(files);
    state.counters["looks_per_entry"] =
        double(dirListing::looks().entries - before.entries) / double(state.iterations()) / double(entries);
    state.counters["zone_reads"] = double(dirListing::looks().zones);
    state.counters["us_per_file"] = benchmark::Counter(double(files) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Find(benchmark::State& state)
{
    qsizetype files = 0;
    for (auto _ : state)
        files = find(tree(state));
    state.counters["files"] = double(files);
}

void BM_Listing(benchmark::State& state)
{
    BesideFloor costs;
    for (auto _ : state) {
        state.PauseTiming();
        const StepCost floor = measure([&] { find(tree(state)); });
        state.ResumeTiming();
        costs.add(measure([&] { runListing(tree(state)); }), floor);
    }
    costs.report(state);
    state.counters["listing_KB"] = double(fs::length(listingFile())) / 1024.0;
}

// The command processor alone on the same command, without the thread's once-a-second look.
void BM_ListingCommandAlone(benchmark::State& state)
{
    const QString batch = App::Path() + "\\direct.bat";
    textfile::writeLines(batch, {libraryMan::scanCommand(libraryMan::ListingLayout::NT, tree(state).root,
                                                         toolBox::fileTypes(), listingFile())});
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        p.start(App::binDir() + "/../bin/vqcmd", {fs::host(batch)});
        p.waitForFinished(-1);
        if (p.exitStatus() != QProcess::NormalExit || p.error() != QProcess::UnknownError)
            state.SkipWithError("vqcmd did not run");
    }
    state.counters["listing_KB"] = double(fs::length(listingFile())) / 1024.0;
    state.counters["us_per_file"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ParseListing(benchmark::State& state)
{
    runListing(tree(state));
    size_t files = 0;
    for (auto _ : state) {
        QStringList lines;
        textfile::readLines(listingFile(), lines);
        files = libraryMan::parseListing(lines, libraryMan::ListingLayout::NT, toolBox::fileTypes()).size();
    }
    state.counters["files"] = double(files);
}

// The tag pass alone: what the scan does for each new song after the listing.
void BM_TagsAlone(benchmark::State& state)
{
    runListing(tree(state));
    QStringList lines;
    textfile::readLines(listingFile(), lines);
    const auto files = libraryMan::parseListing(lines, libraryMan::ListingLayout::NT, toolBox::fileTypes());
    int tagged = 0;
    for (auto _ : state) {
        tagged = 0;
        for (const auto& f : files) {
            song s;
            s.init(1, f.size, f.shortName, f.longName, f.folder, false, QString(), QString());
            s.analyizeID3();
            tagged += s.getID3TagVersion() > 0;
            if (s.artist().isEmpty())
                s.guessArtistName();
            if (s.album().isEmpty())
                s.guessAlbumName();
            if (s.title().isEmpty())
                s.guessSongTitle();
        }
    }
    state.counters["tagged"] = tagged;
}

void BM_WholeScan(benchmark::State& state)
{
    libraryMan::setAddRoot(tree(state).root);
    // The main window made and its first events handled, as at start-up: none of that is the
    // scan's.
    frmMain::get();
    QCoreApplication::processEvents();
    BesideFloor costs;
    TurnWatch turns;
    OutsideWatch outside;
    double unanswered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        const StepCost floor = measure([&] { findReadingHeads(tree(state)); });
        state.ResumeTiming();
        turns.start();
        outside.start();
        costs.add(measure([] { libraryMan::addToLibrary(); }), floor);
        outside.stop();
        turns.stop();
        unanswered = std::max(unanswered, outside.mostMs());
    }
    if (libraryMan::getSongCount() != state.range(0))
        state.SkipWithError("the scan did not find every file");
    costs.report(state);
    turns.report(state);
    // The longest the window went unanswered, seen from outside.
    state.counters["most_unanswered_ms"] = unanswered;
    state.counters["songs"] = libraryMan::getSongCount();
}

BENCHMARK(BM_Find)->Arg(3000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FindReadingHeads)->Arg(3000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ListingWalk)->Arg(3000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Listing)->Arg(3000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ListingCommandAlone)->Arg(3000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ParseListing)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TagsAlone)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WholeScan)->Arg(3000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const auto app = startBenchProgram(argc, argv, dir);
    toolBox::clearFileTypes();
    toolBox::saveFileType(1, "mp3");
    toolBox::saveFileType(2, "ogg");
    toolBox::saveFileType(3, "wma");
    mainModule::setOSName("XP");
    frmSettings::get()->chkNoDissolve->setChecked(true);
    // The scan's one question is answered No; anything else is reported.
    dialogs::setResponder([](const dialogs::Question& q) -> QVariant {
        if (q.text == "Done, save library now?")
            return dialogs::vbNo;
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(q.text));
        return dialogs::vbCancel;
    });

    g_dir = &dir;

    printLoad("at the start");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printLoad("at the end");
    libraryMan::closeLibrary(false);
    return 0;
}
