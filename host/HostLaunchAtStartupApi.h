#pragma once

#include "host/LoginItem.h"
#include "host/bridge/LaunchAtStartupApi.h"
#include "platform/PreferencesStore.h"

namespace host {

// The application's login item for the application. A host without a login-item facility
// (macOS before 13) answers "UNSUPPORTED".
class HostLaunchAtStartupApi : public LaunchAtStartupApi {
public:
    // `loginItem` may be null: this system has no login items.
    HostLaunchAtStartupApi(LoginItem* loginItem, PreferencesStore& preferences);

    QCoro::Task<bool> launchAtStartupIsEnabled() override;
    // Registers or unregisters the item; on success an application that starts with the
    // system starts hidden, and one that no longer does starts visible.
    QCoro::Task<void> launchAtStartupSetEnabled(bool enabled) override;
    // Never fails.
    QCoro::Task<bool> checkAndConsumeLoginItemLaunch() override;
    QCoro::Task<void> markNextLaunchAsLoginItem() override;

private:
    LoginItem& supportedLoginItem() const;

    LoginItem* _loginItem;
    PreferencesStore& _preferences;
};

} // namespace host
