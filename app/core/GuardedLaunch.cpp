#include "app/core/GuardedLaunch.h"

#include "app/core/ErrorHandler.h"
#include "app/core/StackTrace.h"

namespace detail {

void reportFailure(std::exception_ptr error) noexcept {
    ErrorHandler::instance().handleError(error, currentStackTrace(2));
}

} // namespace detail

void launchGuarded(QCoro::Task<void> task) {
    launchGuarded([task = std::move(task)]() mutable { return std::move(task); });
}
