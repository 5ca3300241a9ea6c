#pragma once

#include "app/state/server/ServerState.h"

#include <QWidget>

class LogsDrawer;
class MainCardSection;
class ServerActionButton;
class ServerBloc;
class SettingsBloc;
class VpnInfoCard;

// The window's one page: on the left the header's place on top and, centred below it and at most
// 500 wide, the main card, the VPN card and the start/stop button; on the right the log panel,
// 370 wide. It redraws from every new ServerState of the server state machine.
class ServerControlPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLogsWidth = 370;
    static constexpr int kContentMaxWidth = 500;
    static constexpr int kGap = 15;
    static constexpr int kHeaderHeight = 64;

    // With a server machine the page follows its state and sends it the screens' events; without
    // one (pictures, tests) it shows what `setState` gives it. Either machine may be null.
    ServerControlPage(ServerBloc* serverBloc, SettingsBloc* settingsBloc, QWidget* parent = nullptr);

    void setState(const ServerState& state);
    const ServerState& state() const { return _state; }

    // The header's place at the top of the main column; `setHeader` puts a widget into it.
    QWidget* headerSlot() const { return _headerSlot; }
    void setHeader(QWidget* header);

    // Where a short message can go and cover nothing: the free bands of the server column,
    // between the header and the card, then under the button (page coordinates).
    QList<QRect> messageBands() const;

    MainCardSection* mainCard() const { return _card; }
    VpnInfoCard* vpnCard() const { return _vpn; }
    ServerActionButton* actionButton() const { return _button; }
    LogsDrawer* logsDrawer() const { return _logs; }

private:
    void redraw(bool withLogs);

    ServerBloc* _serverBloc;
    ServerState _state;
    QWidget* _headerSlot;
    MainCardSection* _card;
    VpnInfoCard* _vpn;
    ServerActionButton* _button;
    LogsDrawer* _logs;
    QWidget* _content = nullptr;
};
