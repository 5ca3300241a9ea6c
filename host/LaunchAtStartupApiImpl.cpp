/*
 * Serves the login-item calls from an optional LoginItem. Reading or changing the setting goes
 * through _supportedLoginItem, which throws "UNSUPPORTED" when there is no item, while the launch
 * check answers false instead.
 */
#include "host/LaunchAtStartupApiImpl.h"

#include "host/AppDelegate.h"
#include "platform/BridgeError.h"

namespace host {

LaunchAtStartupApiImpl::LaunchAtStartupApiImpl(LoginItem* loginItem, PreferencesStore& preferences)
    : _loginItem(loginItem)
    , _preferences(preferences) {}

QCoro::Task<bool> LaunchAtStartupApiImpl::launchAtStartupIsEnabled() {
    co_return _supportedLoginItem().isEnabled();
}

QCoro::Task<void> LaunchAtStartupApiImpl::launchAtStartupSetEnabled(bool enabled) {
    // Resolved first, so that without a login item the call throws before the preference is
    // written.
    LoginItem& loginItem = _supportedLoginItem();
    if (enabled)
        loginItem.registerItem();
    else
        loginItem.unregisterItem();
    _preferences.setBool(AppDelegate::shouldStartHiddenKey, enabled);
    co_return;
}

QCoro::Task<bool> LaunchAtStartupApiImpl::checkAndConsumeLoginItemLaunch() {
    // A missing item and an exception both give false. Nothing is consumed: asking again gives the
    // same answer while the entry is unchanged.
    try {
        co_return _loginItem && _loginItem->isEnabled();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> LaunchAtStartupApiImpl::markNextLaunchAsLoginItem() {
    co_return;
}

LoginItem& LaunchAtStartupApiImpl::_supportedLoginItem() const {
    if (!_loginItem)
        throw BridgeError(QStringLiteral("UNSUPPORTED"), QStringLiteral("Requires macOS 13+"));
    return *_loginItem;
}

} // namespace host
