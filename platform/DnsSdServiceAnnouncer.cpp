#include "platform/DnsSdServiceAnnouncer.h"

#include <QMap>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>
#include <dns_sd.h>
#include <functional>

namespace {

QString errorText(DNSServiceErrorType error) {
    return QStringLiteral("error %1").arg(error);
}

// One request's connection to the DNS-SD service: its answers are read when its socket has data,
// on the event loop. Released with the object, which withdraws what the request announced.
class Connection {
public:
    Connection(DNSServiceRef ref, QObject* owner, std::function<void(DNSServiceErrorType)> onBroken)
        : _ref(ref)
        , _notifier(new QSocketNotifier(DNSServiceRefSockFD(ref), QSocketNotifier::Read, owner)) {
        QObject::connect(_notifier, &QSocketNotifier::activated, owner,
                         [this, onBroken = std::move(onBroken)] {
                             if (DNSServiceErrorType error = DNSServiceProcessResult(_ref);
                                 error != kDNSServiceErr_NoError) {
                                 _notifier->setEnabled(false);
                                 onBroken(error);
                             }
                         });
    }
    ~Connection() {
        delete _notifier;
        DNSServiceRefDeallocate(_ref);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void stopReading() { _notifier->setEnabled(false); }

private:
    DNSServiceRef _ref;
    QSocketNotifier* _notifier;
};

// "{name} ({number})", cut to fit one DNS label (63 bytes) at a character boundary.
QString alternativeName(const QString& name, int number) {
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    QString base = name;
    while (!base.isEmpty() && (base + suffix).toUtf8().size() > 63)
        base.chop(base.size() >= 2 && base.back().isLowSurrogate() ? 2 : 1);
    return base + suffix;
}

// Outcomes go out in a later turn of the event loop: a listener may destroy the request, which
// must not happen inside the library's callback. A name another service holds is asked for again
// as "{name} (2)", "(3)" and so on, as the system's own service does on macOS; Avahi's library
// reports the conflict instead.
class DnsSdAnnouncement final : public ServiceAnnouncement {
public:
    explicit DnsSdAnnouncement(const AnnouncedService& service)
        : _service(service) {
        registerAs(service.name);
    }

private:
    static constexpr int kMaxRenames = 50;

    // Avahi's library reports a name its own daemon holds at once, another computer's later.
    void registerAs(QString name) {
        _connection.reset();
        const QByteArray type = _service.type.toUtf8();
        DNSServiceRef ref = nullptr;
        DNSServiceErrorType error = kDNSServiceErr_NoError;
        while (true) {
            const QByteArray utf8Name = name.toUtf8();
            error =
                DNSServiceRegister(&ref, 0, 0, utf8Name.constData(), type.constData(), nullptr, nullptr,
                                   qToBigEndian(_service.port), static_cast<uint16_t>(_service.txt.size()),
                                   _service.txt.constData(), &DnsSdAnnouncement::onRegistered, this);
            if (error != kDNSServiceErr_NameConflict || _renames >= kMaxRenames)
                break;
            name = alternativeName(_service.name, ++_renames + 1);
        }
        if (error != kDNSServiceErr_NoError) {
            // Only a name taken too often is an answer of the service.
            fail(error, error != kDNSServiceErr_NameConflict);
            return;
        }
        _connection = std::make_unique<Connection>(
            ref, this, [this](DNSServiceErrorType broken) { fail(broken, false); });
    }

    static void DNSSD_API onRegistered(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType error,
                                       const char* name, const char*, const char*, void* context) {
        auto* self = static_cast<DnsSdAnnouncement*>(context);
        if (error == kDNSServiceErr_NameConflict && self->_renames < kMaxRenames) {
            // The request is still being read: it is replaced in a later turn.
            self->_connection->stopReading();
            const QString next = alternativeName(self->_service.name, ++self->_renames + 1);
            QTimer::singleShot(0, self, [self, next] { self->registerAs(next); });
            return;
        }
        if (error != kDNSServiceErr_NoError) {
            self->fail(error, false);
            return;
        }
        QTimer::singleShot(0, self, [self, name = QString::fromUtf8(name)] { Q_EMIT self->announced(name); });
    }

