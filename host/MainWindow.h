#pragma once

#include "host/AppDelegate.h"
#include "host/HostAppLifecycleApi.h"
#include "host/HostFacilities.h"
#include "host/HostLaunchAtStartupApi.h"
#include "host/HostPowerCommandsApi.h"
#include "platform/HostEngine.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

namespace host {

// The window the application library draws into. Creating it starts the engine that runs the
// library and connects the bridge; it shows nothing itself, the library decides visibility.
// Closing it only hides it, unless the application is ending or handles the close itself.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Runs the application library with the engine; called once, from the event loop.
    using ApplicationEntry = std::function<void(HostEngine& engine)>;

    // `arguments` are the command-line arguments without the program name.
    MainWindow(AppDelegate& delegate, HostFacilities facilities, ApplicationEntry entry,
               QStringList arguments, QWidget* parent = nullptr);
    ~MainWindow() override;

    HostEngine& engine() { return *_engine; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void startEngine(ApplicationEntry entry, QStringList arguments);
    void scheduleSystemEventsWarmUp();
    void installBridgeHandlers();
    void registerPlatformFacilities();

    AppDelegate& _delegate;
    HostFacilities _facilities;
    std::unique_ptr<HostEngine> _engine;
    std::unique_ptr<HostPowerCommandsApi> _powerCommandsApi;
    std::unique_ptr<HostLaunchAtStartupApi> _launchAtStartupApi;
    std::unique_ptr<HostAppLifecycleApi> _appLifecycleApi;
};

} // namespace host
