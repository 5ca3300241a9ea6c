/*
 * Puts a Qt message handler and a terminate handler in front of the ones already set, and keeps
 * those to call afterwards. Critical and fatal messages go to ErrorHandler with a stack trace, and
 * other messages go straight on. A per-thread flag marks a report in progress, so messages raised
 * by it take the usual way.
 */
#include "app/core/ErrorHooks.h"

#include "app/core/ErrorHandler.h"
#include "platform/StackTrace.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

QtMessageHandler previousMessageHandler = nullptr;
std::terminate_handler previousTerminate = nullptr;
// A report that itself raises a Qt message must not come round again.
thread_local bool reporting = false;

void passOn(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (previousMessageHandler) {
        previousMessageHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    std::fflush(stderr);
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool isError = type == QtCriticalMsg || type == QtFatalMsg;
    if (!isError || reporting) {
        passOn(type, context, message);
        return;
    }
    reporting = true;
    ErrorHandler::instance().handleError(message, currentStackTrace());
    reporting = false;
    // Qt aborts after a fatal message; the usual output says why first.
    if (type == QtFatalMsg)
        passOn(type, context, message);
}

[[noreturn]] void handleTerminate() {
    // Termination during a report on this thread skips a second report. The flag stays set because
    // the process ends here.
    if (!reporting) {
        reporting = true;
        ErrorHandler::instance().handleError(std::current_exception(), currentStackTrace());
    }
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

} // namespace

void installErrorHooks() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // A second installation would store handleMessage as its own predecessor, and passOn would
    // then recurse without end.
    previousMessageHandler = qInstallMessageHandler(handleMessage);
    previousTerminate = std::set_terminate(handleTerminate);
}
