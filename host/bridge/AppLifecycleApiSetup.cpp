/*
 * Connects the Dock and termination operations to their bridge channels. Each handler ignores its
 * request and turns the task of the API into an empty result.
 */
#include "host/bridge/AppLifecycleApiSetup.h"

#include "host/bridge/HostBridge.h"

namespace host {

void AppLifecycleApiSetup::setUp(BinaryMessenger& binaryMessenger, AppLifecycleApi* api,
                                 const QString& messageChannelSuffix) {
    // A null `api` replaces the operation with an empty one, which makes serveBridgeOperation
    // remove the handler. The lambdas below are then dropped uncalled, so the null pointer is not
    // used.
    const auto serve = [&](const QString& method, BridgeOperation operation) {
        serveBridgeOperation(binaryMessenger,
                             bridgeChannelName("AppLifecycleApi", method, messageChannelSuffix),
                             api ? std::move(operation) : nullptr);
    };
    serve("allowTermination", [api](const MessageValue&) { return noResult(api->allowTermination()); });
    serve("terminateApp", [api](const MessageValue&) { return noResult(api->terminateApp()); });
    serve("showInDock", [api](const MessageValue&) { return noResult(api->showInDock()); });
    serve("hideFromDock", [api](const MessageValue&) { return noResult(api->hideFromDock()); });
}

} // namespace host
