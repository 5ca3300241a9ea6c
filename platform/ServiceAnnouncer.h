#pragma once

#include "platform/AnnouncedService.h"
#include "platform/HostAddressWatch.h"
#include "platform/ServiceAnnouncement.h"

#include <QString>
#include <memory>

// The system's DNS-SD service (multicast DNS: the local network only), behind one interface so
// tests can stand a fake in for it.
class ServiceAnnouncer {
public:
    virtual ~ServiceAnnouncer() = default;

    // Announces the service until the returned object is destroyed.
    virtual std::unique_ptr<ServiceAnnouncement> announce(const AnnouncedService& service) = 0;
    // Follows the addresses of a ".local" host name until the returned object is destroyed.
    virtual std::unique_ptr<HostAddressWatch> watchHostAddresses(const QString& hostName) = 0;
};
