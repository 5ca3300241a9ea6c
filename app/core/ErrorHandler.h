#pragma once

#include <QString>
#include <exception>

class LoggerService;

// The one sink for errors that nothing else caught: uncaught exceptions of background tasks,
// state-machine handlers and framework warnings. It only reports them, and never throws.
class ErrorHandler {
public:
    static ErrorHandler& instance();

    // Until the registry holds the logger, reports go to standard output.
    void setLogger(LoggerService* logger);

    void handleError(const QString& error, const QString& stackTrace) noexcept;
    // The text of the exception (or "unknown error"); no stack trace is available for it.
    void handleError(std::exception_ptr error, const QString& stackTrace = {}) noexcept;

    static QString describe(std::exception_ptr error);

private:
    ErrorHandler() = default;
    LoggerService* _logger = nullptr;
};
