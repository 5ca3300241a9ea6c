#pragma once

#include <QString>
#include <utility>
#include <variant>

// The reason a step failed, in words for the log.
struct Failure {
    QString reason;
};

// What a step of the Qt half that can fail returns: its value, or the Failure that stopped it.
// Coroutines return QCoro::Task<Result<T>>. Expected failures (a program that will not start, a
// file that cannot be written) travel this way, never as exceptions; at the bridge they become
// BridgeError codes, which belong to the bridge's contract.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value)
        : _state(std::move(value)) {}
    Result(Failure failure)
        : _state(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(_state); }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    const T& value() const { return std::get<T>(_state); }
    const T& operator*() const { return value(); }
    // Empty when ok().
    QString reason() const { return ok() ? QString() : std::get<Failure>(_state).reason; }

private:
    std::variant<T, Failure> _state;
};

// A step with nothing to give back but success.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure)
        : _failure(std::move(failure.reason))
        , _failed(true) {}

    bool ok() const { return !_failed; }
    explicit operator bool() const { return ok(); }
    QString reason() const { return _failure; }

private:
    QString _failure;
    bool _failed = false;
};
