// Library file speed: makes a library of 100,000 songs with realistic field lengths, then
// times reading its lines without parsing (the floor), opening it, and saving it.
#include "benchHome.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "song/song.h"
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

namespace {

constexpr int kSongs = 100000;
QString g_path; // Windows path of the library file

double residentMB(const char* field)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<int>(strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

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

// The library file as the program writes it.
QByteArray makeLibraryText()
{
    std::mt19937 rng(7);
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    b.reserve(kSongs * 900);
    auto key = [&b](const char* k, const QByteArray& v) { b += ' '; b += k; b += ':'; b += v; b += "\r\n"; };
    for (int i = 1; i <= kSongs; ++i) {
        const QByteArray artist = words(rng, 2), album = words(rng, 3), title = words(rng, 3);
        const QByteArray id = QByteArray::number(10000 + i % 86400) + QByteArray::number(10000 + rng() % 89999);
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

void BM_ReadLinesFloor(benchmark::State& state)
{
    for (auto _ : state) {
        QByteArray bytes;
        fs::readAll(g_path, bytes);
        textIn in(std::move(bytes));
        qsizetype chars = 0;
        while (!in.atEnd())
            chars += in.readLine().size();
        benchmark::DoNotOptimize(chars);
    }
}

void BM_OpenLibrary(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        state.ResumeTiming();
        libraryMan::openLibrary(g_path);
    }
    if (libraryMan::getSongCount() != kSongs)
        state.SkipWithError("the library did not load");
    state.counters["songs"] = libraryMan::getSongCount();
    state.counters["rss_MB"] = residentMB("VmRSS:");
    state.counters["peak_rss_MB"] = residentMB("VmHWM:");
}

void BM_SaveLibrary(benchmark::State& state)
{
    if (libraryMan::getSongCount() != kSongs)
        libraryMan::openLibrary(g_path);
    for (auto _ : state)
        libraryMan::saveLibrary();
    state.counters["file_MB"] = static_cast<double>(fs::length(g_path)) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = residentMB("VmHWM:");
}

void BM_IdLookups(benchmark::State& state)
{
    if (libraryMan::getSongCount() != kSongs)
        libraryMan::openLibrary(g_path);
    int n = 0;
    for (auto _ : state) {
        const QString id = libraryMan::songAt(1 + n % kSongs)->IDnum();
        benchmark::DoNotOptimize(libraryMan::getSongNumByID(id));
        ++n;
    }
}

void BM_NewSongIds(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(toolBox::makeRandomID());
}

BENCHMARK(BM_NewSongIds);
BENCHMARK(BM_ReadLinesFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IdLookups);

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

    g_path = drives::toWindows(dir.filePath("library.vql"));
    fs::writeAll(g_path, makeLibraryText());
    std::printf("library of %d songs: %.1f MB\n", kSongs, static_cast<double>(fs::length(g_path)) / (1024.0 * 1024.0));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    libraryMan::closeLibrary(false);
    return 0;
}
