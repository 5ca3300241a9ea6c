/*
 * Runs NetworkInfoService in its macOS and Linux forms on whichever system builds the tests. The
 * macOS form gets its data from scripted command output, the Linux form from a small /proc and
 * /sys tree in a temporary directory, and both share a fake interface lister. One Scenario is
 * rendered into either kind of data, so the two forms must choose the same address, MAC and log
 * lines. World owns the fakes and builds the service on first use; a test fills the fakes, awaits
 * a query and compares the result with the log. The last part runs the periodic monitor with short
 * intervals and watches its change signal and its log lines.
 */
#include "app/services/network/NetworkInfoService.h"
#include "app/services/network/VpnService.h"
#include "platform/NetworkInterfaceLister.h"
#include "platform/ProcessRunner.h"
#include "tests/support/Async.h"
#include "tests/support/FakeNetworkInterfaceLister.h"
#include "tests/support/NetworkPrinters.h"
#include "tests/support/RecordingLogger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using halvane::test::await;
using halvane::test::FakeNetworkInterfaceLister;
using halvane::test::interfaceWith;
using halvane::test::RecordingLogger;
using halvane::test::spinUntil;
using Form = NetworkInfoService::Form;

// Lives in the global namespace because gtest finds PrintTo by argument-dependent lookup, which
// searches the namespace around NetworkInfoService and would not look inside the unnamed one.
static void PrintTo(Form form, std::ostream* os) {
    *os << (form == Form::macOS ? "macOS" : "Linux");
}

namespace {

// The service must pass this text to the shell character for character: the scripted runner looks
// commands up by their whole text, and an unknown one counts as failed with exit 1.
const QString routePipeline = QStringLiteral("route -n get default 2>/dev/null | grep 'interface:' | awk "
                                             "'{print $2}' | xargs -I{} ipconfig getifaddr {}");
// Has the form ScriptedProcessRunner::run builds from program "sh" and arguments "-c" and the
// pipeline. It must stay below routePipeline, because objects at namespace scope in one source
// file are initialised in order.
const QString routeKey = "sh -c " + routePipeline;

// Answers `run` from a table of canned results keyed by "program arg…" and records every call.
// A command not in the table ran and failed (exit 1); a program in `missing` could not start.
class ScriptedProcessRunner : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions) override {
        // Joins with single spaces, so program "ifconfig" with argument "en5" gives the key
        // "ifconfig en5". The call is recorded before the lookup, so failing and missing commands
        // are counted too.
        const QString key = (QStringList{program} + arguments).join(QLatin1Char(' '));
        calls << key;
        ProcessResult result;
        // Takes precedence over the table: a program listed as missing fails to start even when an
        // answer for it exists. The result then carries an error string and started is not set.
        if (missing.contains(program)) {
            result.errorString = "No such file or directory";
            co_return result;
        }
        result.started = true;
        // Exit 1 stays in place unless the table has the key, which keeps "ran and failed" apart
        // from "could not start".
        result.exitCode = 1;
        if (const auto found = outputs.constFind(key); found != outputs.cend()) {
            result.exitCode = found->first;
            result.standardOutput = found->second.toUtf8();
        }
        co_return result;
    }
    // ADD_FAILURE marks the test as failed but does not leave the function, so a Failure still has
    // to be returned.
    Result<void> startAndForget(const QString&, const QStringList&) override {
        ADD_FAILURE() << "nothing is started and forgotten here";
        return Failure{"not started"};
    }
    Result<void> startDetached(const QString&, const QStringList&, const QString&) override {
        ADD_FAILURE() << "nothing is started detached here";
        return Failure{"not started"};
    }

    // A second answer for the same key replaces the first. Tests use this to change what a command
    // prints between two checks.
    void answer(const QString& key, const QString& output, int exitCode = 0) {
        outputs[key] = {exitCode, output};
    }
    int callsStartingWith(const QString& prefix) const {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                              [&](const QString& c) { return c.startsWith(prefix); }));
    }

    QHash<QString, std::pair<int, QString>> outputs;
    QStringList missing;
    QStringList calls;
};

// The Linux form must not start any process.
class ForbiddenProcessRunner : public ProcessRunner {
public:
    // Reports the command line and still finishes with an empty result, so the test runs to its
    // end and shows each process that was started.
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions) override {
        ADD_FAILURE() << "started " << program.toStdString() << ' ' << arguments.join(' ').toStdString();
        co_return ProcessResult{};
    }
    Result<void> startAndForget(const QString& program, const QStringList&) override {
        ADD_FAILURE() << "started " << program.toStdString();
        return Failure{"not started"};
    }
    Result<void> startDetached(const QString& program, const QStringList&, const QString&) override {
        ADD_FAILURE() << "started " << program.toStdString();
        return Failure{"not started"};
    }
};

// A fixture /proc and /sys tree in a temporary directory.
class SystemTree {
public:
    // An empty /sys/class/net can be listed without error, so a test without devices gets no
    // interface kinds and no warning. /proc/net/route is not created here; setDefaultRoute or
    // write has to add it.
    SystemTree() { QDir(root()).mkpath("sys/class/net"); }

    QString root() const { return _dir.path(); }

    // Paths start with a slash and are put behind the temporary root. Parent directories are
    // created as needed, and an existing file is replaced whole, so a later call can change a
    // device or the route table.
    void write(const QString& path, const QByteArray& content) {
        const QString full = root() + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    void makeDirectory(const QString& path) { QDir().mkpath(root() + path); }
    // Deletes a directory with everything below it. Tests use it to take away a single device
    // property or all of /sys.
    void remove(const QString& path) { QDir(root() + path).removeRecursively(); }

    // A device as the kernel shows it; `type` is the ARPHRD number.
    void addDevice(const QString& name, int type, bool hasBusDevice, bool isWireless,
                   const QString& mac = {}) {
        const QString dir = "/sys/class/net/" + name;
        write(dir + "/type", QByteArray::number(type) + '\n');
        // Without a MAC there is no address file at all, rather than an empty one.
        if (!mac.isEmpty())
            write(dir + "/address", mac.toLatin1() + '\n');
        // In the real sysfs "device" is a symbolic link to the bus device. A plain directory is
        // enough here, because the service is only expected to notice that it exists.
        if (hasBusDevice)
            makeDirectory(dir + "/device");
        if (isWireless)
            makeDirectory(dir + "/wireless");
    }

    // /proc/net/route with a default route through `defaultInterface` (none when empty) after
    // an ordinary subnet route.
    void setDefaultRoute(const QString& defaultInterface) {
        QByteArray table =
            "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
            "lan9\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
        if (!defaultInterface.isEmpty())
            table +=
                defaultInterface.toLatin1() + "\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
        // Written even when there is no default route, so that reading succeeds. A missing file is
        // a different case, in which the service logs a warning.
        write("/proc/net/route", table);
    }

private:
    // Removes the whole tree from disk when the fixture is destroyed.
    QTemporaryDir _dir;
};

// An interface of a scenario: its macOS hardware port name ("" when networksetup does not list
// it) decides both the networksetup listing and the sysfs kind on Linux.
struct FakeInterface {
    QString name;
    QString hardwarePort;
    // The order counts: the first IPv4 address is what the rendered ifconfig and default route
    // output show.
    QStringList addresses;
    QString mac; // as the system prints it, lower case
};

struct Scenario {
    // Becomes part of the gtest name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    QList<FakeInterface> interfaces;
    QString defaultRoute; // interface carrying the default route; empty: none
    std::optional<QString> expectedIp;
    std::optional<QString> expectedMac;
    // The complete list of lines tagged NetworkInfoService, in order. An additional line fails the
    // test as much as a missing one.
    QStringList expectedLog;
};

// Without this gtest would print a failing parameter as raw bytes.
void PrintTo(const Scenario& c, std::ostream* os) {
    *os << c.name;
}

// The port name is lower-cased before the search, so the words must be given in lower case. One
// match is enough: "USB 10/100/1000 LAN" matches through "lan".
bool portIs(const FakeInterface& i, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* w) { return i.hardwarePort.toLower().contains(w); });
}

