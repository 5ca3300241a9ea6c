#pragma once

#include <QCoroTask>

namespace host {

// Dock visibility and leaving the process, served by the host. An operation fails by throwing;
// see wrapError for how the failure reaches the application.
class AppLifecycleApi {
public:
    virtual ~AppLifecycleApi() = default;

    virtual QCoro::Task<void> allowTermination() = 0;
    virtual QCoro::Task<void> terminateApp() = 0;
    virtual QCoro::Task<void> showInDock() = 0;
    virtual QCoro::Task<void> hideFromDock() = 0;
};

} // namespace host
