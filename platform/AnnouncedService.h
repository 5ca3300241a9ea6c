#pragma once

#include <QByteArray>
#include <QString>

// One service to announce on the local network with DNS-SD.
struct AnnouncedService {
    // The instance name people see ("Halvane on studio").
    QString name;
    // "_halvane._tcp", "_http._tcp".
    QString type;
    quint16 port = 0;
    // The TXT record's bytes.
    QByteArray txt;

    bool operator==(const AnnouncedService&) const = default;
};
