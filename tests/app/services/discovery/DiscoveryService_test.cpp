/*
 * Checks when discovery announces, withdraws and retries its DNS-SD records, and when it offers a
 * local host name, using a real TCP server but a fake announcer. A test usually calls
 * makeDiscovery, starts the server or sets the web remote's port, and reads the outcome from the
 * fake's live records and events, the shared logger and the service's getters. Server changes are
 * waited for with spinUntil while the event loop runs; the fake's answers and web port changes
 * take effect at once and are checked directly.
 */
#include "app/core/AppModeService.h"
#include "app/services/command/CommandService.h"
#include "app/services/discovery/DiscoveryService.h"
#include "app/services/server/TcpServerService.h"
#include "contract/Discovery.h"
#include "platform/BinaryMessenger.h"
#include "tests/support/Async.h"
#include "tests/support/FakeNetworkInterfaceLister.h"
#include "tests/support/FakeServiceAnnouncer.h"
#include "tests/support/FreePort.h"
#include "tests/support/RecordingLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using halvane::test::await;
using halvane::test::FakeNetworkInterfaceLister;
using halvane::test::FakeServiceAnnouncer;
using halvane::test::interfaceWith;
using halvane::test::RecordingLogger;
using halvane::test::spinUntil;
using namespace std::chrono_literals;

namespace {

const QString kCommandType = "_halvane._tcp";
const QString kWebType = "_http._tcp";

// Runs the event loop for the whole time, as the predicate never holds. It suits checks that
// something does not happen, where there is no condition to wait for.
void settle(std::chrono::milliseconds time = 50ms) {
    spinUntil([] { return false; }, time);
}

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

// The in-app server on a port of the system's choice, and discovery over a fake DNS-SD service;
// this computer is "studio" with the address 192.168.1.20.
class DiscoveryServiceTest : public testing::Test {
protected:
    DiscoveryServiceTest() {
        server.setHeartbeatInterval(1h);
        server.setPort(0);
        lister.entries = {interfaceWith("eth0", {"192.168.1.20", "fd00::20"})};
    }
    // Discovery goes before the server is disposed. It may be null here, as in the standalone
    // test, or already disposed by the test itself.
    ~DiscoveryServiceTest() override {
        discovery.reset();
        await(server.dispose());
    }

    // Tests that look for a second attempt pass 20 ms in place of the long default. init is
    // awaited, so the host name watch can be used right after.
    void makeDiscovery(std::chrono::milliseconds retryInterval = 30s) {
        discovery =
            std::make_unique<DiscoveryService>(logger, announcer, server, *appMode, lister,
                                               DiscoveryService::Options{.computerName = "studio",
                                                                         .hostName = "studio",
                                                                         .version = "9.9.9",
                                                                         .retryInterval = retryInterval});
        await(discovery->init());
    }

    void startServer() {
        ASSERT_TRUE(await(server.startServer()));
        ASSERT_TRUE(spinUntil([&] { return server.status() == ServerStatus::running; }));
    }

    // What the service said at a level, past its start.
    QStringList discoveryLines(LogLevel level) const {
        // The logger is shared with the server, hence the filter by tag. The whole list is
        // returned so that a comparison also catches a line logged twice.
        QStringList lines;
        for (const auto& entry : logger.entries)
            if (entry.tag == "DiscoveryService" && entry.level == level &&
                !entry.message.endsWith(" initialized"))
                lines << entry.message;
        return lines;
    }

