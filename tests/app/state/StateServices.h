/*
 * Bundles the services that state tests need into one object, built over a temporary folder, fakes
 * and fixture files. The constructor sets the host's answers, the timer intervals and a wired
 * network, so a test can start from a known state. A test changes the network by swapping the
 * interface list and rewriting the route table together, and the monitor can pick that up at a
 * later check. The destructor waits for the server to be disposed before the members go.
 */
#pragma once

#include "app/core/AppModeService.h"
#include "app/services/autostart/AutoStartService.h"
#include "app/services/command/CommandService.h"
#include "app/services/network/NetworkInfoService.h"
#include "app/services/settings/SettingsService.h"
#include "app/services/standalone/SystemdServiceManager.h"
#include "app/services/server/TcpServerService.h"
#include "app/services/network/VpnService.h"
#include "app/services/autostart/XdgAutostartGuiLoginItem.h"
#include "app/services/theme/ThemeService.h"
#include "platform/BinaryMessenger.h"
#include "platform/PreferencesStore.h"
#include "platform/ProcessRunner.h"
#include "platform/SystemFileReader.h"
#include "tests/support/Async.h"
#include "tests/support/FakeBridgePeer.h"
#include "tests/support/FakeNetworkInterfaceLister.h"
#include "tests/support/FakeSystemPrograms.h"
#include "tests/support/FreePort.h"
#include "tests/support/RecordingLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>

namespace halvane::test {

inline const QString isEnabledChannel =
    "halvane.bridge.halvane_desktop_app.LaunchAtStartupApi.launchAtStartupIsEnabled";
inline const QString setEnabledChannel =
    "halvane.bridge.halvane_desktop_app.LaunchAtStartupApi.launchAtStartupSetEnabled";

inline const QString wiredIp = "192.168.1.20";
inline const QString wiredMac = "AA:BB:CC:DD:EE:01";

inline int freePort() {
    return freeLoopbackPort();
}

// For checks that something does not happen: the condition is never true, so the whole time is
// spent spinning.
inline void settle(std::chrono::milliseconds time) {
    spinUntil([] { return false; }, time);
}

// The services the state machines work with, made as the application makes them, over a
// temporary preferences file and home, a fixture /proc and /sys tree with a wired eth0, a fake
// interface list and a fake host that reports auto-start off; embedded mode. The network monitor
// checks every 20 ms; the server sends no heartbeats.
class StateServices {
public:
    StateServices() {
        host.answer(isEnabledChannel, MessageValue::list({false}));
        host.answer(setEnabledChannel, MessageValue::list({nullptr}));
        network.setMonitorInterval(std::chrono::milliseconds(20));
        // An hour outlasts any test here, which is how heartbeats stay out of the way.
        tcp.setHeartbeatInterval(std::chrono::hours(1));
        setWiredNetwork();
    }

    ~StateServices() { await(tcp.dispose()); }

    // eth0, a wired interface that carries the default route.
    void setWiredNetwork() {
        lister.entries = {interfaceWith("eth0", {wiredIp, "fe80::1"})};
        writeSystemFile("/sys/class/net/eth0/type", "1\n");
        // The file holds the address in lower case, as Linux writes it, while wiredMac keeps the
        // upper-case form.
        writeSystemFile("/sys/class/net/eth0/address", wiredMac.toLower().toLatin1() + "\n");
        // In sysfs a device entry belongs to an interface backed by hardware; purely virtual ones
        // have none.
        QDir().mkpath(systemRoot() + "/sys/class/net/eth0/device");
        // Addresses in this table are hexadecimal with the bytes reversed on little-endian
        // machines: 0101A8C0 reads back as C0 A8 01 01, the gateway 192.168.1.1. A destination and
        // mask of all zeros make it the default route.
        writeSystemFile("/proc/net/route",
                        routeHeader + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
    }

    // The files under /sys stay behind; only the interface list and the routes are emptied. A
    // later setWiredNetwork restores both.
    void setNoNetwork() {
        lister.entries.clear();
        writeSystemFile("/proc/net/route", routeHeader);
    }

    QString systemRoot() const { return root.filePath("system-files"); }

    // The path starts with a slash and is simply appended, so "/proc/net/route" lands in
    // system-files/proc/net/route under the temporary folder. Old content is truncated, which lets
    // a test rewrite a file with a shorter one.
    void writeSystemFile(const QString& path, const QByteArray& content) {
        const QString full = systemRoot() + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Checks the port as well as the status, since a server can be running on a port other than
    // the expected one.
    bool runningOn(int port) const {
        return tcp.status() == ServerStatus::running && tcp.listeningPort() == port;
    }

    QStringList messagesTagged(const QString& tag) const {
        QStringList out;
        for (const auto& entry : logger.entries)
            if (entry.tag == tag)
                out << entry.message;
        return out;
    }

    const QByteArray routeHeader =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

    // Order matters from here on: members are built top to bottom, and later services are given
    // earlier ones, so a new service belongs below everything it takes. The root comes first;
    // systemRoot() already uses it while network is being built.
    QTemporaryDir root;
    const QString executable = root.filePath("bundle/Halvane Desktop");
    RecordingLogger logger;
    QtPreferencesStore preferences{root.filePath("preferences.ini")};
    AppModeService appMode{logger, executable};
    SettingsService settings{logger, preferences, appMode, [this] {
                                 return root.filePath("home");
                             }};
    ThemeService theme{logger, preferences};
    BinaryMessenger messenger;
    FakeBridgePeer host{messenger};
    CommandService commands{logger, messenger};
    TcpServerService tcp{logger, commands, appMode};
    FakeSystemPrograms fakes;
    SystemdServiceManager serviceManager{root.filePath("system"), fakes.programs()};
    XdgAutostartGuiLoginItem loginItem{root.filePath("config"), executable};
    QtProcessRunner runner;
    AutoStartService autoStart{
        logger,         appMode,   preferences, messenger,
        serviceManager, loginItem, runner,      {executable, root.filePath("home"), root.filePath("tmp")}};
    FakeNetworkInterfaceLister lister;
    VpnService vpn{logger, lister};
    NetworkInfoService network{
        logger, vpn, lister, runner, SystemFileReader(systemRoot()), NetworkInfoService::Form::Linux};
};

} // namespace halvane::test
