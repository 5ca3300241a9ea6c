/*
 * Runs the start in three steps: Bootstrap::init, the root screen, then
 * Bootstrap::handleStartupBehavior. A throw in the first ends the run in FallbackApp; a throw in
 * either later step is reported to ErrorHandler, so a root screen that fails does not keep the
 * startup behaviour from running. The exception and a stack trace are taken inside each handler
 * and dealt with after it.
 */
#include "app/core/AppMain.h"

#include "app/core/ErrorHandler.h"
#include "app/presentation/FallbackApp.h"
#include "foundation/di/ServiceLocator.h"
#include "foundation/services/LoggerService.h"
#include "platform/HostEngine.h"
#include "platform/StackTrace.h"

#include <QCoreApplication>
#include <QWidget>

AppMain::AppMain(HostEngine& engine, Options options)
    : _engine(engine)
    , _supportEmail(std::move(options.supportEmail))
    , _runRootScreen(std::move(options.runRootScreen))
    , _bootstrap(std::make_unique<Bootstrap>(engine, std::move(options.bootstrap))) {}

AppMain::~AppMain() = default;

QCoro::Task<void> AppMain::run() {
    std::exception_ptr failure;
    QString stack;
    bool first = false;
    try {
        first = co_await _bootstrap->init(_engine.arguments());
    } catch (...) {
        failure = std::current_exception();
        stack = currentStackTrace();
    }
    if (failure) {
        ErrorHandler::instance().handleError(failure, stack);
        showFallbackApp(ErrorHandler::describe(failure));
        co_return;
    }
    if (!first) {
        // Another copy runs and shows its window. The host refuses plain quit requests.
        QCoreApplication::exit(0);
        co_return;
    }

    // The logger comes from the registry, which init fills, so this cannot move ahead of it.
    ErrorHandler::instance().setLogger(&locator().get<LoggerService>());

    if (_runRootScreen) {
        try {
            _runRootScreen(_engine, *_bootstrap);
        } catch (...) {
            failure = std::current_exception();
            stack = currentStackTrace();
        }
        if (failure) {
            ErrorHandler::instance().handleError(failure, stack);
            // Cleared so that the check after the last step does not report this failure a second
            // time.
            failure = nullptr;
        }
    }

    try {
        co_await _bootstrap->handleStartupBehavior();
    } catch (...) {
        failure = std::current_exception();
        stack = currentStackTrace();
    }
    if (failure)
        ErrorHandler::instance().handleError(failure, stack);
}

void AppMain::tearDown() {
    _fallbackApp.reset();
}

void AppMain::showFallbackApp(const QString& error) {
    // Hidden so that the fallback screen stands alone; the host may have no window when the start
    // failed.
    if (QWidget* window = _engine.window())
        window->hide();
    _fallbackApp = std::make_unique<FallbackApp>(error, _supportEmail);
    _fallbackApp->show();
    _fallbackApp->raise();
    _fallbackApp->activateWindow();
}
