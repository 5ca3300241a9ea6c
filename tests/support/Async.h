#pragma once

#include <QCoroTask>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <chrono>
#include <utility>

namespace halvane::test {

// Drives a coroutine to completion on this thread's event loop and returns its result.
template <typename T> T await(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

inline void await(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

// Runs the event loop until `done()` holds or the time runs out; returns whether it held.
template <typename Pred> bool spinUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

} // namespace halvane::test