    QTemporaryDir root;
    RecordingLogger logger;
    // Declared before the server, whose initializer dereferences it: members are built in this
    // order.
    std::unique_ptr<AppModeService> appMode =
        std::make_unique<AppModeService>(logger, root.filePath("bin/Halvane Desktop"));
    BinaryMessenger messenger;
    CommandService commands{logger, messenger};
    TcpServerService server{logger, commands, *appMode};
    FakeServiceAnnouncer announcer;
    FakeNetworkInterfaceLister lister;
    std::unique_ptr<DiscoveryService> discovery;
};

TEST_F(DiscoveryServiceTest, AnnouncesThePhonesPortWhileTheServerRuns) {
    makeDiscovery();
    EXPECT_EQ(announcer.liveOf(kCommandType), nullptr);

    startServer();
    ASSERT_TRUE(spinUntil([&] { return announcer.liveOf(kCommandType) != nullptr; }));
    // Refers into the live announcement, so it is used only while the server runs; the stop below
    // takes that announcement out of the fake.
    const AnnouncedService& service = announcer.liveOf(kCommandType)->service;
    EXPECT_EQ(service.name, "Halvane on studio");
    EXPECT_EQ(service.port, server.listeningPort());
    // A TXT record is a run of strings, each led by its length in one byte: 0x0d is 13 for
    // "version=9.9.9", 0x0a is 10 for "mode=inapp". A value of another length needs another length
    // byte.
    EXPECT_EQ(service.txt, QByteArray("\x0dversion=9.9.9\x0amode=inapp"));

    // The DNS-SD service may have had to take another name.
    announcer.liveOf(kCommandType)->succeed("Halvane on studio (2)");
    EXPECT_EQ(discovery->commandServiceName(), "Halvane on studio (2)");
    const int port = server.listeningPort();
    EXPECT_EQ(discoveryLines(LogLevel::success), QStringList{QString::fromStdString(contract::announcedLine(
                                                     "Halvane on studio (2)", "_halvane._tcp", port))});

    await(server.stopServer());
    ASSERT_TRUE(spinUntil([&] { return announcer.live.isEmpty(); }));
    EXPECT_EQ(discovery->commandServiceName(), std::nullopt);
    EXPECT_TRUE(
        logger.contains(QStringLiteral("📣 Withdrawn from the local network: \"Halvane on studio (2)\" "
                                       "(_halvane._tcp)"),
                        LogLevel::info));
}

TEST_F(DiscoveryServiceTest, APortChangeWithdrawsTheOldRecordBeforeTheNewOneIsAnnounced) {
    makeDiscovery();
    const int first = halvane::test::freeLoopbackPort();
    server.setPort(first);
    startServer();
    ASSERT_TRUE(spinUntil([&] { return announcer.liveOf(kCommandType) != nullptr; }));

    // What the server state machine does when the port changes while the server runs.
    await(server.stopServer());
    const int second = halvane::test::freeLoopbackPort();
    // The first port is free again after the stop and could be handed out twice; with equal ports
    // the event list below could not tell the records apart.
    ASSERT_NE(second, first);
    server.setPort(second);
    startServer();
    ASSERT_TRUE(spinUntil([&] {
        return announcer.liveOf(kCommandType) && announcer.liveOf(kCommandType)->service.port == second;
    }));
    EXPECT_EQ(announcer.events, (QStringList{QStringLiteral("announce _halvane._tcp %1").arg(first),
                                             QStringLiteral("withdraw _halvane._tcp %1").arg(first),
                                             QStringLiteral("announce _halvane._tcp %1").arg(second)}));
}

TEST_F(DiscoveryServiceTest, WithoutADnsSdServiceItSaysSoOnceAndTriesAgain) {
    announcer.noService = true;
    makeDiscovery(20ms);
    startServer();
    ASSERT_TRUE(spinUntil([&] { return announcer.announceCalls >= 3 && announcer.watchCalls >= 3; }));
    // Three calls mean a first attempt and two retries, yet one warning is expected: the same
    // failure is not logged again.
    EXPECT_EQ(discoveryLines(LogLevel::warning),
              QStringList{QString::fromStdString(
                  contract::notAnnouncedLine("no DNS-SD service runs (error -65537)"))});
    EXPECT_EQ(server.status(), ServerStatus::running);
    EXPECT_EQ(discovery->localName(), std::nullopt);

    // The service comes up: the next attempt announces.
    announcer.noService = false;
    ASSERT_TRUE(spinUntil([&] { return announcer.liveOf(kCommandType) != nullptr; }));
    announcer.liveOf(kCommandType)->succeed("Halvane on studio");
    EXPECT_EQ(discoveryLines(LogLevel::success).size(), 1);
    // Nothing more is tried while all is announced.
    const int calls = announcer.announceCalls;
    // 100 ms span five retry intervals of 20 ms, so a retry still running would raise the count.
    settle(100ms);
    EXPECT_EQ(announcer.announceCalls, calls);
}

TEST_F(DiscoveryServiceTest, ARefusedRecordIsToldWithItsNameAndAskedForAgain) {
    makeDiscovery(20ms);
    startServer();
    ASSERT_TRUE(spinUntil([&] { return announcer.liveOf(kCommandType) != nullptr; }));
    announcer.liveOf(kCommandType)->fail("error -65548");
    // Call 1 is the refused record, call 2 the retry 20 ms later. The second gets no answer from
    // the test, so it stands as a pending announcement.
    ASSERT_TRUE(spinUntil([&] { return announcer.announceCalls == 2 && announcer.liveOf(kCommandType); }));
    EXPECT_EQ(discoveryLines(LogLevel::warning),
              QStringList{QString::fromStdString(contract::notAnnouncedLine(
                  "the DNS-SD service refused \"Halvane on studio\" (error -65548)"))});
}

TEST_F(DiscoveryServiceTest, TheWebRemoteIsAnnouncedAsAWebServerWhileItServes) {
    makeDiscovery();
    discovery->setWebRemotePort(8082);
    ASSERT_NE(announcer.liveOf(kWebType), nullptr);
    // The whole record is compared, with no wait, since setWebRemotePort announces before it
    // returns. The byte 0x06 is the length of "path=/".
    EXPECT_EQ(announcer.liveOf(kWebType)->service,
              (AnnouncedService{"Halvane on studio", kWebType, 8082, QByteArray("\x06path=/")}));
    // Independent of the phones' server.
    EXPECT_EQ(announcer.liveOf(kCommandType), nullptr);

    discovery->setWebRemotePort(8090);
    EXPECT_EQ(announcer.liveOf(kWebType)->service.port, 8090);
    // Port 0 stands for a remote that is not served, and withdraws the record.
    discovery->setWebRemotePort(0);
    EXPECT_TRUE(announcer.live.isEmpty());
}

TEST_F(DiscoveryServiceTest, DisposeWithdrawsEverything) {
    makeDiscovery();
    startServer();
    discovery->setWebRemotePort(8082);
    ASSERT_TRUE(spinUntil([&] { return announcer.live.size() == 2; }));
    discovery->dispose();
    EXPECT_TRUE(announcer.live.isEmpty());
    EXPECT_TRUE(announcer.watches.isEmpty());
    // A port set after dispose is ignored, so a late call cannot bring a record back.
    discovery->setWebRemotePort(8083);
    EXPECT_TRUE(announcer.live.isEmpty());
}

// One answer to the host name watch and the local name it should lead to, none if the answer does
// not count. The text in what labels failures and, made into an identifier, names the test.
struct LocalNameCase {
    const char* what;
    QList<QHostAddress> addresses;
    std::optional<QString> name;