// Takes the first IPv4 address in list order, without leaving out link-local or public ones, and
// gives an empty string when there is none. For homeWifi it returns 192.168.1.20.
QString firstIpv4(const FakeInterface& i) {
    for (const QString& a : i.addresses)
        if (QHostAddress(a).protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    return {};
}

// Passes on only names and addresses. The hardware port and the MAC reach the service through
// commands or sysfs, as they would on a real system.
QList<NetworkInterfaceEntry> entriesOf(const QList<FakeInterface>& interfaces) {
    QList<NetworkInterfaceEntry> entries;
    for (const auto& i : interfaces)
        entries << interfaceWith(i.name, i.addresses);
    return entries;
}

// What ifconfig prints for an interface, with an ether line when it has a MAC.
QString ifconfigOutput(const QString& name, const QString& mac, const QString& address) {
    // The flags and options are the same for every interface; only the ether and inet lines depend
    // on the arguments, and an empty argument leaves its line out.
    QString out = name + ": flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\n"
                         "\toptions=6463<RXCSUM,TXCSUM,TSO4,TSO6>\n";
    if (!mac.isEmpty())
        out += "\tether " + mac + "\n";
    if (!address.isEmpty())
        out += "\tinet " + address + " netmask 0xffffff00 broadcast 192.168.1.255\n";
    return out + "\tstatus: active\n";
}

// Prepares the commands the macOS form runs: the port listing, ifconfig for each listed port, and
// the default route pipeline. An interface without a hardware port gets no ifconfig answer, so
// that command would exit 1 for it.
void renderMacOS(const Scenario& s, ScriptedProcessRunner& runner) {
    QString ports;
    for (const auto& i : s.interfaces) {
        if (i.hardwarePort.isEmpty())
            continue;
        // Repeats the block layout of networksetup, where Device follows the port name it belongs
        // to. A port without a MAC shows N/A.
        ports += "\nHardware Port: " + i.hardwarePort + "\nDevice: " + i.name +
                 "\nEthernet Address: " + (i.mac.isEmpty() ? QString("N/A") : i.mac) + "\n";
        runner.answer("ifconfig " + i.name, ifconfigOutput(i.name, i.mac, firstIpv4(i)));
    }
    // The VLAN section closes the listing with lines that are neither a port nor a device, and the
    // parser has to pass over them.
    runner.answer("networksetup -listallhardwareports",
                  ports + "\nVLAN Configurations\n===================\n");
    QString routed;
    for (const auto& i : s.interfaces)
        if (i.name == s.defaultRoute)
            routed = firstIpv4(i) + "\n";
    runner.answer(routeKey, routed);
}

// Expresses each hardware port as the sysfs entries that make the Linux form reach the same kind.
// Devices from an earlier call stay in the tree, since files are only added or overwritten.
void renderLinux(const Scenario& s, SystemTree& tree) {
    // Loopback is in sysfs on every Linux system but not among the listed interfaces here, so it
    // must not affect the choice.
    tree.addDevice("lo", 772, false, false, "00:00:00:00:00:00");
    for (const auto& i : s.interfaces) {
        // "Thunderbolt Ethernet Slot 1" holds "ethernet" and becomes a physical card, while
        // "Thunderbolt Bridge" matches neither list and becomes a device with Ethernet framing but
        // no bus device.
        if (portIs(i, {"wi-fi", "wifi"}))
            tree.addDevice(i.name, 1, true, true, i.mac);
        else if (portIs(i, {"ethernet", "lan"}))
            tree.addDevice(i.name, 1, true, false, i.mac);
        else if (!i.hardwarePort.isEmpty()) // a bridge: Ethernet framing, no bus device
            tree.addDevice(i.name, 1, false, false, i.mac);
        else // a tunnel
            tree.addDevice(i.name, 65534, false, false);
    }
    tree.setDefaultRoute(s.defaultRoute);
}

// Keeps the order of logging and compares the tag exactly, so lines from the VPN service do not
// disturb the expected lists.
QStringList messagesTagged(const RecordingLogger& logger, const QString& tag) {
    QStringList out;
    for (const auto& e : logger.entries)
        if (e.tag == tag)
            out << e.message;
    return out;
}

// One service of either form over one set of fakes.
struct World {
    // vpn is built from logger and lister, which works because both are declared above it.
    explicit World(Form form)
        : form(form)
        , vpn(logger, lister) {}

    // Creates the service at the first call and returns the same one afterwards. What it
    // remembers, such as the macOS port listing or the last monitored state, therefore lasts
    // through a whole test.
    NetworkInfoService& service() {
        if (!_service) {
            // The Linux form gets the forbidding runner, so each Linux test also checks that no
            // process is started.
            ProcessRunner& runner = form == Form::macOS ? static_cast<ProcessRunner&>(scripted) : forbidden;
            _service = std::make_unique<NetworkInfoService>(logger, vpn, lister, runner,
                                                            SystemFileReader(tree.root()), form);
        }
        return *_service;
    }

    // May be called again in the middle of a test to change the network under a running service.
    // Interfaces and default route are replaced, while devices and ifconfig answers from before
    // remain.
    void render(const Scenario& s) {
        lister.entries = entriesOf(s.interfaces);
        if (form == Form::macOS)
            renderMacOS(s, scripted);
        else
            renderLinux(s, tree);
    }

    QStringList serviceLog() const { return messagesTagged(logger, "NetworkInfoService"); }

    Form form;
    RecordingLogger logger;
    FakeNetworkInterfaceLister lister;
    ScriptedProcessRunner scripted;
    ForbiddenProcessRunner forbidden;
    SystemTree tree;
    VpnService vpn;

private:
    // Declared last and so destroyed first, while the logger, lister and runner it was given still
    // exist.
    std::unique_ptr<NetworkInfoService> _service;
};

// Expected when the default route yields an address, before that address is accepted. One of the
// three lines below follows if an interface is chosen, so a rejected route address shows up as
// this line followed by a fallback line.
const QString activeOn = QStringLiteral("🌐 Internet active on: %1");
const QString activeInternet = QStringLiteral("✅ Active internet: %1 -> %2");
const QString fallbackEthernet = QStringLiteral("✅ Fallback (Ethernet): %1 -> %2");
const QString fallbackWifi = QStringLiteral("✅ Fallback (WiFi): %1 -> %2");

// Has an IPv6 address that must never be reported, and a MAC that the scenarios choosing this
// interface do not expect: they expect a MAC only when the chosen interface is Ethernet.
const FakeInterface homeWifi{"en0", "Wi-Fi", {"192.168.1.20", "fd00::20"}, "f0:18:98:aa:bb:01"};
const FakeInterface officeEthernet{"en5", "Ethernet", {"10.0.0.5"}, "a4:83:e7:12:34:56"};

const QList<Scenario> scenarios{
    {"WifiWithDefaultRoute",
     {homeWifi},
     "en0",
     "192.168.1.20",
     std::nullopt,
     {activeOn.arg("192.168.1.20"), activeInternet.arg("en0", "192.168.1.20")}},
    {"EthernetWithDefaultRouteHasMac",
     {homeWifi, officeEthernet},
     "en5",
     "10.0.0.5",
     "A4:83:E7:12:34:56",
     {activeOn.arg("10.0.0.5"), activeInternet.arg("en5", "10.0.0.5")}},
    {"UsbLanAdapterByFallback",
     {{"en7", "USB 10/100/1000 LAN", {"192.168.1.30"}, "00:e0:4c:68:01:02"}},
     "",
     "192.168.1.30",
     "00:E0:4C:68:01:02",
     {fallbackEthernet.arg("en7", "192.168.1.30")}},
    {"DefaultRouteThroughUtunFallsBack",
     {{"utun4", "", {"10.8.0.2"}, ""}, homeWifi},
     "utun4",
     "192.168.1.20",
     std::nullopt,
     {activeOn.arg("10.8.0.2"), fallbackWifi.arg("en0", "192.168.1.20")}},
    {"OnlyPublicAddresses",
     {{"en0", "Wi-Fi", {"84.12.3.4"}, ""}, {"en5", "Ethernet", {"31.0.0.9"}, "a4:83:e7:12:34:56"}},
     "",
     std::nullopt,
     std::nullopt,
     {}},
    {"HostOnlyAdapterNeverChosen",
     {{"en8", "Ethernet", {"192.168.56.1"}, "0a:00:27:00:00:00"}, homeWifi},
     "",
     "192.168.1.20",
     std::nullopt,
     {fallbackWifi.arg("en0", "192.168.1.20")}},
    {"HostOnlyAdapterAlone",
     {{"en8", "Ethernet", {"192.168.56.1"}, "0a:00:27:00:00:00"}},
     "",
     std::nullopt,
     std::nullopt,
     {}},
    {"RouterAddressesAreNotVirtual",
     {{"en5", "Ethernet", {"192.168.3.1", "192.168.2.1"}, "a4:83:e7:12:34:56"}},
     "",
     "192.168.2.1",
     "A4:83:E7:12:34:56",
     {fallbackEthernet.arg("en5", "192.168.2.1")}},
    {"EthernetBeatsEarlierWifi",
     {homeWifi, {"en5", "Ethernet", {"192.168.1.30"}, "a4:83:e7:12:34:56"}},
     "",
     "192.168.1.30",
     "A4:83:E7:12:34:56",
     {fallbackEthernet.arg("en5", "192.168.1.30")}},
    {"FirstCandidateWinsAndLinkLocalIsSkipped",
     {{"en5", "Ethernet", {"fd00::5", "169.254.3.3", "172.20.0.5", "10.0.0.9"}, "a4:83:e7:12:34:56"},
      {"en6", "Thunderbolt Ethernet Slot 1", {"10.0.0.6"}, "a4:83:e7:12:34:57"}},
     "",
     "172.20.0.5",
     "A4:83:E7:12:34:56",
     {fallbackEthernet.arg("en5", "172.20.0.5")}},
    {"VirtualAndVpnNamesSkipped",
     {{"vmnet8", "Ethernet", {"172.16.50.2"}, "00:50:56:c0:00:08"},
      {"docker0", "Ethernet", {"172.17.0.1"}, "02:42:ac:11:00:01"},
      {"ppp0", "Ethernet", {"10.64.0.2"}, "02:42:ac:11:00:02"},
      homeWifi},
     "",
     "192.168.1.20",
     std::nullopt,
     {fallbackWifi.arg("en0", "192.168.1.20")}},
    {"BridgeOnlyThroughDefaultRoute",
     {{"bridge100", "Thunderbolt Bridge", {"192.168.2.5"}, "36:a1:b2:c3:d4:e5"}},
     "bridge100",
     "192.168.2.5",
     std::nullopt,
     {activeOn.arg("192.168.2.5"), activeInternet.arg("bridge100", "192.168.2.5")}},
    {"BridgeNeverByFallback",
     {{"bridge100", "Thunderbolt Bridge", {"192.168.2.5"}, "36:a1:b2:c3:d4:e5"}},
     "",
     std::nullopt,
     std::nullopt,
     {}},
};

// Pairs a form with a scenario, so each expectation is written once and holds for both systems.
class NetworkScenario : public ::testing::TestWithParam<std::tuple<Form, Scenario>> {};

TEST_P(NetworkScenario, ChoosesAddressAndMac) {
    const auto& [form, s] = GetParam();
    World world(form);
    // The fakes must be filled before the query, because the service reads interfaces and routes
    // when it is asked.
    world.render(s);

    const NetworkInfo info = await(world.service().getNetworkInfo());
    EXPECT_EQ(info.ipAddress(), s.expectedIp);
    EXPECT_EQ(info.macAddress(), s.expectedMac);
    // Also proves what is not logged: when no address is found, the list has to be empty.
    EXPECT_EQ(world.serviceLog(), s.expectedLog);
}

// Crosses both forms with the whole list, giving names such as MacOS_WifiWithDefaultRoute. The
// prefix keeps names unique, since each scenario appears twice.
INSTANTIATE_TEST_SUITE_P(BothForms, NetworkScenario,
                         ::testing::Combine(::testing::Values(Form::macOS, Form::Linux),
                                            ::testing::ValuesIn(scenarios)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Form::macOS ? "MacOS_"
                                                                                       : "Linux_") +
                                    std::get<1>(info.param).name;
                         });

