#pragma once

#include "app/generated/macos_native_api.g.h"

#include <functional>

class NetworkInfoService;
class WindowManager;

// The application's answer to the host's "opened again" (a click on the Dock icon): the reply
// goes back at once, then the monitor starts and the window is shown and focused.
class AppReopenHandler : public AppReopenApi {
public:
    AppReopenHandler(NetworkInfoService& network, WindowManager& windowManager);

    // Throws when the work cannot be scheduled; the channel turns that into the error reply.
    void onAppReopen() override;

    // Tests: runs on the event loop in place of the real scheduling.
    using Scheduler = std::function<void(std::function<void()> work)>;
    void setScheduler(Scheduler scheduler) { _scheduler = std::move(scheduler); }

private:
    NetworkInfoService& _network;
    WindowManager& _windowManager;
    Scheduler _scheduler;
};
