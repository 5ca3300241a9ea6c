#pragma once

#include <QString>
#include <system_error>
#include <utility>
#include <variant>

// The reason a step failed, in words for the log.
struct Failure {
    QString reason;
    // The operating system's own error, when the failure is the system's refusal: the host's
    // bridge answers such a failure as the system error it is.
    std::error_code systemError = {};
};

// The failure of a system call on `subject`, worded as std::system_error words it:
// "{subject}: {the system's message}".
inline Failure systemFailure(std::error_code error, const QString& subject) {
    return {QString::fromStdString(std::system_error(error, subject.toStdString()).what()), error};
}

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
    const T* operator->() const { return &value(); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }
    // Empty when ok().
    QString reason() const { return ok() ? QString() : std::get<Failure>(_state).reason; }
    // Only when !ok().
    const Failure& failure() const { return std::get<Failure>(_state); }

    // A result equals a value only when it holds that value.
    friend bool operator==(const Result& result, const T& value) {
        return result.ok() && result.value() == value;
    }

private:
    std::variant<T, Failure> _state;
};

// A step with nothing to give back but success.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure)
        : _failure(std::move(failure))
        , _failed(true) {}

    bool ok() const { return !_failed; }
    explicit operator bool() const { return ok(); }
    QString reason() const { return _failure.reason; }
    // Only when !ok().
    const Failure& failure() const { return _failure; }

private:
    Failure _failure;
    bool _failed = false;
};
