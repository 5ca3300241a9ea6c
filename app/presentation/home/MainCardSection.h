#pragma once

#include "app/models/ServerStatus.h"

#include <QString>
#include <QWidget>
#include <optional>

class PowerStatusSection;
class ServerBloc;
class ServerInfoSection;
class SettingsBloc;

// The rounded card at the top of the main column, at least 220 high: the status section (160
// wide), a thin vertical line, and the server information in the rest.
class MainCardSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 220;
    static constexpr int kRadius = 16;

    MainCardSection(SettingsBloc* settingsBloc, ServerBloc* serverBloc, QWidget* parent = nullptr);

    void setInputs(ServerStatus status, const std::optional<QString>& ipAddress,
                   const std::optional<QString>& macAddress, int port, bool portInUse = false);

    PowerStatusSection* statusSection() const { return _status; }
    ServerInfoSection* infoSection() const { return _info; }

    // The card look the home screen's cards share: rounded, in the card colour, a thin outline.
    static void paintCard(QWidget* card);
    // The colour inside the cards, in the theme in force.
    static QColor cardColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PowerStatusSection* _status;
    ServerInfoSection* _info;
};
