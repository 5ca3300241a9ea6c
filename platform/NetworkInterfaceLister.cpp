/*
 * Groups the flat getifaddrs list, one record per address, into one entry per interface, created
 * when its first accepted address turns up.
 */
#include "platform/NetworkInterfaceLister.h"

#include <cerrno>
#include <ifaddrs.h>
#include <memory>
#include <sys/socket.h>

namespace {

// The reference points into `entries` and may dangle after the next append, so use it at once.
NetworkInterfaceEntry& entryNamed(QList<NetworkInterfaceEntry>& entries, const QString& name) {
    for (auto& entry : entries)
        if (entry.name == name)
            return entry;
    entries.append({name, {}});
    return entries.last();
}

} // namespace

Result<QList<NetworkInterfaceEntry>> SystemNetworkInterfaceLister::interfaces() const {
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0)
        return systemFailure(std::error_code(errno, std::generic_category()), QStringLiteral("getifaddrs"));
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(first, freeifaddrs);

    QList<NetworkInterfaceEntry> entries;
    for (const ifaddrs* it = first; it; it = it->ifa_next) {
        // An interface without an address has a null ifa_addr; other families, such as link-layer
        // records, hold no IP address.
        if (!it->ifa_addr || (it->ifa_addr->sa_family != AF_INET && it->ifa_addr->sa_family != AF_INET6))
            continue;
        const QHostAddress address(it->ifa_addr);
        if (address.isLoopback() || address.isLinkLocal())
            continue;
        entryNamed(entries, QString::fromLocal8Bit(it->ifa_name)).addresses.append(address);
    }
    return entries;
}
