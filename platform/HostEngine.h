#pragma once

#include "platform/BinaryMessenger.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

// What the host hands the application library when it starts it: the bridge to the host, the
// command-line arguments and the facilities the host registered for it (its main window, which
// the application's window management drives). The host keeps it for the life of the process.
class HostEngine {
public:
    explicit HostEngine(QStringList arguments)
        : _arguments(std::move(arguments)) {}

    HostEngine(const HostEngine&) = delete;
    HostEngine& operator=(const HostEngine&) = delete;

    BinaryMessenger& binaryMessenger() { return _binaryMessenger; }
    // Without the program name.
    const QStringList& arguments() const { return _arguments; }

    // The host's main window; none until the host has registered it.
    QWidget* window() const { return _window; }
    void registerWindow(QWidget& window) { _window = &window; }

private:
    BinaryMessenger _binaryMessenger;
    QStringList _arguments;
    QPointer<QWidget> _window;
};

extern "C" {
// The application library's one exported entry, `halvane_app_main`. The host calls it once, on
// the main thread, with its window and bridge in place; it returns at once and the application
// goes on on the event loop.
using HalvaneAppMain = void (*)(HostEngine* engine);
}

inline constexpr const char* halvaneAppMainSymbol = "halvane_app_main";
