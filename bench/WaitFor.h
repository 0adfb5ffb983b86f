#pragma once
#include <QElapsedTimer>
#include <QTest>

#include <functional>

namespace bench {

// Lets the event loop turn until `cond` holds or `timeoutMs` has passed; whether it came.
inline bool waitFor(const std::function<bool()>& cond, int timeoutMs, int stepMs = 5)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(stepMs);
    }
    return true;
}

}  // namespace bench
