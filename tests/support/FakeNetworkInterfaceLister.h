#pragma once

#include "platform/NetworkInterfaceLister.h"

#include <QStringList>

namespace halvane::test {

// An interface list given by the test; it can also fail a number of calls.
class FakeNetworkInterfaceLister : public NetworkInterfaceLister {
public:
    Result<QList<NetworkInterfaceEntry>> interfaces() const override {
        ++calls;
        if (failuresLeft > 0) {
            --failuresLeft;
            return Failure{"interface list unavailable"};
        }
        return entries;
    }

    QList<NetworkInterfaceEntry> entries;
    mutable int calls = 0;
    mutable int failuresLeft = 0;
};

// {"en0", {"192.168.1.20", "fd00::20"}} as an interface entry.
inline NetworkInterfaceEntry interfaceWith(const QString& name, const QStringList& addresses) {
    NetworkInterfaceEntry entry{name, {}};
    for (const QString& address : addresses)
        entry.addresses.append(QHostAddress(address));
    return entry;
}

} // namespace halvane::test