    friend void PrintTo(const LocalNameCase& c, std::ostream* os) { *os << c.what; }
};

class DiscoveryLocalNameTest : public DiscoveryServiceTest,
                               public testing::WithParamInterface<LocalNameCase> {};

TEST_P(DiscoveryLocalNameTest, TheLocalNameCountsOnlyWhenItLeadsToThisComputer) {
    makeDiscovery();
    ASSERT_EQ(announcer.watches.size(), 1);
    EXPECT_EQ(announcer.watches[0]->hostName, "studio.local");
    QSignalSpy changes(discovery.get(), &DiscoveryService::localNameChanged);

    announcer.watches[0]->answer(GetParam().addresses);
    EXPECT_EQ(discovery->localName(), GetParam().name);
    // A rejected answer leaves the name absent, as it was, so no change is signalled.
    EXPECT_EQ(changes.size(), GetParam().name ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DiscoveryLocalNameTest,
    testing::Values(LocalNameCase{"ours", {QHostAddress("192.168.1.20")}, "studio.local"},
                    LocalNameCase{"ours among others",
                                  {QHostAddress("10.9.9.9"), QHostAddress("192.168.1.20")},
                                  "studio.local"},
                    // The DNS-SD service renamed this computer: the name is another's now.
                    LocalNameCase{"another computer's", {QHostAddress("192.168.1.77")}, std::nullopt},
                    LocalNameCase{"none", {}, std::nullopt}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "another computer's"
        // becomes "another_computer_s". The names must still differ after that.
        QString name = QString::fromLatin1(info.param.what);
        name.replace(u' ', u'_').replace(u'\'', u'_');
        return name.toStdString();
    });

TEST_F(DiscoveryServiceTest, TheLocalNameGoesWhenItNoLongerResolves) {
    makeDiscovery();
    QSignalSpy changes(discovery.get(), &DiscoveryService::localNameChanged);
    announcer.watches[0]->answer({QHostAddress("192.168.1.20")});
    // The same answer again must not signal, which is why four answers give three changes below.
    announcer.watches[0]->answer({QHostAddress("192.168.1.20")});
    // The computer got a new address: the DNS-SD service follows it.
    lister.entries = {interfaceWith("eth0", {"192.168.1.44"})};
    announcer.watches[0]->answer({});
    announcer.watches[0]->answer({QHostAddress("192.168.1.44")});
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes[0][0].toString(), "studio.local");
    EXPECT_EQ(changes[1][0].toString(), "");
    EXPECT_EQ(changes[2][0].toString(), "studio.local");
    EXPECT_TRUE(logger.contains("🌐 Local name studio.local no longer resolves", LogLevel::info));
}

// In the standalone mode the daemon announces the phones' port itself.
TEST_F(DiscoveryServiceTest, TheStandaloneModeLeavesThePhonesPortToTheDaemon) {
    // The mode is read from the files around the executable, so the test lays out a macOS bundle
    // with the mode file and the server program, then passes the path of the executable in it.
    const QString contents = root.filePath("Halvane Desktop.app/Contents");
    for (const char* file :
         {"/MacOS/Halvane Desktop", "/Resources/standalone.mode", "/Resources/server/Halvane Server"})
        touch(contents + file);
    AppModeService standalone(logger, contents + "/MacOS/Halvane Desktop");
    await(standalone.init());
    ASSERT_TRUE(standalone.isStandalone());
    // Without the daemon's services the server runs in this process, which shows that the mode
    // alone decides.
    TcpServerService inProcess(logger, commands, standalone);
    inProcess.setPort(0);
    DiscoveryService standaloneDiscovery(
        logger, announcer, inProcess, standalone, lister,
        {.computerName = "studio", .hostName = "studio", .version = "9.9.9"});
    await(standaloneDiscovery.init());
    ASSERT_TRUE(await(inProcess.startServer()));
    ASSERT_TRUE(spinUntil([&] { return inProcess.status() == ServerStatus::running; }));
    // Gives a wrong announcement time to arrive; checked at once, its absence would prove nothing.
    settle();
    EXPECT_EQ(announcer.liveOf(kCommandType), nullptr);
    standaloneDiscovery.setWebRemotePort(8082);
    // Only the phones' record depends on the mode; the web remote's is still announced from here.
    EXPECT_NE(announcer.liveOf(kWebType), nullptr);
    await(inProcess.dispose());
}

} // namespace
