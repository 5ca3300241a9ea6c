#pragma once

#include "app/models/ServerStatus.h"
#include "foundation/controls/ZaqButton.h"

class ServerBloc;

// The full-width start/stop button under the cards. Stopped or error: "Start Server", which sends
// OnStartServer; running: "Stop Server", which sends OnStopServer; starting and stopping: a
// spinner, and presses do nothing.
class ServerActionButton : public ZaqButton {
    Q_OBJECT
public:
    explicit ServerActionButton(ServerBloc* serverBloc, ServerStatus status = ServerStatus::stopped,
                                QWidget* parent = nullptr);

    void setStatus(ServerStatus status);
    ServerStatus status() const { return _status; }

Q_SIGNALS:
    // Once per event sent (also without a machine, for pictures and tests).
    void startServerSent();
    void stopServerSent();

private:
    void handleServerAction();

    ServerBloc* _serverBloc;
    ServerStatus _status;
};
