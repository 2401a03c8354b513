#pragma once
// Every command of a window run in turn as the user runs it, with the list it works on shown at
// its largest, each beside a floor of its own in the same run: the CPU the window's thread spent,
// the wall clock, the longest stretch the window went unanswered seen from outside (a thread
// posting stamped events every 2 ms) and the most CPU between two turns of the loop. Every
// question the command puts is answered as a user who declines would answer it (Cancel, No, no
// file chosen, a modal window closed), unless the sweep is given answers of its own; every
// window the command leaves open is closed before the next command. Each command prints a line,
// and a row of a Markdown table is appended to the file VELLOQUIN_SWEEP_TABLE names.
#include "benchHome.h"
#include "platform/Application.h"
#include "platform/dialogs.h"
#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <set>

namespace sweep {

// The text of a menu entry as shown, without its accelerator marks.
inline QString shownText(const QString& text)
{
    QString t = text;
    t.replace("&&", "\x01");
    t.remove('&');
    t.replace("\x01", "&");
    return t;
}

// Every command of a menu, depth first, as (menu path as shown, action): separators, submenus'
// own entries and entries without an object name are left out.
inline void menuCommands(QMenu* menu, const QString& path, std::vector<std::pair<QString, QAction*>>& out)
{
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        const QString here = path + " > " + shownText(a->text());
        if (a->menu())
            menuCommands(a->menu(), here, out);
        else
            out.emplace_back(here, a);
    }
}
inline std::vector<std::pair<QString, QAction*>> menuCommands(QMenuBar* bar)
{
    std::vector<std::pair<QString, QAction*>> out;
    for (QAction* a : bar->actions())
        if (a->menu())
            menuCommands(a->menu(), shownText(a->text()), out);
    return out;
}

// What one command cost.
struct Figure {
    QString window, command;
    StepCost step, floor;
    double unansweredMs = 0;   // the longest stretch seen from outside
    double mostCpuTurnMs = 0;  // the most CPU between two turns of the loop
    bool ended = true;         // its work ended within the sweep's wait
    QStringList asked;         // the questions it put, and how they were answered
    QString note;
};

class Sweep {
public:
    // An answer of the sweep's own for a question, or nullopt for the declining user's.
    using Answers = std::function<std::optional<QVariant>(const dialogs::Question&)>;

    explicit Sweep(QString window) : m_window(std::move(window))
    {
        dialogs::setResponder([this](const dialogs::Question& q) { return answer(q); });
    }
    ~Sweep() { dialogs::setResponder({}); }

    void setAnswers(Answers answers) { m_answers = std::move(answers); }
    // The longest a command's work is waited for after its trigger returned (default 600 s).
    void setWaitLimitMs(int ms) { m_waitLimitMs = ms; }

