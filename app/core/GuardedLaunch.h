#pragma once

#include <QCoroTask>
#include <exception>
#include <type_traits>
#include <utility>

// Starts a task that nobody awaits. QCoro drops the exception of such a task silently; here it
// reaches ErrorHandler instead. Every fire-and-forget task of the application starts through it.
void launchGuarded(QCoro::Task<void> task);

namespace detail {
void reportFailure(std::exception_ptr error) noexcept;

template <typename Factory> QCoro::Task<void> runGuarded(Factory factory) {
    try {
        co_await factory();
    } catch (...) {
        reportFailure(std::current_exception());
    }
}
} // namespace detail

// The same for a coroutine lambda: the lambda (and what it captured) lives until its task ends,
// which a temporary lambda called in place would not.
template <typename Factory>
requires std::is_invocable_r_v<QCoro::Task<void>, Factory>
void launchGuarded(Factory factory) {
    [[maybe_unused]] auto task = detail::runGuarded(std::move(factory));
}
