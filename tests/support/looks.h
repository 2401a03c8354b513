#pragma once
#include <QEventLoop>
#include <QTimer>
#include <functional>

// Looks at most `looks` times whether `done` holds, `everyMs` apart, the event loop running
// between looks; true once it holds. The bound is a count of looks, the same on every machine,
// and each look sleeps in the event loop for its whole interval: a bound against a wait that
// never ends, never a measure of how much gets done.
inline bool lookUntil(const std::function<bool()>& done, int looks, int everyMs = 50)
{
    for (int look = 0; look < looks; ++look) {
        if (done())
            return true;
        QEventLoop loop;
        QTimer::singleShot(everyMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}
