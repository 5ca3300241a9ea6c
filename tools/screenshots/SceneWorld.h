#pragma once

#include "app/state/server/ServerState.h"
#include "foundation/di/ServiceLocator.h"
#include "platform/BinaryMessenger.h"
#include "tools/screenshots/SceneFakes.h"

#include <QCoroTask>
#include <QList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

class HalvaneDesktop;
class QWidget;
class QtWindowManager;

// The application as it runs, built by the application's own registration and start-up, with
// fakes only where it meets the operating system: a temporary home holding the preferences, a
// bundle of its own (standalone when asked), system files and an interface list with one wired
// interface, an HTTP client that answers the update check, a URL opener that opens nothing, a
// tray, and the host's answers on the far side of the bridge. Every program it could start is one
// that does not exist, so nothing runs.
class SceneWorld {
public:
    enum class Network { wired, wifi, none };

    struct Options {
        bool standalone = false;
        Network network = Network::wired;
        // A VPN interface beside the network, with or without an address of its own.
        bool vpn = false;
        bool vpnAddress = true;
        // What the update check finds: the running version, a newer one, or no answer yet (the
        // check keeps running); or the build has no update address.
        enum class Update { upToDate, newer, slow, notSetUp } update = Update::upToDate;
        // The one-time notice shown at the first start.
        bool migrationNoticeShown = true;
        bool guiAutoStart = false;
        // The phone app's store pages are set up in the endpoints file.
        bool storePages = false;
        // The delay before a peer's power action is carried out; 0: at once.
        int powerDelaySeconds = 0;
        // Halvane runs for another user of the computer, as the start-up's probe finds it.
        bool anotherUsersCopyRuns = false;
    };

    // `language` and `darkTheme` are stored as the user's choices before anything reads them.
    SceneWorld(Options options, const QString& assetsDir, const QString& language, bool darkTheme);
    ~SceneWorld();

    // Registers and starts every service, as the application does before its first screen.
    void start();
    ServiceLocator& registry() { return _registry; }
    template <typename T> T& get() { return _registry.get<T>(); }

    // The root screen in `window`, as the application mounts it into the host's window.
    HalvaneDesktop* mount(QWidget& window);
    HalvaneDesktop* root() const { return _root; }
    // Closes the screens' state machines and removes the root screen.
    void unmount();

    // What the server state machine is told, as the server's streams would tell it.
    void receiveLogs(const QList<LogEntry>& entries);
    void receiveStatus(ServerStatus status);
    // The start button's work: the real server on the stored port, waited for.
    ServerStatus startServer();
    // Another program on the stored port, so a start finds it taken.
    bool occupyPort();

    SceneStatusItem& statusItem() { return *_statusItem; }

    // Runs the event loop until `done` holds or `limit` passed.
    static bool waitUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(5));

private:
    void answerAsTheHost();
    void writeSystemFiles();
    void writeFile(const QString& path, const QByteArray& content);

    Options _options;
    QTemporaryDir _files;
    QString _executable;
    QString _resources;
    BinaryMessenger _messenger;
    ServiceLocator _registry;
    SceneStatusItem* _statusItem = nullptr;
    std::unique_ptr<QtWindowManager> _windowManager;
    HalvaneDesktop* _root = nullptr;
    QTcpServer _otherProgram;
};
