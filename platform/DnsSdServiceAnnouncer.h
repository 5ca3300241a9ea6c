#pragma once

#include "platform/ServiceAnnouncer.h"

// Announces through the system's DNS-SD service with the dns_sd.h interface: Avahi's
// compatibility library on Linux (Avahi's daemon must run), the system's own on macOS. Each
// request has its own connection to the service, whose socket the event loop watches.
class DnsSdServiceAnnouncer : public ServiceAnnouncer {
public:
    DnsSdServiceAnnouncer();

    std::unique_ptr<ServiceAnnouncement> announce(const AnnouncedService& service) override;
    std::unique_ptr<HostAddressWatch> watchHostAddresses(const QString& hostName) override;
};
