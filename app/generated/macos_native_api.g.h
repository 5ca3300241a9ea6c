#pragma once

// The application side of the native bridge: clients of the host's operations and the handler
// of the host's re-open call. The host side lives in host/bridge.

#include "platform/BinaryMessenger.h"

#include <QCoroTask>
#include <QString>

// Every call fails with a thrown BridgeError: "channel-error" when no host handler answers,
// or the code, message and details the host reported.
class PowerCommandsApi {
public:
    explicit PowerCommandsApi(BinaryMessenger& binaryMessenger, QString messageChannelSuffix = {});

    QCoro::Task<void> shutdown();
    QCoro::Task<void> restart();
    QCoro::Task<void> sleep();

private:
    BinaryMessenger& _binaryMessenger;
    QString _messageChannelSuffix;
};

class LaunchAtStartupApi {
public:
    explicit LaunchAtStartupApi(BinaryMessenger& binaryMessenger, QString messageChannelSuffix = {});

    QCoro::Task<bool> launchAtStartupIsEnabled();
    QCoro::Task<void> launchAtStartupSetEnabled(bool enabled);
    QCoro::Task<bool> checkAndConsumeLoginItemLaunch();
    QCoro::Task<void> markNextLaunchAsLoginItem();

private:
    BinaryMessenger& _binaryMessenger;
    QString _messageChannelSuffix;
};

class AppLifecycleApi {
public:
    explicit AppLifecycleApi(BinaryMessenger& binaryMessenger, QString messageChannelSuffix = {});

    QCoro::Task<void> allowTermination();
    QCoro::Task<void> terminateApp();
    QCoro::Task<void> showInDock();
    QCoro::Task<void> hideFromDock();

private:
    BinaryMessenger& _binaryMessenger;
    QString _messageChannelSuffix;
};

// Served by the application, called by the host when the user re-opens the application.
class AppReopenApi {
public:
    virtual ~AppReopenApi() = default;

    // Starts its own work and returns without waiting for it. A thrown BridgeError reaches the
    // host as it is; anything else as the code "error" and its text.
    virtual void onAppReopen() = 0;

    // Installs `api` as the handler of the channel, or removes the handler when `api` is null.
    // `api` must stay alive while it is installed.
    static void setUp(BinaryMessenger& binaryMessenger, AppReopenApi* api,
                      const QString& messageChannelSuffix = {});
};
