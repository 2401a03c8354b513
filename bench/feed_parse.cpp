// Parsing feed replies: a small feed of many items, and replies of hostile shapes (titles left
// open, deep nesting, one long line) from 128 KB up to the 32 MB a fetch keeps.
#include "benchHome.h"
#include "core/toolBox.h"
#include "mainwindow/frmMain.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "podcasts/rssMan.h"
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QString repeated(const char* unit, qint64 bytes)
{
    const QByteArray u(unit);
    return QString::fromLatin1(u.repeated(bytes / u.size()));
}

void parse(benchmark::State& state, const QString& reply)
{
    for (auto _ : state) {
        rssMan::reset();
        rssMan::parseFeedData(reply);
        benchmark::DoNotOptimize(rssMan::getFileCount());
    }
    state.SetBytesProcessed(state.iterations() * reply.size());
}

void BM_UnclosedTitles(benchmark::State& state) { parse(state, repeated("<title>x", state.range(0))); }

void BM_UnclosedTitleLines(benchmark::State& state) { parse(state, repeated("<title>x\n", state.range(0))); }

void BM_DeepNesting(benchmark::State& state)
{
    const qint64 half = state.range(0) / 2;
    parse(state, repeated("<item><a>", half) + "<enclosure url=\"http://h/a.mp3\"/>" + repeated("</a></item>", half));
}

void BM_OneLongLine(benchmark::State& state)
{
    parse(state, "<item><title>" + QString(state.range(0), u'y') + "</title><enclosure url=\"http://h/a.mp3\"/></item>");
}

// 1,000 items as a host writes them.
void BM_ThousandItems(benchmark::State& state)
{
    QString reply = "HTTP/1.1 200 OK\r\n\r\n<rss><channel><title>Show</title>\n";
    for (int i = 0; i < 1000; ++i)
        reply += QString("<item>\n <title>Episode %1</title>\n <author>Ann</author>\n <pubDate>Mon, 1 Jun 2009</pubDate>\n"
                         " <enclosure url=\"http://h/ep%1.mp3\" length=\"1234\" type=\"audio/mpeg\"/>\n</item>\n")
                     .arg(i);
    parse(state, reply + "</channel></rss>\n");
}

constexpr qint64 kMB = 1 << 20;
BENCHMARK(BM_UnclosedTitles)->Arg(128 << 10)->Arg(512 << 10)->Arg(32 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclosedTitleLines)->Arg(512 << 10)->Arg(32 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepNesting)->Arg(512 << 10)->Arg(32 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLongLine)->Arg(512 << 10)->Arg(32 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThousandItems)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const auto app = startBenchProgram(argc, argv, dir);
    toolBox::clearFileTypes();
    toolBox::saveFileType(1, "mp3");
    toolBox::reloadFileTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rssMan::reset();
    frmMain::unload();
    return 0;
}
