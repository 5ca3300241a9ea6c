/*
 * Connects shutdown, restart and sleep to their bridge channels. The requests carry nothing the
 * handlers read, and the reply waits until the task of the API has ended.
 */
#include "host/bridge/PowerCommandsApiSetup.h"

#include "host/bridge/HostBridge.h"

namespace host {

void PowerCommandsApiSetup::setUp(BinaryMessenger& binaryMessenger, PowerCommandsApi* api,
                                  const QString& messageChannelSuffix) {
    // A null `api` yields empty operations, so the same three calls remove the handlers instead of
    // installing them.
    const auto serve = [&](const QString& method, BridgeOperation operation) {
        serveBridgeOperation(binaryMessenger,
                             bridgeChannelName("PowerCommandsApi", method, messageChannelSuffix),
                             api ? std::move(operation) : nullptr);
    };
    serve("shutdown", [api](const MessageValue&) { return noResult(api->shutdown()); });
    serve("restart", [api](const MessageValue&) { return noResult(api->restart()); });
    serve("sleep", [api](const MessageValue&) { return noResult(api->sleep()); });
}

} // namespace host
