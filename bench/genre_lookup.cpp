// The genre number of a tag's genre text, as a player sync asks it for every song: names as
// taggers write them, and long texts a tag or the library's genre line can hold.
#include "core/mainModule.h"
#include <QString>
#include <benchmark/benchmark.h>

namespace {

QString repeated(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

void lookUp(benchmark::State& state, const QString& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(mainModule::getGenreNumber(text));
}

void BM_TaggersNames(benchmark::State& state)
{
    const QString names[] = {"Rock", "Hip-Hop/Rap", "pop rock", "Drum & Bass", "K-Pop", "Singer/Songwriter",
                             "Christian & Gospel", "Alternative Rock", "Gangsta Rap", "Space Polka / Jazz"};
    for (auto _ : state)
        for (const QString& n : names)
            benchmark::DoNotOptimize(mainModule::getGenreNumber(n));
}

void BM_AmpersandsOf1024(benchmark::State& state) { lookUp(state, QString(1024, u'&')); }
void BM_PartsOf512(benchmark::State& state) { lookUp(state, repeated("x/", 512)); }
void BM_WordsOf4096(benchmark::State& state) { lookUp(state, repeated("Space ", 4096)); }
void BM_OneWordOfAMegabyte(benchmark::State& state) { lookUp(state, QString(1 << 20, u'x')); }

}

BENCHMARK(BM_TaggersNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AmpersandsOf1024)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PartsOf512)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_WordsOf4096)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_OneWordOfAMegabyte)->Unit(benchmark::kMillisecond)->MinTime(0.5);

int main(int argc, char** argv)
{
    mainModule::initGenreTable();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
