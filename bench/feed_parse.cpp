// Parsing feed replies: a small feed of many items, and replies of hostile shapes (titles left
// open, deep nesting, one long line) from 128 KB up to the 32 MB a fetch keeps. And whole fetches
// of 32 MB from a server on 127.0.0.1, with the longest stretch the window could not answer.
#include "benchHome.h"
#include "core/toolBox.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "podcasts/rssMan.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

QString repeated(const char* unit, qint64 bytes)
{
    const QByteArray u(unit);
    return QString::fromLatin1(u.repeated(bytes / u.size()));
}

// The parser alone on a reply's bytes.
void parse(benchmark::State& state, const QString& reply)
{
    const QByteArray bytes = reply.toUtf8();
    const rssMan::feedContext context{.fileTypes = {"mp3"}};
    for (auto _ : state) {
        const rssMan::parsedFeed found = rssMan::parseFeed(bytes, QString(), context);
        benchmark::DoNotOptimize(found.items.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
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
    QString reply = "<rss><channel><title>Show</title>\n";
    for (int i = 0; i < 1000; ++i)
        reply += QString("<item>\n <title>Episode %1</title>\n <author>Ann</author>\n <pubDate>Mon, 1 Jun 2009</pubDate>\n"
                         " <enclosure url=\"http://h/ep%1.mp3\" length=\"1234\" type=\"audio/mpeg\"/>\n</item>\n")
                     .arg(i);
    parse(state, reply + "</channel></rss>\n");
}

// A server on 127.0.0.1, in a thread of its own, that answers every request with one reply and
// closes the connection.
class replyServer : public QThread {
public:
    explicit replyServer(QByteArray reply) : m_reply(std::move(reply))
    {
        start();
        m_ready.acquire();
    }
    ~replyServer() override
    {
        quit();
        wait();
    }
    QString address() const { return "http://127.0.0.1:" + QString::number(m_port) + "/big.xml"; }

protected:
    void run() override
    {
        QTcpServer server;
        for (quint16 port = 24000; port <= 32767 && !server.isListening(); port += 53)
            server.listen(QHostAddress::LocalHost, port);
        m_port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* c = server.nextPendingConnection())
                QObject::connect(c, &QTcpSocket::readyRead, c, [this, c] {
                    if (!c->readAll().contains("\r\n\r\n") || c->property("answered").toBool())
                        return;
                    c->setProperty("answered", true);
                    c->write(m_reply);
                    c->disconnectFromHost();
                });
        });
        m_ready.release();
        exec();
    }

private:
    QByteArray m_reply;
    QSemaphore m_ready;
    quint16 m_port = 0;
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A whole fetch of a 32 MB reply: the longest time (and work) between two turns of the message
// loop, read after one more turn. Shapes: 0 a page in UTF-8, 1 short lines that are not UTF-8,
// 2 the page in chunks of 8 KB (the whole reply, framing and all, under the cap).
void BM_FetchAtTheCap(benchmark::State& state)
{
    const QByteArray unit = state.range(0) != 1 ? QByteArray("<p>Caf\xC3\xA9 <a href=\"http://h/page.html\">\xC3\x89pisode</a></p>\n")
                                                : QByteArray("<p>Caf\xE9</p>\n");
    const QByteArray last = "<item><enclosure url=\"http://h/last.mp3\"/></item>";
    QByteArray reply;
    if (state.range(0) == 2) {
        constexpr int chunk = 8192;
        const qint64 size = rssMan::kMaxReplyBytes - 300 - (rssMan::kMaxReplyBytes / chunk + 1) * 12;
        const QByteArray body = unit.repeated(size / unit.size()) + last;
        reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (qsizetype i = 0; i < body.size(); i += chunk) {
            const QByteArray piece = body.mid(i, chunk);
            reply += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        reply += "0\r\n\r\n";
    } else {
        const QByteArray body = unit.repeated((rssMan::kMaxReplyBytes - 300) / unit.size()) + last;
        reply = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    const replyServer server(reply);
    listman::switchMode(4); // the list's first showing is no work of the fetch
    // A virtual machine held up by its host counts the stall in the thread's CPU time too: the
    // best fetch's longest stretch is the code's own, the worst may hold such a stall.
    double longest = 0, longestCpu = 0, bestCpu = 1e9;
    for (auto _ : state) {
        rssMan::reset();
        QElapsedTimer wall;
        double cpu = threadCpuMs();
        double thisCpu = 0;
        int turns = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, static_cast<double>(wall.nsecsElapsed()) / 1e6);
            thisCpu = std::max(thisCpu, threadCpuMs() - cpu);
            longestCpu = std::max(longestCpu, thisCpu);
            wall.restart();
            cpu = threadCpuMs();
            ++turns;
        });
        tick.start(1);
        wall.start();
        rssMan::addFeed(server.address());
        for (const int seen = turns; turns == seen;)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        bestCpu = std::min(bestCpu, thisCpu);
        if (rssMan::getFileCount() != 1)
            state.SkipWithError("the fetch did not list the last item");
    }
    state.counters["longest_stretch_ms"] = longest;
    state.counters["longest_stretch_cpu_ms"] = longestCpu;
    state.counters["best_fetch_longest_cpu_ms"] = bestCpu;
    state.SetBytesProcessed(state.iterations() * rssMan::kMaxReplyBytes);
}

// The RSS list scrolled a row at a time and drawn, with the title of one item 8 MB long in the
// reply (closed only at its end): thread CPU of the slowest step.
void BM_ScrollPastALongTitle(benchmark::State& state)
{
    QString reply = "<rss><channel>\n<item><title>" + repeated("Long ", 8 << 20) +
                    "</title><enclosure url=\"http://h/long.mp3\"/></item>\n";
    for (int i = 2; i <= 40; ++i)
        reply += QString("<item><title>Show %1</title><enclosure url=\"http://h/s%1.mp3\"/></item>\n").arg(i);
    rssMan::reset();
    rssMan::parseFeedData(reply + "</channel></rss>\n");
    frmMain* f = frmMain::get();
    listman::switchMode(4);
    f->show();
    double slowest = 0;
    for (auto _ : state) {
        for (const int top : {2, 1}) {
            const double cpu = threadCpuMs();
            f->sldTopItem->setValue(top);
            f->grid->repaint();
            QCoreApplication::processEvents();
            slowest = std::max(slowest, threadCpuMs() - cpu);
        }
    }
    state.counters["slowest_step_cpu_ms"] = slowest;
    f->hide();
    rssMan::reset();
}

constexpr qint64 kMB = 1 << 20;
BENCHMARK(BM_UnclosedTitles)->Arg(128 << 10)->Arg(512 << 10)->Arg(32 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclosedTitleLines)->Arg(512 << 10)->Arg(32 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepNesting)->Arg(512 << 10)->Arg(32 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLongLine)->Arg(512 << 10)->Arg(32 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThousandItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollPastALongTitle)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchAtTheCap)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);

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
