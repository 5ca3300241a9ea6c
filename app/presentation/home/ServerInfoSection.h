#pragma once

#include "app/models/ServerStatus.h"

#include <QString>
#include <QWidget>
#include <optional>

class InfoRow;
class LocalNameLine;
class PortSelector;
class QLabel;
class ServerBloc;
class SettingsBloc;

// The right part of the main card: the IP address (and under it the computer's ".local" name while
// it resolves), the MAC address and the port selector, with dividers between them. An absent address reads
// "info.notAvailable" and can still be copied. When another program holds the port, a line under the selector
// says so.
class ServerInfoSection : public QWidget {
    Q_OBJECT
public:
    ServerInfoSection(SettingsBloc* settingsBloc, ServerBloc* serverBloc, QWidget* parent = nullptr);

    void setInputs(const std::optional<QString>& ipAddress, const std::optional<QString>& macAddress,
                   int port, ServerStatus status, bool portInUse = false);
    void setLocalName(const std::optional<QString>& name);

    InfoRow* ipRow() const { return _ip; }
    LocalNameLine* localNameLine() const { return _localName; }
    InfoRow* macRow() const { return _mac; }
    PortSelector* portSelector() const { return _port; }
    QLabel* portNotice() const { return _portNotice; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void restyle();

    std::optional<QString> _ipAddress;
    std::optional<QString> _macAddress;
    InfoRow* _ip;
    LocalNameLine* _localName;
    InfoRow* _mac;
    PortSelector* _port;
    QLabel* _portNotice;
    int _portShown = 0;
};
