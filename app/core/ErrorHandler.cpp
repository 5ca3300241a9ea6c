/*
 * Formats an error text, or the text taken from an exception, into one message and sends it to the
 * logger, or to standard output while no logger is set.
 */
#include "app/core/ErrorHandler.h"

#include "foundation/services/LoggerService.h"

#include <cstdio>

ErrorHandler& ErrorHandler::instance() {
    static ErrorHandler handler;
    return handler;
}

// The pointer is kept without ownership, so the logger must outlive its use here; null brings back
// standard output.
void ErrorHandler::setLogger(LoggerService* logger) {
    _logger = logger;
}

void ErrorHandler::handleError(const QString& error, const QString& stackTrace) noexcept {
    try {
        // Both values go in with one arg call, so a "%2" inside the error text stays as it is.
        const QString message = QStringLiteral("❌ Unhandled error: %1\n%2").arg(error, stackTrace);
        if (_logger) {
            _logger->log(message, QStringLiteral("ErrorHandler"), LogLevel::error);
        } else {
            std::fputs(message.toUtf8().constData(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
    } catch (...) {
        // Reporting must never become a second failure.
    }
}

void ErrorHandler::handleError(std::exception_ptr error, const QString& stackTrace) noexcept {
    try {
        handleError(describe(error), stackTrace);
    } catch (...) {
    }
}

QString ErrorHandler::describe(std::exception_ptr error) {
    // Rethrowing a null exception_ptr is undefined behaviour, so null is answered first.
    if (!error)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
