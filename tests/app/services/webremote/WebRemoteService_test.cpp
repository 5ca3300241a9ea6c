// The web remote as the application runs it: the switch and the port it serves on, pairing
// sessions, and power requests on the phones' path in both operation modes.
#include "tests/app/services/webremote/WebRemoteFixture.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace halvane::test;
using namespace std::chrono_literals;

namespace {

class WebRemoteServiceTest : public WebRemoteFixture {};

// A status of 0 from ask means that no HTTP answer came at all, while 404 means that a listener
// answered. That is how the test tells "not serving" from "serving, but no such page".
TEST_F(WebRemoteServiceTest, OffOnANewInstallUntilSwitchedOn) {
    build();
    EXPECT_FALSE(service->isEnabled());
    EXPECT_EQ(service->state(), WebRemoteService::State::off);
    EXPECT_EQ(ask("GET", "/").status, 0);
    service->setEnabled(true);
    EXPECT_EQ(service->state(), WebRemoteService::State::listening);
    EXPECT_EQ(service->listeningPort(), webPort);
    EXPECT_EQ(ask("GET", "/").status, 404) << "served, though this bundle has no page";
    // Stored: the next start serves at once.
    service->dispose();
    // The first service has to be gone before the second is made, because both serve on webPort.
    // Nothing calls setEnabled on the second one, so its listening after init can only come from
    // the stored switch.
    service.reset();
    WebRemoteService::Options options;
    WebRemoteService again(logger, preferences, *commandServer, *appMode, *settings, options);
    await(again.init());
    EXPECT_EQ(again.listeningPort(), webPort);
    again.dispose();
}

TEST_F(WebRemoteServiceTest, SwitchingOffKeepsThePairings) {
    build();
    service->openPairing();
    const QString token = pairBrowser("Pixel 8");
    service->setEnabled(false);
    // Switched off, the port gives no answer (0) instead of refusing the token (401). The same
    // token gets 200 again below without a new pairing.
    EXPECT_EQ(ask("GET", "/api/status", token).status, 0);
    EXPECT_EQ(service->browsers().size(), 1u);
    service->setEnabled(true);
    EXPECT_EQ(ask("GET", "/api/status", token).status, 200);
}

TEST_F(WebRemoteServiceTest, NeverTakesTheCommandPort) {
    build();
    // settings->port() is the command server's own port, and 0 and 65536 lie just outside the
    // valid range 1 to 65535. Each refusal must leave the current port as it was.
    EXPECT_FALSE(service->setPort(settings->port()));
    EXPECT_FALSE(service->setPort(0));
    EXPECT_FALSE(service->setPort(65536));
    EXPECT_EQ(service->port(), webPort);
    // A stored web port that became the command port is not served.
    ASSERT_TRUE(preferences.setInt(WebRemoteService::kPortKey, settings->port()));
    // The clash was written straight to the preferences, past the check in setPort, so it has to
    // be caught when serving starts.
    service->setEnabled(true);
    EXPECT_EQ(service->state(), WebRemoteService::State::failed);
    EXPECT_FALSE(service->failureReason().isEmpty());
    const int other = freeLoopbackPort();
    // A usable port given while the service is on but failed makes it listen at once, with no
    // second setEnabled.
    EXPECT_TRUE(service->setPort(other));
    EXPECT_EQ(service->listeningPort(), other);
}

TEST_F(WebRemoteServiceTest, APortInUseIsTriedAgainWhileOn) {
    build();
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, static_cast<quint16>(webPort)));
    service->setEnabled(true);
    EXPECT_EQ(service->state(), WebRemoteService::State::failed);
    squatter.close();
    // Nothing is called on the service after the port is freed, so reaching listening proves that
    // it retries by itself. The long limit leaves room for the wait between tries.
    EXPECT_TRUE(spinUntil([&] { return service->state() == WebRemoteService::State::listening; }, 15s));
}

TEST_F(WebRemoteServiceTest, OpeningPairingSwitchesOnAndGivesTheQrAddress) {
    build();
    QStringList changes;
    QObject::connect(service.get(), &WebRemoteService::pairingChanged, [&] { changes << "pairing"; });
    service->openPairing();
    EXPECT_TRUE(service->isEnabled());
    EXPECT_TRUE(service->isPairing());
    EXPECT_EQ(
        service->pairingUrl("192.168.1.20"),
        QStringLiteral("http://192.168.1.20:%1/#pair=%2").arg(webPort).arg(service->pairing().qrCode()));
    // An IPv6 address goes in square brackets in a URL, since its own colons would otherwise run
    // into the one before the port.
    EXPECT_EQ(service->pairingUrl("fe80::1"),
              QStringLiteral("http://[fe80::1]:%1/#pair=%2").arg(webPort).arg(service->pairing().qrCode()));
    const QString first = service->pairing().qrCode();
    pairBrowser("Pixel 8");
    EXPECT_NE(service->pairing().qrCode(), first) << "spent codes are replaced";
    // A lower bound, so further signals do not fail the test.
    EXPECT_GE(changes.size(), 2);
    service->closePairing();
    EXPECT_TRUE(service->pairingUrl("192.168.1.20").isEmpty());
    EXPECT_TRUE(service->isEnabled()) << "closing the dialog leaves the remote on";
}

