#pragma once

#include <QCoroTask>

namespace host {

// The application's login item, served by the host. An operation fails by throwing; see
// wrapError for how the failure reaches the application.
class LaunchAtStartupApi {
public:
    virtual ~LaunchAtStartupApi() = default;

    virtual QCoro::Task<bool> launchAtStartupIsEnabled() = 0;
    virtual QCoro::Task<void> launchAtStartupSetEnabled(bool enabled) = 0;
    virtual QCoro::Task<bool> checkAndConsumeLoginItemLaunch() = 0;
    virtual QCoro::Task<void> markNextLaunchAsLoginItem() = 0;
};

} // namespace host
