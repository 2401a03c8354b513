#include "lists/songListImpl.h"
#include <QElapsedTimer>
#include <QTimer>

template class songList<song>;

// ---- Bulk changes

namespace {
int g_bulkDepth = 0;
int g_quietDepth = 0; // the changes now that draw only at their end
struct waitingDraw {
    const void* key;
    std::function<void()> draw;
};
std::vector<waitingDraw> g_waiting; // in the order first asked for
QElapsedTimer g_sinceDraw;          // since the last waiting draw was made
quint64 g_drawsMeanwhile = 0;
QStringList g_said; // the messages that wait to be said (see say)

// Makes the draws that wait (each may ask for more; they wait for the next time).
void drawWaiting()
{
    std::vector<waitingDraw> now;
    now.swap(g_waiting);
    g_sinceDraw.start();
    // Once the program has ended nobody sees the window: nothing more is drawn or said.
    if (Application::programEnded()) {
        g_said.clear();
        return;
    }
    for (waitingDraw& w : now)
        w.draw();
}

// The draw made while a change lasts: a timer fires only when the window answers, so it draws
// at most once a turn of the loop.
QTimer& meanwhileTimer()
{
    static QTimer* timer = [] {
        auto* t = new QTimer();
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, [] {
            if (g_bulkDepth == 0 || g_quietDepth > 0 || g_waiting.empty())
                return;
            ++g_drawsMeanwhile;
            drawWaiting();
        });
        return t;
    }();
    return *timer;
}
}

bulkChange::bulkChange(bool drawMeanwhile) : m_drawMeanwhile(drawMeanwhile)
{
    if (g_bulkDepth++ == 0)
        g_sinceDraw.start();
    if (!m_drawMeanwhile)
        ++g_quietDepth;
}

bulkChange::~bulkChange()
{
    if (!m_drawMeanwhile)
        --g_quietDepth;
    if (--g_bulkDepth > 0)
        return;
    if (QCoreApplication::instance())
        meanwhileTimer().stop();
    // The draws asked for at the end itself wait for nothing more.
    while (!g_waiting.empty())
        drawWaiting();
}

bool bulkChange::active() { return g_bulkDepth > 0; }

void bulkChange::drawNow()
{
    if (g_bulkDepth == 0 || g_waiting.empty())
        return;
    ++g_drawsMeanwhile;
    drawWaiting();
}

bool bulkChange::defer(const void* key, std::function<void()> draw)
{
    if (g_bulkDepth == 0)
        return false;
    const bool waits = std::any_of(g_waiting.begin(), g_waiting.end(), [key](const waitingDraw& w) { return w.key == key; });
    if (!waits)
        g_waiting.push_back({key, std::move(draw)});
    if (g_quietDepth == 0 && QCoreApplication::instance() && !meanwhileTimer().isActive())
        meanwhileTimer().start(int(std::clamp<qint64>(kDrawEveryMs - g_sinceDraw.elapsed(), 0, kDrawEveryMs)));
    return true;
}

bool bulkChange::turnIfDue()
{
    if (msSinceEvents() >= songList<song>::kSortTurnMs) {
        if (!m_held) {
            m_held = std::make_unique<QObject>();
            Application::refuseUserInput(m_held.get());
        }
        doEvents();
    }
    return !Application::programEnded();
}

quint64 bulkChange::drawsMeanwhile() { return g_drawsMeanwhile; }

void bulkChange::say(const QString& text)
{
    const bool first = g_said.isEmpty();
    g_said << text;
    if (!first)
        return;
    const auto sayWaiting = [] { mainModule::setStatuses(std::exchange(g_said, {}), false); };
    if (!defer(&g_said, sayWaiting))
        sayWaiting();
}

// ---- Add runs

namespace {
int g_addRuns = 0;
quint64 g_addRun = 0;
}

addRun::addRun(bool drawMeanwhile) : m_bulk(drawMeanwhile)
{
    if (g_addRuns++ == 0)
        ++g_addRun;
}

addRun::~addRun() { --g_addRuns; }

quint64 addRun::current() { return g_addRuns > 0 ? g_addRun : 0; }
