/*
 * Runs a ready-made task through the template overload, whose coroutine awaits it and passes an
 * exception to ErrorHandler with a stack trace.
 */
#include "app/core/GuardedLaunch.h"

#include "app/core/ErrorHandler.h"
#include "platform/StackTrace.h"

namespace detail {

void reportFailure(std::exception_ptr error) noexcept {
    ErrorHandler::instance().handleError(error, currentStackTrace());
}

} // namespace detail

void launchGuarded(QCoro::Task<void> task) {
    launchGuarded([task = std::move(task)]() mutable { return std::move(task); });
}
