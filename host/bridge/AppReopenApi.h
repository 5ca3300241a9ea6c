#pragma once

#include "host/bridge/AppReopenApiProtocol.h"
#include "platform/BinaryMessenger.h"

#include <QString>

namespace host {

// Calls the application's re-open handler over the bridge. Fails with "channel-error" while the
// application has installed no handler.
class AppReopenApi : public AppReopenApiProtocol {
public:
    explicit AppReopenApi(BinaryMessenger& binaryMessenger, QString messageChannelSuffix = {});

    void onAppReopen(Completion completion) override;

private:
    BinaryMessenger& _binaryMessenger;
    QString _messageChannelSuffix;
};

} // namespace host
