#include "app/presentation/GuardedWidget.h"

#include "app/core/ErrorHandler.h"
#include "platform/StackTrace.h"
#include "app/presentation/ErrorWidgetScreen.h"

namespace guardedWidget {

namespace {
QString supportEmail;
}

void setSupportEmail(const QString& email) {
    supportEmail = email;
}

QWidget* replacementFor(std::exception_ptr error, QWidget* parent) {
    // Reported as the framework reports a failed build: through the global handler.
    ErrorHandler::instance().handleError(error, currentStackTrace());
    return new ErrorWidgetScreen(ErrorHandler::describe(error), supportEmail, parent);
}

} // namespace guardedWidget
