#pragma once

#include "app/presentation/frame/FrameServices.h"
#include "app/services/tray/TrayAction.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QWidget>

class ServerBloc;

// Turns the tray's actions into window and server operations around the home screen: open shows
// the window, start and stop go to the ServerBloc, exit asks first. The tray's labels follow the
// language at once.
class TrayWrapper : public QWidget {
    Q_OBJECT
public:
    TrayWrapper(ServerBloc& serverBloc, FrameServices services, QWidget* home, QWidget* parent = nullptr);
    ~TrayWrapper() override;

    QWidget* home() const { return _home; }

    // Starts the network monitor, puts the application in the Dock, shows and focuses the window.
    QCoro::Task<void> showWindow();
    // Shows the window, then asks; only a yes ends the process (the embedded server stopped
    // first, the tray removed). Not mounted in a window: nothing.
    QCoro::Task<void> confirmExit();
    void updateTrayLabels();

Q_SIGNALS:
    // Each action's work, when it has done.
    void actionHandled(TrayAction action);

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> handle(TrayAction action);

    ServerBloc& _serverBloc;
    FrameServices _services;
    QWidget* _home;
    QMetaObject::Connection _subscription;
};
