// The cost of handing events to a window's controls: the plain application object against the
// program's own, which notes whose events are being handled.
#include "platform/Application.h"
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace {
bool g_own = false;

// A window of 200 labels; each iteration sends a mouse move to one of them.
void BM_SendEvent(benchmark::State& state)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    std::vector<QLabel*> labels;
    for (int i = 0; i < 200; ++i) {
        labels.push_back(new QLabel(QString::number(i), &window));
        layout->addWidget(labels.back());
    }
    size_t i = 0;
    for (auto _ : state) {
        QLabel* target = labels[i++ % labels.size()];
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    }
    state.SetLabel(g_own ? "program's application object" : "plain QApplication");
}
BENCHMARK(BM_SendEvent);

// A deferred deletion of a window of 200 labels, with no event of it running.
void BM_DeleteLaterOfAWindow(benchmark::State& state)
{
    for (auto _ : state) {
        auto* window = new QWidget();
        for (int i = 0; i < 200; ++i)
            new QLabel(window);
        window->deleteLater();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetLabel(g_own ? "program's application object" : "plain QApplication");
}
BENCHMARK(BM_DeleteLaterOfAWindow);
}

// "--plain" measures with a plain QApplication.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bool plain = false;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--plain")
            plain = true;
    std::unique_ptr<QApplication> app;
    if (plain)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<Application>(argc, argv);
    g_own = !plain;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
