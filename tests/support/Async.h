#pragma once

#include <QCoroTask>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

namespace halvane::test {

namespace detail {

// QCoro::waitFor never returns when the task throws, so the exception is carried out as a value
// (wrapped: a task cannot return an exception_ptr itself).
struct Thrown {
    std::exception_ptr error;
};

template <typename T> QCoro::Task<Thrown> settle(QCoro::Task<T> task, std::optional<T>& result) {
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        co_return Thrown{std::current_exception()};
    }
    co_return Thrown{};
}

inline QCoro::Task<Thrown> settle(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        co_return Thrown{std::current_exception()};
    }
    co_return Thrown{};
}

} // namespace detail

// Drives a coroutine to completion on this thread's event loop and returns its result, or
// rethrows what it threw.
template <typename T> T await(QCoro::Task<T>&& task) {
    std::optional<T> result;
    if (const detail::Thrown thrown = QCoro::waitFor(detail::settle(std::move(task), result)); thrown.error)
        std::rethrow_exception(thrown.error);
    return std::move(*result);
}

inline void await(QCoro::Task<void>&& task) {
    if (const detail::Thrown thrown = QCoro::waitFor(detail::settle(std::move(task))); thrown.error)
        std::rethrow_exception(thrown.error);
}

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
