#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

// The IPv4 addresses the DNS-SD service finds for a host name ("studio.local"), followed while
// this object lives. Changes come in a later turn of the event loop; after `failed` nothing more
// comes.
class HostAddressWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // Every address the name has now; empty when it no longer resolves.
    void addressesChanged(const QList<QHostAddress>& addresses);
    // noService: no DNS-SD service could be reached.
    void failed(const QString& reason, bool noService);
};
