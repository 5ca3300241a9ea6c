#pragma once

#include "app/generated/macos_native_api.g.h"
#include "app/models/RequestedBy.h"
#include "platform/Result.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QObject>
#include <QString>

class AppModeService;
class BinaryMessenger;
class GuiLoginItem;
class LoggerService;
class PreferencesStore;
class ProcessRunner;
class ServiceManager;

// Makes the system start by itself. Embedded mode: the application's login item, through the
// host. Standalone mode: the daemon's system service, installed once with an administrator's
// consent, and the user's login item that starts the application hidden (the GUI auto-start).
// No operation fails towards its caller.
class AutoStartService : public QObject {
    Q_OBJECT
public:
    static inline const QString guiAutoStartKey = QStringLiteral("gui_autostart_enabled");

    struct Options {
        QString executablePath;     // the running executable, inside its bundle
        QString home;               // HOME of the installing user, handed to the daemon
        QString temporaryDirectory; // where the definition waits for the administrator's copy
        // The installing user's login name: they may start and stop the service later. None:
        // they are asked for a password then.
        QString user = {};

        static Options forThisProcess();
    };

    AutoStartService(LoggerService& logger, AppModeService& appMode, PreferencesStore& preferences,
                     BinaryMessenger& binaryMessenger, ServiceManager& serviceManager,
                     GuiLoginItem& guiLoginItem, ProcessRunner& processRunner,
                     Options options = Options::forThisProcess(), QObject* parent = nullptr);

    QCoro::Task<void> init();
    // Turns the server auto-start on; answers whether it is on. Fails (false) before `init`. In
    // the standalone mode only a start the person asked for installs the service, behind one
    // administrator prompt; otherwise nobody is asked and it stays off.
    QCoro::Task<bool> enable(RequestedBy requestedBy = RequestedBy::application);
    QCoro::Task<bool> enableGuiAutoStart();
    // True when the login item is gone.
    QCoro::Task<bool> disableGuiAutoStart();

    bool isEnabled() const { return _isEnabled; }
    bool guiAutoStartEnabled() const { return _guiAutoStartEnabled; }

    // Whether the application opens at login: in the embedded mode its login item (which the
    // first start of the server makes), in the standalone mode the GUI auto-start.
    bool opensAtLogin() const;
    // Turns that on or off; answers the state afterwards, as the system reports it.
    QCoro::Task<bool> setOpensAtLogin(bool enabled);
    // Reads that state again from the system (the user may have removed the entry).
    QCoro::Task<void> refreshOpensAtLogin();
    // Whether `enable` makes the application open at login (the embedded mode) rather than
    // install the daemon's service.
    bool enableOpensAtLogin() const;

    // The daemon inside the bundle of `executablePath`; empty outside a bundle.
    static QString macOSServerPath(const QString& executablePath);

private:
    QCoro::Task<void> initStandalone();
    QCoro::Task<bool> createDaemon(RequestedBy requestedBy);
    // False when the administrator's copy did not succeed (it says why in the log); fails when
    // it could not be tried.
    QCoro::Task<Result<bool>> installDaemon(QString serverPath);
    void saveGuiAutoStartWish(bool wanted);

    LoggerService& _logger;
    AppModeService& _appMode;
    PreferencesStore& _preferences;
    LaunchAtStartupApi _launchAtStartupApi;
    ServiceManager& _serviceManager;
    GuiLoginItem& _guiLoginItem;
    ProcessRunner& _processRunner;
    const Options _options;

    bool _isEnabled = false;
    bool _guiAutoStartEnabled = false;
    bool _initialised = false;
};
