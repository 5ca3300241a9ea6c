/*
 * Shows the server's addresses and port, with a notice for a port that is taken. setInputs()
 * stores what the texts are made from, so retranslate() can build them again on a language change
 * without new input. The local name takes its own path through setLocalName(), and restyle()
 * applies a new theme to the notice alone.
 */
#include "app/presentation/home/ServerInfoSection.h"

#include "app/core/StartupFlags.h"
#include "app/presentation/home/Divider.h"
#include "app/presentation/home/InfoRow.h"
#include "app/presentation/home/LocalNameLine.h"
#include "app/presentation/home/PortSelector.h"
#include "app/presentation/home/ServerStatusPresentation.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

ServerInfoSection::ServerInfoSection(SettingsBloc* settingsBloc, ServerBloc* serverBloc, QWidget* parent)
    : QWidget(parent)
    , _ip(new InfoRow("server", {}, {}, true))
    , _localName(new LocalNameLine)
    , _mac(new InfoRow("fingerprint", {}, {}, true))
    , _port(new PortSelector(0, false, settingsBloc, serverBloc))
    , _portNotice(new QLabel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->setSpacing(4);
    layout->addWidget(_ip);
    layout->addWidget(_localName);
    layout->addWidget(new Divider(Qt::Horizontal));
    layout->addWidget(_mac);
    layout->addWidget(new Divider(Qt::Horizontal));
    layout->addWidget(_port);
    _portNotice->setTextFormat(Qt::PlainText);
    _portNotice->setWordWrap(true);
    // The port row starts with port 0 and locked, and the notice hidden, until the first
    // setInputs() call.
    _portNotice->hide();
    layout->addWidget(_portNotice);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });
    restyle();
    retranslate();
}

void ServerInfoSection::setInputs(const std::optional<QString>& ipAddress,
                                  const std::optional<QString>& macAddress, int port, ServerStatus status,
                                  bool portInUse) {
    // These three are stored before the call of retranslate() at the end, which reads them.
    _ipAddress = ipAddress;
    _macAddress = macAddress;
    _portShown = port;
    _port->setPort(port);
    // By the table the port can be changed when the server is stopped, running or in error, and is
    // locked while it starts or stops.
    _port->setEditable(ServerStatusPresentation::of(status).portSelectorEnabled);
    // Both conditions count: portInUse with a running server keeps the notice hidden, and so does
    // an error while portInUse is false.
    _portNotice->setVisible(status == ServerStatus::error && portInUse);
    retranslate();
}

void ServerInfoSection::setLocalName(const std::optional<QString>& name) {
    _localName->setName(name);
}

// The notice is rebuilt on each call, even while hidden, so the check for another user's copy runs
// each time too. With _portShown at 8080 the "port" placeholder gets "8080".
void ServerInfoSection::retranslate() {
    _ip->setLabel(locales::text("info.ipAddress"));
    _mac->setLabel(locales::text("info.macAddress"));
    // Only an absent address is replaced; one that is present but empty is passed on as it is.
    _ip->setValue(_ipAddress.value_or(locales::text("info.notAvailable")));
    _mac->setValue(_macAddress.value_or(locales::text("info.notAvailable")));
    // Another user's copy of Halvane is the likely holder when one runs: its server serves the
    // same default port.
    _portNotice->setText(locales::text(startup::anotherUsersCopyRuns() ? "notices.portInUseByAnotherUser"
                                                                       : "notices.portInUse",
                                       {{QStringLiteral("port"), QString::number(_portShown)}}));
}

void ServerInfoSection::restyle() {
    const AppTheme& theme = AppTheme::current();
    _portNotice->setFont(theme.text().bodySmall.font(font()));
    QPalette palette = _portNotice->palette();
    palette.setColor(QPalette::WindowText, theme.colors().errorText);
    _portNotice->setPalette(palette);
}

void ServerInfoSection::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