TEST(NetworkInfoService, VpnResultComesFromTheVpnService) {
    World world(Form::Linux);
    // The VPN carries the default route here. Its address belongs in vpnInfo only, and the main
    // address has to come from the Wi-Fi interface behind it.
    world.render({"", {{"wg0", "", {"10.6.0.2"}, ""}, homeWifi}, "wg0", {}, {}, {}});
    const NetworkInfo info = await(world.service().getNetworkInfo());
    EXPECT_EQ(info.vpnInfo(), VpnInfo(true, "wg0", "VPN", "10.6.0.2"));
    EXPECT_EQ(info.ipAddress(), "192.168.1.20");
}

TEST(NetworkInfoService, InitAnnouncesItself) {
    World world(Form::Linux);
    await(world.service().init());
    EXPECT_TRUE(world.logger.contains("✅ NetworkInfoService initialized", LogLevel::success));
}

TEST(NetworkInfoService, FormFollowsTheRunningSystem) {
#ifdef Q_OS_MACOS
    EXPECT_EQ(NetworkInfoService::currentForm(), Form::macOS);
#else
    EXPECT_EQ(NetworkInfoService::currentForm(), Form::Linux);
#endif
}

// ---- macOS form ----

TEST(NetworkInfoServiceMacOS, RunsExactlyTheseCommands) {
    World world(Form::macOS);
    world.render(scenarios[1]); // Ethernet with the default route
    await(world.service().getNetworkInfo());
    // The exact list fixes both order and number: route first, then the port listing once, then
    // ifconfig for the chosen interface alone and not for en0.
    EXPECT_EQ(world.scripted.calls,
              QStringList({routeKey, "networksetup -listallhardwareports", "ifconfig en5"}));
}

