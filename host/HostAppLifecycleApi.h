#pragma once

#include "host/HostApplication.h"
#include "host/bridge/AppLifecycleApi.h"
#include "platform/PreferencesStore.h"

namespace host {

// The Dock icon and the end of the process for the application. Never fails.
class HostAppLifecycleApi : public AppLifecycleApi {
public:
    HostAppLifecycleApi(HostApplication& application, PreferencesStore& preferences);

    QCoro::Task<void> allowTermination() override;
    // Grants quit requests and asks to quit once the reply has left.
    QCoro::Task<void> terminateApp() override;
    QCoro::Task<void> showInDock() override;
    // Also makes the next launches start hidden.
    QCoro::Task<void> hideFromDock() override;

private:
    HostApplication& _application;
    PreferencesStore& _preferences;
};

} // namespace host
