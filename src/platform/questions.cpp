#include "platform/questions.h"
#include "platform/Application.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/ui.h"
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace questions {

struct Asking::State : QObject {
    QPointer<QWidget> window;
    std::function<void()> onAnswered;
    bool shown = false;
    bool answered = false;

    // Waiting for the user: shown and not yet answered. (A window answered without being shown,
    // as a scripted responder answers it, keeps nothing waiting.)
    bool pending() const { return window && shown && !answered; }

    void answer()
    {
        if (answered)
            return;
        answered = true;
        if (onAnswered)
            onAnswered();
    }

    // The window's own events tell when the user answered: it hides once a button closed it. A
    // window manager's minimise hides it too (a hide Qt tells as spontaneous): that answers
    // nothing, and the question still stands.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window) {
            if (event->type() == QEvent::Show)
                shown = true;
            else if (event->type() == QEvent::Hide && shown && !event->spontaneous())
                answer();
        }
        return false;
    }
};

namespace {
// The questions asked now, the first asked first.
std::vector<Asking::State*> g_open;
// Counts dropWaiting: a wait that began before the latest drop is answered as closed.
unsigned g_drops = 0;

bool standsBefore(const Asking::State* s)
{
    // A question of the open question's own window (its OK checked) is part of answering it.
    return s->pending() && !Application::handlingEventOf(s->window);
}
}

bool awaitTurn()
{
    const unsigned drops = g_drops;
    waitWhile([drops] {
        // The question that stands before this one stays in sight while this one waits, also where
        // a window manager had minimised it with its owner: the user answers it first.
        for (const Asking::State* s : g_open)
            if (standsBefore(s) && s->window->isMinimized())
                ui::showRestored(s->window);
        return drops == g_drops && std::any_of(g_open.cbegin(), g_open.cend(), standsBefore);
    });
    return drops == g_drops && !Application::programEnded();
}

void dropWaiting() { ++g_drops; }

Asking::Asking(QWidget* window, std::function<void()> onAnswered) : m_state(new State)
{
    m_state->window = window;
    m_state->onAnswered = std::move(onAnswered);
    if (window) {
        window->installEventFilter(m_state);
        // Gone without an answer: the caller keeps the answer of a window closed without one.
        QObject::connect(window, &QObject::destroyed, m_state, [s = m_state] { s->answered = true; });
    }
    g_open.push_back(m_state);
}

Asking::~Asking()
{
    std::erase(g_open, m_state);
    delete m_state;
}

void Asking::finish() { m_state->answer(); }

int askModal(QWidget* window, const std::function<void()>& onAnswered)
{
    if (!window || !awaitTurn())
        return 0;
    Asking asking(window, onAnswered);
    const int result = dialogs::showModal(window);
    asking.finish();
    return result;
}

}