TEST(NetworkInfoServiceMacOS, HardwarePortsAreReadOnceAfterASuccessfulRead) {
    World world(Form::macOS);
    world.render(scenarios[2]); // fallback walk: asks for kinds per address
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(await(world.service().getNetworkInfo()).ipAddress(), "192.168.1.30");
    // The port listing is kept after the first success, while the route is asked again at each of
    // the three checks because it can change at any time.
    EXPECT_EQ(world.scripted.callsStartingWith("networksetup"), 1);
    EXPECT_EQ(world.scripted.callsStartingWith("sh -c"), 3);
}

TEST(NetworkInfoServiceMacOS, FailedHardwarePortReadIsTriedAgain) {
    World world(Form::macOS);
    world.render(scenarios[2]);
    // Takes the good listing out of the table and keeps it, so the same text can be put back after
    // the failing check.
    const auto listing = world.scripted.outputs.take("networksetup -listallhardwareports");
    world.scripted.answer("networksetup -listallhardwareports", "", 1);

    EXPECT_EQ(await(world.service().getNetworkInfo()).ipAddress(), std::nullopt);
    // How often one check retries a failed read is left open, so the count is stored instead of
    // fixed. After the successful read it may grow by exactly one.
    const int failedReads = world.scripted.callsStartingWith("networksetup");
    EXPECT_GE(failedReads, 1);

    world.scripted.outputs["networksetup -listallhardwareports"] = listing;
    EXPECT_EQ(await(world.service().getNetworkInfo()).ipAddress(), "192.168.1.30");
    EXPECT_EQ(world.scripted.callsStartingWith("networksetup"), failedReads + 1);
}

TEST(NetworkInfoServiceMacOS, MissingToolsMeanNoKindsButNoFailure) {
    World world(Form::macOS);
    world.render(scenarios[2]);
    // Without sh there is no default route, and without networksetup no interface kinds. The
    // fallback walk then has no candidate, so the address is absent, but the query still completes
    // and logs warnings only.
    world.scripted.missing = {"networksetup", "sh"};

    const NetworkInfo info = await(world.service().getNetworkInfo());
    EXPECT_EQ(info.ipAddress(), std::nullopt);
    EXPECT_EQ(info.macAddress(), std::nullopt);
    EXPECT_TRUE(world.logger.contains("⚠️ macOS route detection failed: No such file or directory",
                                      LogLevel::warning));
    EXPECT_TRUE(world.logger.contains("⚠️ Could not get macOS interface types: No such file or directory",
                                      LogLevel::warning));
}

TEST(NetworkInfoServiceMacOS, DefaultRouteOutputIsTrimmedAndMustBeOurs) {
    World world(Form::macOS);
    world.render(scenarios[0]);
    // Spaces around the address must go before it is compared with the interface addresses;
    // otherwise the route would be taken for a foreign one and the fallback line would appear.
    world.scripted.answer(routeKey, "  192.168.1.20 \n");
    EXPECT_EQ(await(world.service().getNetworkInfo()).ipAddress(), "192.168.1.20");
    EXPECT_TRUE(world.logger.contains(activeInternet.arg("en0", "192.168.1.20"), LogLevel::info));

    // An address on none of our interfaces is ignored in favour of the fallback walk.
    world.logger.entries.clear();
    world.scripted.answer(routeKey, "10.99.0.1\n");
    EXPECT_EQ(await(world.service().getNetworkInfo()).ipAddress(), "192.168.1.20");
    EXPECT_EQ(world.serviceLog(),
              QStringList({activeOn.arg("10.99.0.1"), fallbackWifi.arg("en0", "192.168.1.20")}));

    // A failing pipeline gives no address and no line of its own.
    world.logger.entries.clear();
    world.scripted.answer(routeKey, "192.168.1.20\n", 1);
    EXPECT_EQ(await(world.service().getNetworkInfo()).ipAddress(), "192.168.1.20");
    EXPECT_EQ(world.serviceLog(), QStringList({fallbackWifi.arg("en0", "192.168.1.20")}));
}

struct PortListing {
    const char* name;
    QString listing;
    QString device;
    QString expectedLog; // the fallback line, empty when the device is no candidate
};

void PrintTo(const PortListing& c, std::ostream* os) {
    *os << c.name;
}

// Tests the parser of the port listing through the fallback line, whose wording tells Ethernet
// from Wi-Fi.
class MacHardwarePorts : public ::testing::TestWithParam<PortListing> {};

