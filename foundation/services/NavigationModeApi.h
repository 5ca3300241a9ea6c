#pragma once

#include "foundation/models/NavigationMode.h"
#include "platform/BinaryMessenger.h"

#include <QCoroTask>
#include <QString>

// The host's answer to which navigation mode the system uses, on channel
// "halvane.bridge.foundation.NavigationModeAPI.getNavigationMode". The mode travels as custom type
// 129 holding its index. Fails with a thrown BridgeError: "channel-error" when no host handler
// answers, or the error the host reported.
class NavigationModeApi {
public:
    explicit NavigationModeApi(BinaryMessenger& binaryMessenger, QString messageChannelSuffix = {});

    QCoro::Task<NavigationMode> getNavigationMode();

    static constexpr std::uint8_t kModeTypeCode = 129;

private:
    BinaryMessenger& _binaryMessenger;
    QString _messageChannelSuffix;
};
