#pragma once
#include <QDir>
#include <QObject>
#include <QTimer>
#include <functional>

// Steps a fixed clock between batches. While a batch runs (its lock file lies in the program
// folder) the clock stands still; whenever none runs it moves on a second. `between` runs at
// that moment: after the batch's work. The program also learns of a batch's end from the file
// system, so it may look at what the batch did before `between` has run: a test that needs
// `between` first tells such a run apart and makes it again.
class BatchSteps {
public:
    BatchSteps(const QString& programFolder, std::function<void()> advanceASecond, std::function<void()> between)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [programFolder, advanceASecond, between] {
            if (!QDir(programFolder).entryList({"~*.lck"}, QDir::Files).isEmpty())
                return;
            between();
            advanceASecond();
        });
        m_timer.start(2);
    }

private:
    QTimer m_timer;
};