    // Runs floor, then the command (trigger, then a wait until done() holds, the loop turning
    // meanwhile; by default until the program no longer refuses the user's input), measured from
    // the trigger to its end; closes what it left open. The figure is printed and kept.
    Figure run(const QString& command, const std::function<void()>& trigger, const std::function<void()>& floor,
               const std::function<bool()>& done = {}, const QString& note = QString())
    {
        Figure fig;
        fig.window = m_window;
        fig.command = command;
        fig.note = note;
        const std::set<QWidget*> openBefore = shownWindows();
        m_current = &fig;
        dialogs::setResponder([this](const dialogs::Question& q) { return answer(q); });
        fig.floor = measure(floor);
        OutsideWatch outside;
        TurnWatch turns;
        QElapsedTimer waited;
        outside.start();
        turns.start();
        fig.step = measure([&] {
            trigger();
            waited.start();
            while (!(done ? done() : !Application::userInputRefused())) {
                if (waited.elapsed() > m_waitLimitMs) {
                    fig.ended = false;
                    break;
                }
                // The outside watch's events wake the wait at least every 2 ms.
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            }
        });
        turns.stop();
        outside.stop();
        fig.unansweredMs = outside.mostMs();
        fig.mostCpuTurnMs = turns.mostCpuMs();
        closeNewWindows(openBefore);
        QCoreApplication::processEvents();
        m_current = &m_between;
        print(fig);
        m_figures.push_back(fig);
        return fig;
    }
    // The same for an action of a menu, triggered as a click on it does.
    Figure run(const QString& command, QAction* action, const std::function<void()>& floor,
               const std::function<bool()>& done = {}, const QString& note = QString())
    {
        if (!action || !action->isEnabled() || !action->isVisible()) {
            Figure fig;
            fig.window = m_window;
            fig.command = command;
            fig.note = !action ? "no such entry" : "not offered (greyed or hidden) in this state";
            fig.ended = false;
            print(fig);
            m_figures.push_back(fig);
            return fig;
        }
        return run(command, [action] { action->trigger(); }, floor, done, note);
    }
    const std::vector<Figure>& figures() const { return m_figures; }

private:
    QVariant answer(const dialogs::Question& q)
    {
        Figure& fig = *m_current;
        std::optional<QVariant> given;
        if (m_answers)
            given = m_answers(q);
        QVariant a;
        if (given) {
            a = *given;
        } else {
            switch (q.kind) {
            case dialogs::Kind::MsgBox: {
                const int set = q.buttons & 7;
                a = set == dialogs::vbOKOnly ? dialogs::vbOK
                    : set == dialogs::vbYesNo ? dialogs::vbNo
                    : set == dialogs::vbAbortRetryIgnore ? dialogs::vbAbort
                                                         : dialogs::vbCancel;
                break;
            }
            case dialogs::Kind::Modal:
                a = 0; // closed
                if (q.window)
                    QTimer::singleShot(0, q.window, [w = q.window] { w->close(); });
                break;
            default:
                a = QString();
            }
        }
        QString shown = q.text.isEmpty() ? q.title : q.text;
        if (q.kind == dialogs::Kind::Modal && q.window)
            shown = q.window->windowTitle();
        shown = shown.simplified().left(80);
        fig.asked << QString("%1 → %2").arg(shown, a.toString());
        return a;
    }
    static std::set<QWidget*> shownWindows()
    {
        std::set<QWidget*> s;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                s.insert(w);
        return s;
    }
    static void closeNewWindows(const std::set<QWidget*>& before)
    {
        // A window's close may delete other windows (its own, unloaded with it): each is looked
        // at only while it still lives.
        std::vector<QPointer<QWidget>> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            shown.emplace_back(w);
        for (const QPointer<QWidget>& w : shown)
            if (w && w->isVisible() && !before.count(w.data()) && !qobject_cast<QMenu*>(w.data()))
                w->close();
        QCoreApplication::processEvents();
    }
    static void print(const Figure& f)
    {
        const double ratio = f.floor.cpuMs > 0 ? f.step.cpuMs / f.floor.cpuMs : 0;
        std::printf("SWEEP | %s | %s | CPU %.1f ms | wall %.1f ms | floor CPU %.1f ms | x %.2f | most CPU between turns "
                    "%.1f ms | unanswered %.1f ms |%s %s | %s\n",
                    qPrintable(f.window), qPrintable(f.command), f.step.cpuMs, f.step.wallMs, f.floor.cpuMs, ratio,
                    f.mostCpuTurnMs, f.unansweredMs, f.ended ? "" : " NOT ENDED", qPrintable(f.note),
                    qPrintable(f.asked.join("; ")));
        std::fflush(stdout);
        const QByteArray table = qgetenv("VELLOQUIN_SWEEP_TABLE");
        if (table.isEmpty())
            return;
        QFile out(QString::fromLocal8Bit(table));
        if (!out.open(QIODevice::Append))
            return;
        const QString row = !f.ended && f.step.wallMs == 0
            ? QString("| %1 | %2 | | | | | | %3 |\n").arg(f.window, f.command, f.note)
            : QString("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8%9 |\n")
                  .arg(f.window, f.command, QString::number(f.step.cpuMs, 'f', 0), QString::number(f.floor.cpuMs, 'f', 0),
                       QString::number(ratio, 'f', 2), QString::number(f.mostCpuTurnMs, 'f', 0),
                       QString::number(f.unansweredMs, 'f', 0), f.ended ? QString() : "not ended; ", f.note);
        out.write(row.toUtf8());
    }

    QString m_window;
    Answers m_answers;
    int m_waitLimitMs = 600000;
    std::vector<Figure> m_figures;
    Figure m_between;               // questions put between commands (a setup's)
    Figure* m_current = &m_between;
};

} // namespace sweep
