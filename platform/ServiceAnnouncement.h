#pragma once

#include <QObject>
#include <QString>

// A service announced on the local network while this object lives: destroying it withdraws the
// record. Outcomes come in a later turn of the event loop, never from inside the call that made
// the announcement; after `failed` nothing more comes.
class ServiceAnnouncement : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The DNS-SD service announces the record, under this name: when another computer uses the
    // name asked for, the service picks another.
    void announced(const QString& name);
    // The record is not, or no longer, announced. noService: no DNS-SD service could be reached.
    void failed(const QString& reason, bool noService);
};
