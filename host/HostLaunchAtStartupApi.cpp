/*
 * Turns the login-item calls of the bridge into operations on the system's login item. Reading and
 * changing the setting go through supportedLoginItem, which throws when there is none. A change
 * also updates the hidden-start flag that AppDelegate reads at launch.
 */
#include "host/HostLaunchAtStartupApi.h"

#include "host/AppDelegate.h"
#include "host/WarnIfNotSaved.h"
#include "host/bridge/WrapError.h"
#include "platform/BridgeError.h"

namespace host {

HostLaunchAtStartupApi::HostLaunchAtStartupApi(LoginItem* loginItem, PreferencesStore& preferences)
    : _loginItem(loginItem)
    , _preferences(preferences) {}

QCoro::Task<bool> HostLaunchAtStartupApi::launchAtStartupIsEnabled() {
    co_return supportedLoginItem().isEnabled();
}

QCoro::Task<void> HostLaunchAtStartupApi::launchAtStartupSetEnabled(bool enabled) {
    // Fetched first, so an unsupported system fails before anything is changed.
    LoginItem& loginItem = supportedLoginItem();
    if (const Result<void> done = enabled ? loginItem.registerItem() : loginItem.unregisterItem(); !done)
        throwFailure(done.failure());
    // The login item is made or gone all the same; only a hidden start's flag is not kept.
    warnIfNotSaved(_preferences.setBool(AppDelegate::shouldStartHiddenKey, enabled));
    co_return;
}

QCoro::Task<bool> HostLaunchAtStartupApi::checkAndConsumeLoginItemLaunch() {
    try {
        // Reports whether the item is enabled, not how this launch began; a missing item gives
        // false instead of an error.
        co_return _loginItem && _loginItem->isEnabled();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> HostLaunchAtStartupApi::markNextLaunchAsLoginItem() {
    co_return;
}

LoginItem& HostLaunchAtStartupApi::supportedLoginItem() const {
    if (!_loginItem)
        throw BridgeError(QStringLiteral("UNSUPPORTED"), QStringLiteral("Requires macOS 13+"));
    return *_loginItem;
}

} // namespace host
