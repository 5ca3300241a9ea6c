/*
 * Lays out the status and information sections on one painted card and passes them their inputs.
 * setInputs is the single way in for server state and hands the same status to both sides, so they
 * cannot disagree. The card's look sits in static functions that other cards can call as well.
 */
#include "app/presentation/home/MainCardSection.h"

#include "app/presentation/home/Divider.h"
#include "app/presentation/home/PowerStatusSection.h"
#include "app/presentation/home/ServerInfoSection.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QHBoxLayout>
#include <QPainter>

MainCardSection::MainCardSection(SettingsBloc* settingsBloc, ServerBloc* serverBloc, QWidget* parent)
    : QWidget(parent)
    , _status(new PowerStatusSection(ServerStatus::stopped))
    , _info(new ServerInfoSection(settingsBloc, serverBloc)) {
    setMinimumHeight(kMinHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_status);
    auto* line = new Divider(Qt::Vertical);
    layout->addWidget(line);
    // The stretch of 1 gives the information section the width left over by the status section and
    // the line.
    layout->addWidget(_info, 1);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { update(); });
}

void MainCardSection::setInputs(ServerStatus status, const std::optional<QString>& ipAddress,
                                const std::optional<QString>& macAddress, int port, bool portInUse) {
    _status->setStatus(status);
    _info->setInputs(ipAddress, macAddress, port, status, portInUse);
}

QColor MainCardSection::cardColor() {
    const AppTheme& theme = AppTheme::current();
    return theme.isDark() ? theme.colors().cardBackground : theme.colors().surface;
}

// Opens a painter on the given widget, so call it from that widget's own paintEvent, with no other
// painter active on it.
void MainCardSection::paintCard(QWidget* card) {
    const AppTheme& theme = AppTheme::current();
    QPainter painter(card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.colors().outlineVariant, 1));
    painter.setBrush(cardColor());
    // The 1 px pen is centred on the path. Half a pixel of inset puts the outline on whole pixels:
    // on a card 300 wide the left stroke covers 0 to 1 and the right one 299 to 300.
    painter.drawRoundedRect(QRectF(card->rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void MainCardSection::paintEvent(QPaintEvent*) {
    paintCard(this);
}
