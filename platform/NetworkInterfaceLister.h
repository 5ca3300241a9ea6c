#pragma once

#include "platform/Result.h"

#include <QHostAddress>
#include <QList>
#include <QString>

// One network interface as the system names it, with its IPv4 and IPv6 addresses.
struct NetworkInterfaceEntry {
    QString name;
    QList<QHostAddress> addresses;
};

// The system's network interfaces in the system's order, without loopback and link-local
// addresses; an interface left without addresses is not listed. Behind an interface so tests
// can feed fixtures.
class NetworkInterfaceLister {
public:
    virtual ~NetworkInterfaceLister() = default;

    // Fails when the system cannot list its interfaces.
    virtual Result<QList<NetworkInterfaceEntry>> interfaces() const = 0;
};

// Reads the interface list with getifaddrs, which neither starts a process nor touches the disk.
class SystemNetworkInterfaceLister : public NetworkInterfaceLister {
public:
    Result<QList<NetworkInterfaceEntry>> interfaces() const override;
};
