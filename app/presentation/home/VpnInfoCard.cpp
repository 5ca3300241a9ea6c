/*
 * Shows the VPN state as one row on a painted card. New data and a language change both go through
 * refresh(), which works out the value again from the stored VpnInfo; a theme change only needs a
 * repaint of the card here.
 */
#include "app/presentation/home/VpnInfoCard.h"

#include "app/presentation/home/InfoRow.h"
#include "app/presentation/home/MainCardSection.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QEvent>
#include <QVBoxLayout>

VpnInfoCard::VpnInfoCard(VpnInfo vpnInfo, QWidget* parent)
    : QWidget(parent)
    , _vpnInfo(std::move(vpnInfo))
    , _row(new InfoRow("vpn_lock", QString::fromLatin1(kLabel), {}, false)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 6, 20, 6);
    layout->addWidget(_row);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { update(); });
    refresh();
}

QString VpnInfoCard::valueFor(const VpnInfo& vpnInfo) {
    // Activity is checked first, so an address in an inactive VpnInfo is not shown.
    if (!vpnInfo.isVpnActive())
        return locales::text("vpn.notDetected");
    if (vpnInfo.vpnIp())
        return *vpnInfo.vpnIp();
    return locales::text("vpn.connected");
}

void VpnInfoCard::setVpnInfo(const VpnInfo& vpnInfo) {
    _vpnInfo = vpnInfo;
    refresh();
}

void VpnInfoCard::refresh() {
    _row->setValue(valueFor(_vpnInfo));
    // This follows activity and not the address, so the "vpn.connected" text can be copied too.
    _row->setCopyable(_vpnInfo.isVpnActive());
}

void VpnInfoCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

void VpnInfoCard::paintEvent(QPaintEvent*) {
    MainCardSection::paintCard(this);
}
