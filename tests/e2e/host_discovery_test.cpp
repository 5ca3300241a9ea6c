// The test build of Halvane Desktop found on the network, browsed on an Avahi daemon of the
// test's own (PrivateAvahi: its own network namespace, so nothing reaches a real network): the
// phones' port while the server runs, and the web remote's "_http._tcp" record as its switch and
// port field change it. Skips, saying why, where the machine cannot run one.
#include "contract/Discovery.h"
#include "desktop_harness.h"
#include "tests/support/PrivateAvahi.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>

using namespace halvane::test;
using testing::Contains;

namespace {

const std::string kCommandType(contract::kCommandServiceType);
const std::string kWebType(contract::kWebServiceType);

class DesktopDiscovery : public testing::Test {
protected:
    void SetUp() override {
        if (!avahi.skipReason().empty())
            GTEST_SKIP() << avahi.skipReason();
        ASSERT_NE(serverPort, 0);
        storeServerPort(home.path(), serverPort);
        {
            QSettings preferences(home.path() + "/.config/Halvane/Halvane Desktop.ini", QSettings::IniFormat);
            preferences.setValue("web_remote_port", webPort);
        }
        desktop = std::make_unique<DesktopProcess>(home.path(), freePort());
        // The test build announces only on the DNS-SD service this names.
        QProcessEnvironment environment = desktop->environment();
        environment.insert("HALVANE_TEST_DNSSD_BUS", QString::fromStdString(avahi.busAddress()));
        desktop->setEnvironment(environment);
        desktop->start(HALVANE_DESKTOP, {"--minimized"});
        ASSERT_TRUE(serverAnswers(serverPort)) << desktop->errors().toStdString();
    }

    // The application's records of a type as Avahi resolves them now.
    std::vector<BrowsedService> records(const std::string& type) const {
        const std::string ours = contract::serviceInstanceName(contract::thisComputerName());
        std::vector<BrowsedService> found;
        for (const BrowsedService& service : avahi.browse(type))
            if (service.name == ours)
                found.push_back(service);
        return found;
    }

    // Browses, reading the application's output meanwhile, until exactly one record of the type
    // is on `port` (none for 0).
    bool waitForPort(const std::string& type, int port) {
        return desktop->waitUntil([&] {
            const std::vector<BrowsedService> found = records(type);
            return port == 0 ? found.empty() : found.size() == 1 && found[0].port == port;
        });
    }

    PrivateAvahi avahi;
    QTemporaryDir home;
    const int serverPort = freePort();
    const int webPort = freePort();
    std::unique_ptr<DesktopProcess> desktop;
};

} // namespace

TEST_F(DesktopDiscovery, TheWebRemoteIsAnnouncedWhileItIsOnAndFollowsItsPort) {
    ASSERT_TRUE(waitForPort(kCommandType, serverPort)) << desktop->transcript().toStdString();
    EXPECT_TRUE(records(kWebType).empty()) << "the web remote is off on a new install";

    desktop->command("web-on");
    ASSERT_TRUE(waitForPort(kWebType, webPort)) << desktop->transcript().toStdString();
    const std::vector<BrowsedService> web = records(kWebType);
    ASSERT_EQ(web.size(), 1u);
    EXPECT_EQ(web[0].host, std::string(PrivateAvahi::kHostName) + ".local");
    EXPECT_EQ(web[0].address, PrivateAvahi::kAddress);
    EXPECT_THAT(web[0].txt, Contains("path=/"));

    // The port field moves it: the record follows.
    const int other = freePort();
    desktop->command("web-port " + QByteArray::number(other));
    ASSERT_EQ(desktop->printed("🌐 Web remote port: "), QString::number(other))
        << desktop->transcript().toStdString();
    EXPECT_TRUE(waitForPort(kWebType, other)) << desktop->transcript().toStdString();
    EXPECT_TRUE(portTaken(other));

    // Switched off: withdrawn, while the phones' port stays announced.
    desktop->command("web-off");
    EXPECT_TRUE(waitForPort(kWebType, 0)) << desktop->transcript().toStdString();
    EXPECT_TRUE(waitForPort(kCommandType, serverPort));
}
