#pragma once

#include "app/core/SingleInstance.h"

#include <QCoroTask>
#include <QStringList>
#include <functional>
#include <memory>

class HostEngine;
class WindowManager;

// The ordered start of the application: one copy per user, the minimised-start decision, the
// hidden window, the registry, the services; then the window or, on a minimised start, the
// server with the window hidden.
class Bootstrap {
public:
    // The minimised start asks the login item only in the macOS form; on Linux the autostart
    // entry passes "--minimized" itself.
    enum class Form { macOS, Linux };
    static Form currentForm();

    struct Options {
        // This user's port.
        quint16 singleInstancePort = SingleInstance::kDefaultPort;
        // The ports where other users' copies would listen; none: not asked.
        std::function<QList<quint16>()> otherUsersPorts;
        Form form = currentForm();
        // The process's own arguments after the program name.
        QStringList executableArguments;
        // The value of HALVANE_MINIMIZED; empty when unset.
        QString minimizedVariable;
        // Makes the window manager over the host's window.
        std::function<std::unique_ptr<WindowManager>(HostEngine&)> windowManager;
        // Fills the registry (the foundation's services, then the application's).
        std::function<QCoro::Task<void>()> registerServices;
        // Initialises the registered services.
        std::function<QCoro::Task<void>()> initServices;

        // The shipped start: this user's port (63291 for the first user), this system's form,
        // this process's arguments and environment, the registry and the services of the
        // application.
        static Options forThisProcess();
    };

    Bootstrap(HostEngine& engine, Options options);
    ~Bootstrap();

    // False when another copy runs: it has been asked to show its window and this process must
    // end with status 0 without touching anything else. A failure of the window or the
    // registry is thrown; a failure of the services' initialisation is printed.
    QCoro::Task<bool> init(QStringList args);

    // Minimised start: the server on the stored port, the window hidden. Otherwise, or when that
    // fails: the window shown and focused.
    QCoro::Task<void> handleStartupBehavior();

    static bool checkStartMinimized(const QStringList& args, const QStringList& executableArguments,
                                    const QString& minimizedVariable);

    // None before init has made it.
    WindowManager* windowManager() const { return _windowManager.get(); }

private:
    QCoro::Task<bool> checkMacOSAutoStart();
    void logStartupInfo(const QStringList& args) const;
    void initializeWindow();
    void configureHiddenWindow();
    QCoro::Task<void> showWindowInDock();
    void showRequested();

    HostEngine& _engine;
    Options _options;
    std::unique_ptr<SingleInstance> _singleInstance;
    std::unique_ptr<WindowManager> _windowManager;
    // A "SHOW" that came before the window was ready; honoured once the start is through.
    bool _showPending = false;
    bool _started = false;
};
