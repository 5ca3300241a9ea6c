#pragma once

#include "contract/Protocol.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QString>
#include <chrono>

// The standalone mode's way to a power action: the daemon carries out the commands, so the web
// remote speaks to it over loopback exactly as a phone does (subscribe, then the command) and
// leaves the rest to it.
class DaemonPowerRelay {
public:
    static constexpr std::chrono::milliseconds kStepTimeout{3000};

    // `appVersion` goes in the protocol's version field, marked as the web remote's.
    explicit DaemonPowerRelay(QString appVersion, QHostAddress daemonHost = QHostAddress::LocalHost);

    // True when the daemon on `port` took the command ("ZELK:ok" to it).
    QCoro::Task<bool> relay(int port, contract::PowerAction action) const;

    // "web <version>": what the daemon's log shows as the phone app's version.
    QString versionField() const;

private:
    QString _appVersion;
    QHostAddress _daemonHost;
};