TEST_F(WebRemoteServiceTest, RemovingABrowserRefusesItsNextRequest) {
    build();
    service->openPairing();
    const QString token = pairBrowser("Pixel 8");
    int changes = 0;
    QObject::connect(service.get(), &WebRemoteService::browsersChanged, [&] { ++changes; });
    // A browser is named by the hash of its token, not by its display name.
    service->removeBrowser(service->browsers().front().tokenHash);
    EXPECT_EQ(changes, 1);
    // The answer is 401 and not 0: the remote still serves, and only this token is no longer
    // accepted.
    EXPECT_EQ(ask("GET", "/api/status", token).status, 401);
}

TEST_F(WebRemoteServiceTest, InTheEmbeddedModeAPowerRequestTakesThePhonesPath) {
    build();
    QStringList serverLog;
    commandServer->logStream().listen([&](const LogEntry& entry) { serverLog << entry.message(); });
    service->openPairing();
    // The tab in the name checks what reaches the log: it is dropped, not turned into a space, so
    // the lines below say "Pixel8".
    const QString token = pairBrowser("Pixel\t8");

    const HttpAnswer stopped = ask("POST", "/api/power/sleep", token);
    EXPECT_EQ(stopped.status, 503) << "the command server is stopped";
    EXPECT_TRUE(commands.calls.isEmpty());
    EXPECT_EQ(ask("GET", "/api/status", token).json().value("server").toString(), "stopped");

    ASSERT_TRUE(await(commandServer->startServer()));
    EXPECT_EQ(ask("GET", "/api/status", token).json().value("server").toString(), "running");
    // 202 says only that the request was accepted. The command itself runs later, so the calls are
    // waited for before they are compared.
    EXPECT_EQ(ask("POST", "/api/power/sleep", token).status, 202);
    EXPECT_EQ(ask("POST", "/api/power/shutdown", token).status, 202);
    EXPECT_TRUE(spinUntil([&] { return commands.calls.size() == 2; }));
    EXPECT_EQ(commands.calls, QStringList({"sleep", "shutdown"}));
    EXPECT_TRUE(spinUntil([&] {
        return serverLog.contains("[POWER] SHUTDOWN requested by 127.0.0.1 (web: Pixel8)");
    })) << serverLog.join('\n').toStdString();
    EXPECT_TRUE(serverLog.contains("[SLEEP] SLEEP requested by 127.0.0.1 (web: Pixel8)"));
}

// The daemon's side of the phone protocol, as far as the relay needs it.
class FakeDaemon : public QObject {
public:
    FakeDaemon() {
        // No port is given, so the system picks a free one, which the test reads back through
        // serverPort().
        EXPECT_TRUE(listener.listen(QHostAddress::LocalHost));
        QObject::connect(&listener, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket* phone = listener.nextPendingConnection())
                QObject::connect(phone, &QTcpSocket::readyRead, this, [this, phone] {
                    // Whatever has arrived is recorded as one message, so the list in the test
                    // counts on each command arriving whole.
                    const QByteArray message = phone->readAll();
                    messages << message;
                    if (hangsUp) {
                        phone->disconnectFromHost();
                        return;
                    }
                    // A subscription is accepted whatever `accepts` says. With it false the relay
                    // still gets through the first step and is refused only at the command itself.
                    const bool subscribed = message.endsWith(":subscribe");
                    phone->write(subscribed || accepts ? "ZELK:heartbeat\nZELK:ok\n"
                                                       : "ZELK:error:unknown_command\n");
                });
        });
    }
    QTcpServer listener;
    QByteArrayList messages;
    bool accepts = true;
    // Closes each connection without a reply, as a daemon on its way down does.
    bool hangsUp = false;
};

TEST_F(WebRemoteServiceTest, InTheStandaloneModeAPowerRequestGoesToTheDaemonAsAPhones) {
    build(true);
    ASSERT_TRUE(appMode->isStandalone());
    FakeDaemon daemon;
    // The relay reaches the daemon on the stored command port, so that setting is pointed at the
    // fake.
    ASSERT_TRUE(await(settings->setPort(daemon.listener.serverPort())));
    service->openPairing();
    const QString token = pairBrowser("Pixel 8");

    EXPECT_EQ(ask("POST", "/api/power/restart", token).status, 202);
    // One request makes two messages, the subscription first and then the command.
    EXPECT_EQ(daemon.messages, QByteArrayList({"ZELK:web 2.2.0:subscribe", "ZELK:web 2.2.0:restart"}));
    EXPECT_TRUE(commands.calls.isEmpty()) << "the daemon acts, not the application";
    EXPECT_TRUE(logger.messages().contains(
        "[RESTART] RESTART requested by 127.0.0.1 (web: Pixel 8), passed to the daemon"));

    // Three ways to fail follow, and each must end in 503: a refused command, a dropped connection
    // and no listener. The flags add up without harm to the cases, because the fake looks at
    // hangsUp before accepts.
    daemon.accepts = false;
    EXPECT_EQ(ask("POST", "/api/power/sleep", token).status, 503);
    daemon.hangsUp = true;
    EXPECT_EQ(ask("POST", "/api/power/sleep", token).status, 503) << "a daemon that hangs up";
    daemon.listener.close();
    EXPECT_EQ(ask("POST", "/api/power/sleep", token).status, 503) << "no daemon listening";
}

} // namespace
