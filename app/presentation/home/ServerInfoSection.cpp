#include "app/presentation/home/ServerInfoSection.h"

#include "app/presentation/home/Divider.h"
#include "app/presentation/home/InfoRow.h"
#include "app/presentation/home/PortSelector.h"
#include "app/presentation/home/ServerStatusPresentation.h"
#include "foundation/locales/Translate.h"

#include <QEvent>
#include <QVBoxLayout>

ServerInfoSection::ServerInfoSection(SettingsBloc* settingsBloc, ServerBloc* serverBloc, QWidget* parent)
    : QWidget(parent)
    , _ip(new InfoRow("server", {}, {}, true))
    , _mac(new InfoRow("fingerprint", {}, {}, true))
    , _port(new PortSelector(0, false, settingsBloc, serverBloc)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->setSpacing(4);
    layout->addWidget(_ip);
    layout->addWidget(new Divider(Qt::Horizontal));
    layout->addWidget(_mac);
    layout->addWidget(new Divider(Qt::Horizontal));
    layout->addWidget(_port);
    retranslate();
}

void ServerInfoSection::setInputs(const std::optional<QString>& ipAddress,
                                  const std::optional<QString>& macAddress, int port, ServerStatus status) {
    _ipAddress = ipAddress;
    _macAddress = macAddress;
    _port->setPort(port);
    _port->setEditable(ServerStatusPresentation::of(status).portSelectorEnabled);
    retranslate();
}

void ServerInfoSection::retranslate() {
    _ip->setLabel(locales::text("info.ipAddress"));
    _mac->setLabel(locales::text("info.macAddress"));
    _ip->setValue(_ipAddress.value_or(locales::text("info.notAvailable")));
    _mac->setValue(_macAddress.value_or(locales::text("info.notAvailable")));
}

void ServerInfoSection::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