    void fail(DNSServiceErrorType error, bool noService) {
        if (_failed)
            return;
        _failed = true;
        if (_connection)
            _connection->stopReading();
        QTimer::singleShot(0, this, [this, error, noService] {
            _connection.reset();
            Q_EMIT failed(errorText(error), noService);
        });
    }

    const AnnouncedService _service;
    std::unique_ptr<Connection> _connection;
    int _renames = 0;
    bool _failed = false;
};

class DnsSdHostAddressWatch final : public HostAddressWatch {
public:
    explicit DnsSdHostAddressWatch(const QString& hostName) {
        QByteArray fullName = hostName.toUtf8();
        if (!fullName.endsWith('.'))
            fullName += '.';
        DNSServiceRef ref = nullptr;
        const DNSServiceErrorType error =
            DNSServiceQueryRecord(&ref, 0, 0, fullName.constData(), kDNSServiceType_A, kDNSServiceClass_IN,
                                  &DnsSdHostAddressWatch::onAnswer, this);
        if (error != kDNSServiceErr_NoError) {
            fail(error, true);
            return;
        }
        _connection = std::make_unique<Connection>(
            ref, this, [this](DNSServiceErrorType broken) { fail(broken, false); });
    }

private:
    static void DNSSD_API onAnswer(DNSServiceRef, DNSServiceFlags flags, uint32_t, DNSServiceErrorType error,
                                   const char*, uint16_t type, uint16_t, uint16_t length, const void* data,
                                   uint32_t, void* context) {
        auto* self = static_cast<DnsSdHostAddressWatch*>(context);
        if (error != kDNSServiceErr_NoError) {
            self->fail(error, false);
            return;
        }
        if (type == kDNSServiceType_A && length == 4) {
            const QHostAddress address(qFromBigEndian<quint32>(data));
            // The same address can come once per interface; it goes with its last record.
            int& count = self->_records[address.toString()];
            count += (flags & kDNSServiceFlagsAdd) ? 1 : -1;
            if (count <= 0)
                self->_records.remove(address.toString());
        }
        if (!(flags & kDNSServiceFlagsMoreComing))
            self->publishLater();
    }

    void publishLater() {
        QList<QHostAddress> addresses;
        for (auto it = _records.cbegin(); it != _records.cend(); ++it)
            addresses.append(QHostAddress(it.key()));
        if (addresses == _published)
            return;
        _published = addresses;
        QTimer::singleShot(0, this, [this, addresses] { Q_EMIT addressesChanged(addresses); });
    }

    void fail(DNSServiceErrorType error, bool noService) {
        if (_failed)
            return;
        _failed = true;
        if (_connection)
            _connection->stopReading();
        QTimer::singleShot(0, this, [this, error, noService] {
            _connection.reset();
            Q_EMIT failed(errorText(error), noService);
        });
    }

    std::unique_ptr<Connection> _connection;
    QMap<QString, int> _records;
    QList<QHostAddress> _published;
    bool _failed = false;
};

} // namespace

DnsSdServiceAnnouncer::DnsSdServiceAnnouncer() {
    // Avahi's library would print a warning about itself on standard error at every first use.
    if (!qEnvironmentVariableIsSet("AVAHI_COMPAT_NOWARN"))
        qputenv("AVAHI_COMPAT_NOWARN", "1");
}

std::unique_ptr<ServiceAnnouncement> DnsSdServiceAnnouncer::announce(const AnnouncedService& service) {
    return std::make_unique<DnsSdAnnouncement>(service);
}

std::unique_ptr<HostAddressWatch> DnsSdServiceAnnouncer::watchHostAddresses(const QString& hostName) {
    return std::make_unique<DnsSdHostAddressWatch>(hostName);
}
