#pragma once

#include "host/bridge/LaunchAtStartupApi.h"
#include "platform/BinaryMessenger.h"

#include <QString>

namespace host {

class LaunchAtStartupApiSetup {
public:
    // Installs a handler for each operation of `api` on the messenger, or removes them when
    // `api` is null. `api` must stay alive while its handlers are installed.
    static void setUp(BinaryMessenger& binaryMessenger, LaunchAtStartupApi* api,
                      const QString& messageChannelSuffix = {});
};

} // namespace host
