#pragma once

#include "host/bridge/AppLifecycleApi.h"
#include "platform/BinaryMessenger.h"

#include <QString>

namespace host {

class AppLifecycleApiSetup {
public:
    // Installs a handler for each operation of `api` on the messenger, or removes them when
    // `api` is null. `api` must stay alive while its handlers are installed.
    static void setUp(BinaryMessenger& binaryMessenger, AppLifecycleApi* api,
                      const QString& messageChannelSuffix = {});
};

} // namespace host
