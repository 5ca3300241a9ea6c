// The web remote found on the network: the application's web remote and discovery services, wired
// as the application wires them, over a fake DNS-SD service that records every announcement and
// withdrawal. Switching the remote on and off and moving it to another port reach the network's
// records; a port the remote could not have is never announced.
#include "app/services/discovery/DiscoveryService.h"
#include "tests/app/services/webremote/WebRemoteFixture.h"
#include "tests/support/FakeNetworkInterfaceLister.h"
#include "tests/support/FakeServiceAnnouncer.h"

#include <QTcpServer>
#include <memory>

using namespace halvane::test;

namespace {

const QString kWebType = "_http._tcp";

class DiscoveryWebRemoteTest : public WebRemoteFixture {
protected:
    void start(bool enabledBefore = false) {
        ASSERT_TRUE(preferences.setBool(WebRemoteService::kEnabledKey, enabledBefore));
        build();
        lister.entries = {interfaceWith("eth0", {"192.168.1.20"})};
        discovery = std::make_unique<DiscoveryService>(
            logger, announcer, *commandServer, *appMode, lister,
            DiscoveryService::Options{.computerName = "studio", .hostName = "studio", .version = "9.9.9"});
        await(discovery->init());
        discovery->followWebRemote(*service);
    }
    void TearDown() override {
        discovery.reset();
        WebRemoteFixture::TearDown();
    }

    // The port "_http._tcp" is announced on; 0 while it is not.
    int announcedPort() const {
        const FakeServiceAnnouncer::Announcement* web = announcer.liveOf(kWebType);
        return web ? web->service.port : 0;
    }

    QStringList webEvents() const { return announcer.events.filter(kWebType); }

    FakeServiceAnnouncer announcer;
    FakeNetworkInterfaceLister lister;
    std::unique_ptr<DiscoveryService> discovery;
};

TEST_F(DiscoveryWebRemoteTest, SwitchingOnAnnouncesTheServedPortAndAPortChangeAndOffWithdrawIt) {
    start();
    EXPECT_TRUE(webEvents().isEmpty()) << "off on a new install";

    service->setEnabled(true);
    ASSERT_TRUE(spinUntil([&] { return announcedPort() == webPort; }));
    EXPECT_EQ(service->listeningPort(), webPort);
    EXPECT_EQ(announcer.liveOf(kWebType)->service.name, "Halvane on studio");

    const int other = freeLoopbackPort();
    ASSERT_TRUE(service->setPort(other));
    ASSERT_TRUE(spinUntil([&] { return announcedPort() == other; }));
    EXPECT_EQ(service->listeningPort(), other);

    service->setEnabled(false);
    ASSERT_TRUE(spinUntil([&] { return announcedPort() == 0; }));
    EXPECT_EQ(webEvents(), (QStringList{QStringLiteral("announce _http._tcp %1").arg(webPort),
                                        QStringLiteral("withdraw _http._tcp %1").arg(webPort),
                                        QStringLiteral("announce _http._tcp %1").arg(other),
                                        QStringLiteral("withdraw _http._tcp %1").arg(other)}));
}

TEST_F(DiscoveryWebRemoteTest, ARemoteSwitchedOnBeforeTheStartIsAnnouncedFromTheStart) {
    start(true);
    EXPECT_TRUE(spinUntil([&] { return announcedPort() == webPort; }));
}

TEST_F(DiscoveryWebRemoteTest, APortTheRemoteCannotHaveIsAnnouncedOnlyOnceItServesThere) {
    QTcpServer otherProgram;
    ASSERT_TRUE(otherProgram.listen(QHostAddress::Any, static_cast<quint16>(webPort)));
    start();
    service->setEnabled(true);
    ASSERT_TRUE(spinUntil([&] { return service->state() == WebRemoteService::State::failed; }));
    EXPECT_EQ(announcedPort(), 0);
    EXPECT_TRUE(webEvents().isEmpty());

    // The remote tries again and gets the port.
    otherProgram.close();
    ASSERT_TRUE(spinUntil([&] { return announcedPort() == webPort; }));
    EXPECT_EQ(service->state(), WebRemoteService::State::listening);
}

} // namespace
