#include "platform/NetworkInterfaceLister.h"

#include <cerrno>
#include <ifaddrs.h>
#include <memory>
#include <sys/socket.h>
#include <system_error>

namespace {

NetworkInterfaceEntry& entryNamed(QList<NetworkInterfaceEntry>& entries, const QString& name) {
    for (auto& entry : entries)
        if (entry.name == name)
            return entry;
    entries.append({name, {}});
    return entries.last();
}

} // namespace

QList<NetworkInterfaceEntry> SystemNetworkInterfaceLister::interfaces() const {
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0)
        throw std::system_error(errno, std::generic_category(), "getifaddrs");
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(first, freeifaddrs);

    QList<NetworkInterfaceEntry> entries;
    for (const ifaddrs* it = first; it; it = it->ifa_next) {
        if (!it->ifa_addr || (it->ifa_addr->sa_family != AF_INET && it->ifa_addr->sa_family != AF_INET6))
            continue;
        const QHostAddress address(it->ifa_addr);
        if (address.isLoopback() || address.isLinkLocal())
            continue;
        entryNamed(entries, QString::fromLocal8Bit(it->ifa_name)).addresses.append(address);
    }
    return entries;
}