TEST_P(MacHardwarePorts, DecideTheKind) {
    const auto& c = GetParam();
    World world(Form::macOS);
    world.lister.entries = {interfaceWith(c.device, {"10.0.0.7"})};
    // An empty answer with exit 0 means no default route and no warning, which leaves the choice
    // to the fallback walk, where the kind decides.
    world.scripted.answer(routeKey, "");
    world.scripted.answer("networksetup -listallhardwareports", c.listing);
    // No ifconfig answer is prepared, so looking up a MAC for an Ethernet result finds nothing.
    // That adds no log line, and the expected list holds at most one.
    await(world.service().getNetworkInfo());
    EXPECT_EQ(world.serviceLog(), c.expectedLog.isEmpty() ? QStringList() : QStringList{c.expectedLog});
}

// A Device line belongs to the latest "Hardware Port:" line above it, and the lines between do not
// matter. In LaterLineForADeviceWins en5 is first Ethernet and then a bridge, so it ends as no
// candidate. A device before the first port, or under a prefix in lower case, gets no kind.
INSTANTIATE_TEST_SUITE_P(
    Listings, MacHardwarePorts,
    ::testing::Values(
        PortListing{"Ethernet", "Hardware Port: Ethernet\nDevice: en5\n", "en5",
                    fallbackEthernet.arg("en5", "10.0.0.7")},
        PortListing{"UsbLanTrimmed", "Hardware Port:   USB 10/100/1000 LAN  \nDevice:   en7  \n", "en7",
                    fallbackEthernet.arg("en7", "10.0.0.7")},
        PortListing{"WiFiWithHyphen", "Hardware Port: Wi-Fi\nDevice: en0\n", "en0",
                    fallbackWifi.arg("en0", "10.0.0.7")},
        PortListing{"WiFiWithoutHyphen", "Hardware Port: AirPort WiFi\nDevice: en1\n", "en1",
                    fallbackWifi.arg("en1", "10.0.0.7")},
        PortListing{"PortNameSurvivesOtherLines",
                    "Hardware Port: Ethernet\nEthernet Address: a4:83:e7:12:34:56\nDevice: en6\n", "en6",
                    fallbackEthernet.arg("en6", "10.0.0.7")},
        PortListing{"DeviceBeforeAnyPortIsIgnored", "Device: en9\nHardware Port: Wi-Fi\nDevice: en0\n", "en9",
                    ""},
        PortListing{"LaterLineForADeviceWins",
                    "Hardware Port: Ethernet\nDevice: en5\nHardware Port: Thunderbolt Bridge\nDevice: en5\n",
                    "en5", ""},
        PortListing{"BridgeIsNeither", "Hardware Port: Thunderbolt Bridge\nDevice: bridge0\n", "bridge0", ""},
        PortListing{"PrefixIsCaseSensitive", "hardware port: Ethernet\nDevice: en5\n", "en5", ""},
        PortListing{"UnlistedDevice", "Hardware Port: Ethernet\nDevice: en5\n", "en4", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct MacLookup {
    const char* name;
    QHash<QString, std::pair<int, QString>> ifconfig; // interface -> (exit status, output)
    // In upper case, although ifconfig prints lower case; no value when the interface and the
    // fallbacks give nothing.
    std::optional<QString> expectedMac;
    // Shows where the search stops: no command may run after the first one that yields a MAC.
    QStringList expectedCalls;
};

void PrintTo(const MacLookup& c, std::ostream* os) {
    *os << c.name;
}

// Covers getMacAddress on its own, without a scenario or a choice of interface.
class MacAddressLookup : public ::testing::TestWithParam<MacLookup> {};

TEST_P(MacAddressLookup, UsesTheInterfaceThenEn0ToEn2) {
    const auto& c = GetParam();
    World world(Form::macOS);
    // An interface absent from the table is answered with exit 1, as if it did not exist.
    for (auto it = c.ifconfig.cbegin(); it != c.ifconfig.cend(); ++it)
        world.scripted.answer("ifconfig " + it.key(), it->second, it->first);
    EXPECT_EQ(await(world.service().getMacAddress("en5")), c.expectedMac);
    EXPECT_EQ(world.scripted.calls, c.expectedCalls);
    // Not finding a MAC is an ordinary outcome, so even a search that fails four times logs
    // nothing.
    EXPECT_TRUE(world.logger.entries.isEmpty());
}

// A successful ifconfig run with an IPv4 address but no ether line, which has to send the search
// on to the next interface.
const QString noEther = ifconfigOutput("enX", "", "10.0.0.5");

// In FirstWorkingFallback en5 succeeds without an ether line, en0 prints one but exits 1 and is
// ignored, and en1 supplies the MAC, so en2 is never asked.
INSTANTIATE_TEST_SUITE_P(
    Outputs, MacAddressLookup,
    ::testing::Values(MacLookup{"OwnEtherLine",
                                {{"en5", {0, ifconfigOutput("en5", "a4:83:e7:12:34:56", "10.0.0.5")}}},
                                "A4:83:E7:12:34:56",
                                {"ifconfig en5"}},
                      MacLookup{"FirstWorkingFallback",
                                {{"en5", {0, noEther}},
                                 {"en0", {1, ifconfigOutput("en0", "f0:18:98:aa:bb:01", "")}},
                                 {"en1", {0, ifconfigOutput("en1", "3c:22:fb:aa:bb:cc", "")}},
                                 {"en2", {0, ifconfigOutput("en2", "3c:22:fb:aa:bb:dd", "")}}},
                                "3C:22:FB:AA:BB:CC",
                                {"ifconfig en5", "ifconfig en0", "ifconfig en1"}},
                      MacLookup{"EtherIsCaseSensitive",
                                {{"en5", {0, "\tETHER a4:83:e7:12:34:56\n"}}},
                                std::nullopt,
                                {"ifconfig en5", "ifconfig en0", "ifconfig en1", "ifconfig en2"}},
                      MacLookup{"NoneAnywhere",
                                {},
                                std::nullopt,
                                {"ifconfig en5", "ifconfig en0", "ifconfig en1", "ifconfig en2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Linux form ----

struct SysfsKind {
    const char* name;
    std::function<void(SystemTree&)> device; // builds /sys/class/net/dev0
    // The fallback line that shows the kind; empty when the device counts as neither Ethernet nor
    // Wi-Fi.
    QString expectedLog;
};

void PrintTo(const SysfsKind& c, std::ostream* os) {
    *os << c.name;
}

// Tests how the Linux form derives a kind from sysfs, on a single device dev0 with the address
// 10.0.0.7.
class LinuxInterfaceKinds : public ::testing::TestWithParam<SysfsKind> {};

TEST_P(LinuxInterfaceKinds, ComeFromSysfs) {
    const auto& c = GetParam();
    World world(Form::Linux);
    world.lister.entries = {interfaceWith("dev0", {"10.0.0.7"})};
    // A readable table without a default route avoids the route warning and makes the fallback
    // walk decide, so the log depends on the kind alone.
    world.tree.setDefaultRoute("");
    c.device(world.tree);
    await(world.service().getNetworkInfo());
    EXPECT_EQ(world.serviceLog(), c.expectedLog.isEmpty() ? QStringList() : QStringList{c.expectedLog});
}

// A wireless directory or a phy80211 link means Wi-Fi. Ethernet needs both type 1 and an existing
// bus device: type 1 alone describes bridges and the like, and a bus device with type 32 is other
// hardware.
INSTANTIATE_TEST_SUITE_P(
    Devices, LinuxInterfaceKinds,
    ::testing::Values(
        SysfsKind{"WirelessDirectory", [](SystemTree& t) { t.addDevice("dev0", 1, true, true); },
                  fallbackWifi.arg("dev0", "10.0.0.7")},
        SysfsKind{"Phy80211Link",
                  [](SystemTree& t) {
                      // Type 1 with a bus device would count as Ethernet, so this case also shows
                      // that the wireless mark is stronger.
                      t.addDevice("dev0", 1, true, false);
                      t.makeDirectory("/sys/class/ieee80211/phy0");
                      // QFile::link takes the target first and the name of the new link second.
                      QFile::link(t.root() + "/sys/class/ieee80211/phy0",
                                  t.root() + "/sys/class/net/dev0/phy80211");
                  },
                  fallbackWifi.arg("dev0", "10.0.0.7")},
        SysfsKind{"PhysicalEthernet", [](SystemTree& t) { t.addDevice("dev0", 1, true, false); },
                  fallbackEthernet.arg("dev0", "10.0.0.7")},
        SysfsKind{"EthernetFramingWithoutBusDevice",
                  [](SystemTree& t) { t.addDevice("dev0", 1, false, false); }, ""},
        SysfsKind{"OtherTypeWithBusDevice", [](SystemTree& t) { t.addDevice("dev0", 32, true, false); }, ""},
        SysfsKind{"DanglingDeviceLink",
                  [](SystemTree& t) {
                      t.addDevice("dev0", 1, false, false);
                      // The link is there but its target is not, so the device must count as one
                      // without bus hardware.
                      QFile::link(t.root() + "/nowhere", t.root() + "/sys/class/net/dev0/device");
                  },
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct RouteTable {
    const char* name;
    // Placed below the header line unchanged, which lets a case set flags, metric and mask itself.
    QByteArray rows;
    std::optional<QString> expectedIp;
};

void PrintTo(const RouteTable& c, std::ostream* os) {
    *os << c.name;
}

// Tests how /proc/net/route is read, with two bridges that can be told apart by their address.
class LinuxDefaultRoute : public ::testing::TestWithParam<RouteTable> {};

TEST_P(LinuxDefaultRoute, IsTheUpRouteWithTheLowestMetric) {
    const auto& c = GetParam();
    World world(Form::Linux);
    // Neither interface is a fallback candidate, so only the default route can choose.
    world.lister.entries = {interfaceWith("br0", {"192.168.10.2"}), interfaceWith("br1", {"192.168.20.2"})};
    world.tree.addDevice("br0", 1, false, false);
    world.tree.addDevice("br1", 1, false, false);
    // The kernel starts the table with this header, which the service must not take for a route.
    // The case named Empty consists of the header only.
    world.tree.write("/proc/net/route",
                     "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n" +
                         c.rows);
    EXPECT_EQ(await(world.service().getNetworkInfo()).ipAddress(), c.expectedIp);
}

// The flags are hexadecimal bits, where 1 means up and 2 means through a gateway: 0003 is usable,
// 0002 is down and loses even with metric 0 against 900. Metrics 600 and 100 select br1, and at
// equal metrics the earlier row stays. Destination 00000000 with mask 000000FF covers only part of
// the address space, so it is no default route.
INSTANTIATE_TEST_SUITE_P(
    Tables, LinuxDefaultRoute,
    ::testing::Values(
        RouteTable{"Single", "br1\t00000000\t010AA8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", "192.168.20.2"},
        RouteTable{"LowestMetricWins",
                   "br0\t00000000\t010AA8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                   "br1\t00000000\t0114A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
                   "192.168.20.2"},
        RouteTable{"FirstOnATie",
                   "br0\t00000000\t010AA8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                   "br1\t00000000\t0114A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
                   "192.168.10.2"},
        RouteTable{"DownRouteIgnored",
                   "br1\t00000000\t0114A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
                   "br0\t00000000\t010AA8C0\t0003\t0\t0\t900\t00000000\t0\t0\t0\n",
                   "192.168.10.2"},
        RouteTable{"SubnetRoutesAreNotDefault",
                   "br0\t000AA8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                   "br1\t00000000\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n",
                   std::nullopt},
        RouteTable{"RouteThroughAnInterfaceWithoutIpv4",
                   "wwan0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", std::nullopt},
        RouteTable{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkInfoServiceLinux, MacIsTheUpperCasedAddressFile) {
    World world(Form::Linux);
    world.tree.addDevice("enp3s0", 1, true, false, "a4:83:e7:12:34:5f");
    // The file exists but holds no MAC, so its content must be checked and not just returned in
    // upper case.
    world.tree.write("/sys/class/net/ib0/address", "garbage\n");
    EXPECT_EQ(await(world.service().getMacAddress("enp3s0")), "A4:83:E7:12:34:5F");
    EXPECT_EQ(await(world.service().getMacAddress("ib0")), std::nullopt);
    EXPECT_EQ(await(world.service().getMacAddress("missing0")), std::nullopt);
    EXPECT_EQ(await(world.service().getMacAddress("../../../etc")), std::nullopt);
    // None of the three lookups without a result leaves a log line.
    EXPECT_TRUE(world.logger.entries.isEmpty());
}

TEST(NetworkInfoServiceLinux, UnreadableSystemFilesAreContained) {
    World world(Form::Linux);
    world.lister.entries = {interfaceWith("enp3s0", {"10.0.0.5"})};
    // The tree now has neither /sys nor a route table, so both reads fail. Each gives its own
    // warning, and the query still returns without an address.
    world.tree.remove("/sys");

    EXPECT_EQ(await(world.service().getNetworkInfo()).ipAddress(), std::nullopt);
    EXPECT_TRUE(world.logger.contains("⚠️ Linux route detection failed: cannot read /proc/net/route",
                                      LogLevel::warning));
    EXPECT_TRUE(world.logger.contains(
        "⚠️ Could not get Linux interface types: cannot list /sys/class/net", LogLevel::warning));

    // Once the files are back the next check finds everything.
    world.tree.addDevice("enp3s0", 1, true, false, "a4:83:e7:12:34:56");
    world.tree.setDefaultRoute("enp3s0");
    const NetworkInfo info = await(world.service().getNetworkInfo());
    EXPECT_EQ(info.ipAddress(), "10.0.0.5");
    EXPECT_EQ(info.macAddress(), "A4:83:E7:12:34:56");
}

// Unlike the macOS form, which keeps its port listing, the Linux form reads sysfs again each time.
// The same service instance therefore follows a device that is plugged in and one that changes its
// kind.
TEST(NetworkInfoServiceLinux, InterfaceKindsAreReadAtEachCheck) {
    World world(Form::Linux);
    world.tree.setDefaultRoute("");
    world.tree.addDevice("wlan0", 1, true, true, "3c:22:fb:aa:bb:cc");
    world.lister.entries = {interfaceWith("wlan0", {"192.168.1.20"})};
    NetworkInfo info = await(world.service().getNetworkInfo());
    EXPECT_EQ(info.ipAddress(), "192.168.1.20");
    EXPECT_EQ(info.macAddress(), std::nullopt);

    // A USB Ethernet adapter plugged in later shows at the next check, with its MAC.
    world.tree.addDevice("en7", 1, true, false, "00:e0:4c:68:01:02");
    world.lister.entries.append(interfaceWith("en7", {"192.168.1.30"}));
    info = await(world.service().getNetworkInfo());
    EXPECT_EQ(info.ipAddress(), "192.168.1.30");
    EXPECT_EQ(info.macAddress(), "00:E0:4C:68:01:02");

    // And once it is no Ethernet device any more, it is not taken for one.
    world.tree.remove("/sys/class/net/en7/device");
    info = await(world.service().getNetworkInfo());
    EXPECT_EQ(info.ipAddress(), "192.168.1.20");
    EXPECT_EQ(info.macAddress(), std::nullopt);
}

TEST(NetworkInfoServiceLinux, FailedInterfaceListingIsContained) {
    World world(Form::Linux);
    // A complete network with Wi-Fi and a default route, so the failing interface list alone
    // explains the empty result.
    world.render(scenarios[0]);
    world.lister.failuresLeft = 3;
    const NetworkInfo info = await(world.service().getNetworkInfo());
    EXPECT_EQ(info, NetworkInfo());
    EXPECT_TRUE(world.logger.contains("❌ Error getting IP: interface list unavailable", LogLevel::error));
}

// Uses the real file system and the real interface list. The outcome differs from machine to
// machine, so only properties that must hold everywhere are checked: no error lines, and an IPv4
// address of this machine that is not loopback.
TEST(NetworkInfoServiceLinux, WorksOnThisMachineWithoutLoopback) {
    RecordingLogger logger;
    SystemNetworkInterfaceLister lister;
    VpnService vpn(logger, lister);
    ForbiddenProcessRunner runner;
    NetworkInfoService service(logger, vpn, lister, runner, SystemFileReader("/"), Form::Linux);

    const NetworkInfo info = await(service.getNetworkInfo());
    for (const auto& entry : logger.entries)
        EXPECT_NE(entry.level, LogLevel::error) << entry.message.toStdString();
    // A machine without a suitable address is no failure; nothing is left to check then.
    if (!info.ipAddress())
        return;
    const QHostAddress chosen(*info.ipAddress());
    EXPECT_EQ(chosen.protocol(), QAbstractSocket::IPv4Protocol);
    EXPECT_FALSE(chosen.isLoopback());
    bool ours = false;
    // A failed listing counts as an empty list, which leaves ours false and lets the expectation
    // below report it.
    for (const auto& entry : lister.interfaces().valueOr({}))
        ours = ours || entry.addresses.contains(chosen);
    EXPECT_TRUE(ours) << info.ipAddress()->toStdString();
}

// ---- the monitor ----

QStringList changeLines(const World& world) {
    // Picks out the lines that report a change. Start and stop messages and the "active" lines
    // repeated at every check are left out, since their number depends on timing.
    QStringList out;
    for (const QString& m : world.serviceLog())
        if (m.startsWith("🌐 IP changed") || m.startsWith("🌐 Network disconnected") || m.startsWith("🔗") ||
            m.startsWith("🔒 VPN connected") || m.startsWith("🔓"))
            out << m;
    return out;
}

// Uses the "Internet active on" line as a counter of finished checks. It works only while the
// default route yields an address, because other checks do not log that line.
int checksDone(const World& world) {
    return static_cast<int>(world.logger.messages().filter("🌐 Internet active on").size());
}

// Runs the monitor on the Linux form with an interval of 10 ms. The spy is connected before a test
// can start monitoring, so it sees every emission.
class Monitor : public ::testing::Test {
protected:
    Monitor()
        : world(Form::Linux)
        , spy(&world.service(), &NetworkInfoService::networkInfoChanged) {
        world.render(scenarios[0]); // Wi-Fi with the default route: every check logs "Internet active on"
        world.service().setMonitorInterval(std::chrono::milliseconds(10));
    }

    // count is the total since the fixture was built, not the number still to come. On a timeout
    // the test is marked as failed but goes on, so an empty spy gives a default NetworkInfo
    // instead of an invalid access.
    NetworkInfo waitForEmission(int count) {
        EXPECT_TRUE(spinUntil([&] { return spy.count() >= count; }));
        return spy.isEmpty() ? NetworkInfo() : spy.last().at(0).value<NetworkInfo>();
    }

    // Counts from the checks already done. Do not use it after the interfaces have been cleared:
    // no more checks would be counted and the wait would run out.
    void waitForChecks(int more) {
        const int target = checksDone(world) + more;
        EXPECT_TRUE(spinUntil([&] { return checksDone(world) >= target; }));
    }

    // Must come before spy, which is built from the service inside it and has to be destroyed
    // first.
    World world;
    QSignalSpy spy;
};

TEST_F(Monitor, FirstCheckRunsOneIntervalAfterTheStart) {
    // Long enough that handling the pending events right after the start cannot reach the first
    // check, which would happen easily with 10 ms.
    world.service().setMonitorInterval(std::chrono::milliseconds(300));
    world.service().startMonitoring();
    QCoreApplication::processEvents();
    EXPECT_EQ(world.lister.calls, 0);
    EXPECT_EQ(waitForEmission(1).ipAddress(), "192.168.1.20");
}

TEST_F(Monitor, UnchangedNetworkIsEmittedOnce) {
    world.service().startMonitoring();
    waitForEmission(1);
    // Five further checks give a repeated emission the chance to appear before the count is
    // compared.
    waitForChecks(5);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(changeLines(world), QStringList({"🌐 IP changed: 192.168.1.20", "🔓 VPN disconnected"}));
}

TEST_F(Monitor, FirstCheckWithoutNetworkLogsOnlyTheVpnState) {
    world.lister.entries.clear();
    world.service().startMonitoring();
    // The first result is emitted even though it equals an empty NetworkInfo, so listeners learn
    // that there is no network. An address or MAC that was never there is not reported as lost.
    EXPECT_EQ(waitForEmission(1), NetworkInfo());
    EXPECT_EQ(changeLines(world), QStringList({"🔓 VPN disconnected"}));
}

TEST_F(Monitor, EachChangeIsEmittedAndLogged) {
    // Both devices exist from the start (interface kinds are read once); only Wi-Fi has an address.
    world.render(scenarios[1]);
    // Puts back Wi-Fi alone as the starting point, while the en5 device made by render stays in
    // the tree.
    world.lister.entries = entriesOf({homeWifi});
    world.tree.setDefaultRoute("en0");
    world.service().startMonitoring();
    waitForEmission(1);

    world.render(scenarios[1]); // Ethernet with a MAC takes the default route
    // Address and MAC change in the same check and arrive in one emission, though each has its own
    // log line.
    EXPECT_EQ(waitForEmission(2).macAddress(), "A4:83:E7:12:34:56");

    // Added without touching the default route, so the main address stays the same and only the
    // VPN state differs.
    world.lister.entries << interfaceWith("wg0", {"10.8.0.2"});
    EXPECT_EQ(waitForEmission(3).vpnInfo(), VpnInfo(true, "wg0", "VPN", "10.8.0.2"));

    // Another VPN address while one stays active: emitted, not logged.
    world.lister.entries.last() = interfaceWith("wg0", {"10.8.0.3"});
    EXPECT_EQ(waitForEmission(4).vpnInfo().vpnIp(), "10.8.0.3");

    // Address, MAC and VPN disappear in one check, which gives a single emission and three log
    // lines.
    world.lister.entries.clear();
    EXPECT_EQ(waitForEmission(5), NetworkInfo());

    EXPECT_EQ(changeLines(world),
              QStringList({"🌐 IP changed: 192.168.1.20", "🔓 VPN disconnected", "🌐 IP changed: 10.0.0.5",
                           "🔗 MAC changed: A4:83:E7:12:34:56", "🔒 VPN connected: VPN (10.8.0.2)",
                           "🌐 Network disconnected", "🔗 MAC not available", "🔓 VPN disconnected"}));
    EXPECT_TRUE(world.logger.contains("🌐 Network disconnected", LogLevel::warning));
    EXPECT_TRUE(world.logger.contains("🔗 MAC not available", LogLevel::warning));
}

TEST_F(Monitor, ChangesArriveThroughTheEventLoop) {
    // A listener called from inside the check would run before the check logs its changes.
    QStringList seenWhenCalled;
    // A direct connection runs the lambda at the moment of emission, so it records just the lines
    // logged by then. Finding both change lines proves that the signal comes after the logging.
    QObject::connect(
        &world.service(), &NetworkInfoService::networkInfoChanged, &world.service(),
        [&] { seenWhenCalled = changeLines(world); }, Qt::DirectConnection);
    world.service().startMonitoring();
    waitForEmission(1);
    EXPECT_EQ(seenWhenCalled, QStringList({"🌐 IP changed: 192.168.1.20", "🔓 VPN disconnected"}));
}

TEST_F(Monitor, LateListenersGetOnlyLaterChanges) {
    world.service().startMonitoring();
    waitForEmission(1);
    // A new listener is not sent the current state; the three unchanged checks that follow must
    // leave this spy empty.
    QSignalSpy late(&world.service(), &NetworkInfoService::networkInfoChanged);
    waitForChecks(3);
    EXPECT_EQ(late.count(), 0);
    world.render(scenarios[1]);
    EXPECT_TRUE(spinUntil([&] { return late.count() == 1; }));
}

TEST_F(Monitor, OneShotQueryEmitsNothing) {
    await(world.service().getNetworkInfo());
    // Gives an emission that was queued for the event loop the chance to arrive before the count
    // is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(Monitor, LastInfoSurvivesStopAndStart) {
    world.service().startMonitoring();
    waitForEmission(1);
    world.service().stopMonitoring();
    const int callsWhenStopped = world.lister.calls;
    // Five intervals of 10 ms, so a timer still running would have listed the interfaces again.
    QTest::qWait(50);
    EXPECT_EQ(world.lister.calls, callsWhenStopped);

    world.service().startMonitoring();
    waitForChecks(3);
    // The first check after the restart is compared with the state from before the stop. The
    // network is the same, so nothing is emitted a second time.
    EXPECT_EQ(spy.count(), 1);
    // Two starts and one stop; the interval of 10 ms is printed in seconds as 0.01s.
    EXPECT_EQ(world.serviceLog().filter("🔍 Network monitoring started (interval: 0.01s)").size(), 2);
    EXPECT_EQ(world.serviceLog().filter("⏹️ Network monitoring stopped").size(), 1);
}

// Stopping logs its line each time, whether or not the monitor was running.
TEST_F(Monitor, StopWhileIdleStillLogs) {
    world.service().stopMonitoring();
    world.service().stopMonitoring();
    EXPECT_EQ(world.serviceLog(),
              QStringList({"⏹️ Network monitoring stopped", "⏹️ Network monitoring stopped"}));
}

TEST_F(Monitor, NothingIsEmittedAfterDispose) {
    world.service().startMonitoring();
    // Comes before the first interval has passed, so not even one check may run, and the interface
    // list stays untouched.
    world.service().dispose();
    EXPECT_TRUE(world.logger.contains("⏹️ Network monitoring stopped", LogLevel::info));
    QTest::qWait(50);
    EXPECT_EQ(world.lister.calls, 0);

    // Even a monitor started again finds changes without telling anyone.
    world.service().startMonitoring();
    waitForChecks(2);
    EXPECT_EQ(spy.count(), 0);
}

TEST(NetworkInfoMonitor, DefaultIntervalIsTwoSeconds) {
    World world(Form::Linux);
    world.render(scenarios[0]);
    QSignalSpy spy(&world.service(), &NetworkInfoService::networkInfoChanged);
    QElapsedTimer clock;
    // Started before the monitor, so the measured time cannot be shorter than the real interval.
    clock.start();
    world.service().startMonitoring();
    ASSERT_TRUE(spinUntil([&] { return spy.count() == 1; }, std::chrono::seconds(4)));
    // Five percent of 2000 ms is 100 ms, so a timer may fire at 1900 ms; the limit of 1800 leaves
    // another 100 ms to spare.
    EXPECT_GE(clock.elapsed(), 1800); // coarse timers may fire up to 5 % early
    EXPECT_TRUE(world.logger.contains("🔍 Network monitoring started (interval: 2s)", LogLevel::info));
}

} // namespace
