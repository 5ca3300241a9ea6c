/*
 * Turns a press into a start or stop event for the server machine, chosen by the status last given
 * to setStatus(). The press handler leaves that status alone; the label, the enabled state and the
 * spinner change with the next setStatus() call.
 */
#include "app/presentation/home/ServerActionButton.h"

#include "app/presentation/home/ServerStatusPresentation.h"
#include "app/state/server/ServerBloc.h"

ServerActionButton::ServerActionButton(ServerBloc* serverBloc, ServerStatus status, QWidget* parent)
    : ZaqButton(ServerStatusPresentation::of(status).buttonLabelKey, parent)
    , _serverBloc(serverBloc)
    , _status(status) {
    connect(this, &ZaqButton::clicked, this, [this] { handleServerAction(); });
    setStatus(status);
}

void ServerActionButton::setStatus(ServerStatus status) {
    _status = status;
    const ServerStatusPresentation& look = ServerStatusPresentation::of(status);
    setLabelKey(look.buttonLabelKey);
    setEnabled(look.buttonEnabled);
    setLoading(look.buttonLoading);
}

void ServerActionButton::handleServerAction() {
    switch (_status) {
    case ServerStatus::stopped:
    case ServerStatus::error:
        if (_serverBloc)
            _serverBloc->add(OnStartServer());
        Q_EMIT startServerSent();
        break;
    case ServerStatus::running:
        if (_serverBloc)
            _serverBloc->add(OnStopServer());
        Q_EMIT stopServerSent();
        break;
    // setStatus() disables the button in these two states; a press that still got here would send
    // nothing and emit nothing.
    case ServerStatus::starting:
    case ServerStatus::stopping:
        break;
    }
}
