#pragma once

#include "platform/ServiceAnnouncer.h"

#include <QList>
#include <QStringList>
#include <QTimer>

namespace halvane::test {

// A DNS-SD service in the test: it keeps the announcements and host-name watches that live, and
// the test answers them. With `noService` set, every request fails in a later turn, as the
// system's library does where no DNS-SD service runs.
class FakeServiceAnnouncer : public ServiceAnnouncer {
public:
    class Announcement : public ServiceAnnouncement {
    public:
        Announcement(FakeServiceAnnouncer& owner, AnnouncedService service)
            : _owner(owner)
            , service(std::move(service)) {
            _owner.live.append(this);
            _owner.events << QStringLiteral("announce %1 %2").arg(this->service.type).arg(this->service.port);
        }
        ~Announcement() override {
            _owner.live.removeOne(this);
            _owner.events << QStringLiteral("withdraw %1 %2").arg(service.type).arg(service.port);
        }

        void succeed(const QString& name) { Q_EMIT announced(name); }
        void fail(const QString& reason, bool noService = false) { Q_EMIT failed(reason, noService); }

    private:
        FakeServiceAnnouncer& _owner;

    public:
        const AnnouncedService service;
    };

    class Watch : public HostAddressWatch {
    public:
        Watch(FakeServiceAnnouncer& owner, QString hostName)
            : _owner(owner)
            , hostName(std::move(hostName)) {
            _owner.watches.append(this);
        }
        ~Watch() override { _owner.watches.removeOne(this); }

        void answer(const QList<QHostAddress>& addresses) { Q_EMIT addressesChanged(addresses); }

    private:
        FakeServiceAnnouncer& _owner;

    public:
        const QString hostName;
    };

    std::unique_ptr<ServiceAnnouncement> announce(const AnnouncedService& service) override {
        ++announceCalls;
        auto announcement = std::make_unique<Announcement>(*this, service);
        if (noService)
            QTimer::singleShot(0, announcement.get(),
                               [a = announcement.get()] { a->fail(QStringLiteral("error -65537"), true); });
        return announcement;
    }

    std::unique_ptr<HostAddressWatch> watchHostAddresses(const QString& hostName) override {
        ++watchCalls;
        auto watch = std::make_unique<Watch>(*this, hostName);
        if (noService)
            QTimer::singleShot(0, watch.get(),
                               [w = watch.get()] { Q_EMIT w->failed(QStringLiteral("error -65537"), true); });
        return watch;
    }

    // The live announcement of a type, or null.
    Announcement* liveOf(const QString& type) const {
        for (Announcement* announcement : live)
            if (announcement->service.type == type)
                return announcement;
        return nullptr;
    }

    bool noService = false;
    QList<Announcement*> live;
    QList<Watch*> watches;
    // "announce <type> <port>" and "withdraw <type> <port>", in order.
    QStringList events;
    int announceCalls = 0;
    int watchCalls = 0;
};

} // namespace halvane::test
