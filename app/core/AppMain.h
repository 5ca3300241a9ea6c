#pragma once

#include "app/core/Bootstrap.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

class FallbackApp;
class HostEngine;

// The application library's main: the ordered start, then either the running application or,
// when the start failed, FallbackApp as the whole application.
class AppMain {
public:
    struct Options {
        Bootstrap::Options bootstrap;
        // Shown by FallbackApp; empty leaves its contact line out.
        QString supportEmail;
        // Puts the root screen up once the start has its registry; not awaited.
        std::function<void(HostEngine& engine, Bootstrap& bootstrap)> runRootScreen;
    };

    AppMain(HostEngine& engine, Options options);
    ~AppMain();

    // Ends when the start is through (or has ended in FallbackApp, or in handing over to the
    // running copy, which ends the event loop with status 0).
    QCoro::Task<void> run();

    // Takes down the fallback screen; called when the event loop has ended, before the
    // application object goes.
    void tearDown();

    Bootstrap& bootstrap() { return *_bootstrap; }
    // None unless the start failed.
    FallbackApp* fallbackApp() const { return _fallbackApp.get(); }

private:
    void showFallbackApp(const QString& error);

    HostEngine& _engine;
    QString _supportEmail;
    std::function<void(HostEngine&, Bootstrap&)> _runRootScreen;
    std::unique_ptr<Bootstrap> _bootstrap;
    std::unique_ptr<FallbackApp> _fallbackApp;
};
