/*
 * Connects the login-item operations to their bridge channels. Boolean answers go through
 * boolResult and the others through noResult; only launchAtStartupSetEnabled reads its request,
 * which enabledArgument checks first.
 */
#include "host/bridge/LaunchAtStartupApiSetup.h"

#include "host/bridge/HostBridge.h"
#include "platform/BridgeError.h"

namespace {

// The request of launchAtStartupSetEnabled is [enabled]; anything else is answered with a
// failure instead of being guessed at.
bool enabledArgument(const MessageValue& request) {
    const MessageValue::List* arguments = request.asList();
    // The emptiness test must come before front(), which is undefined on an empty list. A request
    // that is no list, an empty list and a first element that is no boolean all leave `enabled`
    // null and throw.
    const bool* enabled = arguments && !arguments->empty() ? arguments->front().asBool() : nullptr;
    if (!enabled)
        throw BridgeError(
            QStringLiteral("invalid-argument"),
            QStringLiteral("launchAtStartupSetEnabled expects [enabled] with a boolean, got %1.")
                .arg(request.toString()));
    return *enabled;
}

} // namespace

namespace host {

void LaunchAtStartupApiSetup::setUp(BinaryMessenger& binaryMessenger, LaunchAtStartupApi* api,
                                    const QString& messageChannelSuffix) {
    // With a null `api` each channel gets an empty operation, which removes its handler.
    const auto serve = [&](const QString& method, BridgeOperation operation) {
        serveBridgeOperation(binaryMessenger,
                             bridgeChannelName("LaunchAtStartupApi", method, messageChannelSuffix),
                             api ? std::move(operation) : nullptr);
    };
    serve("launchAtStartupIsEnabled",
          [api](const MessageValue&) { return boolResult(api->launchAtStartupIsEnabled()); });
    serve("launchAtStartupSetEnabled", [api](const MessageValue& request) {
        // The argument is checked before the API is called, so a malformed request changes
        // nothing. The throw happens before a task exists and is still answered as an error.
        return noResult(api->launchAtStartupSetEnabled(enabledArgument(request)));
    });
    serve("checkAndConsumeLoginItemLaunch",
          [api](const MessageValue&) { return boolResult(api->checkAndConsumeLoginItemLaunch()); });
    serve("markNextLaunchAsLoginItem",
          [api](const MessageValue&) { return noResult(api->markNextLaunchAsLoginItem()); });
}

} // namespace host
