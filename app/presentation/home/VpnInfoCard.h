#pragma once

#include "app/models/VpnInfo.h"

#include <QWidget>

class InfoRow;

// A card with one row: "VPN" and whether one is active (its address when known). Copyable only
// while a VPN is active.
class VpnInfoCard : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kLabel = "VPN";

    explicit VpnInfoCard(VpnInfo vpnInfo = {}, QWidget* parent = nullptr);

    void setVpnInfo(const VpnInfo& vpnInfo);
    // The value shown for `vpnInfo`, translated now.
    static QString valueFor(const VpnInfo& vpnInfo);
    InfoRow* row() const { return _row; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    VpnInfo _vpnInfo;
    InfoRow* _row;
};
