#pragma once

#include "platform/ServiceAnnouncer.h"

// Announces nothing and finds nothing, and says nothing about it: for the builds the tests run,
// which must never announce on the network of the machine that runs them.
class InertServiceAnnouncer : public ServiceAnnouncer {
public:
    std::unique_ptr<ServiceAnnouncement> announce(const AnnouncedService&) override {
        return std::make_unique<ServiceAnnouncement>();
    }
    std::unique_ptr<HostAddressWatch> watchHostAddresses(const QString&) override {
        return std::make_unique<HostAddressWatch>();
    }
};
