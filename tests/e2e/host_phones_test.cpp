// Only allowed phones: the test build of Halvane Desktop, started hidden with the switch on and one
// allowed phone, spoken to from several loopback addresses as from several phones.
#include "desktop_harness.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace halvane::test;

namespace {

// A subscribed phone at `source`, read without an event loop.
class Phone {
public:
    Phone(int port, const QString& source) {
        EXPECT_TRUE(_socket.bind(QHostAddress(source))) << _socket.errorString().toStdString();
        _socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        EXPECT_TRUE(_socket.waitForConnected(2000)) << _socket.errorString().toStdString();
    }

    // The next line that is not a heartbeat; empty when none came in time.
    QByteArray ask(const QByteArray& message) {
        _socket.write(message);
        _socket.waitForBytesWritten(2000);
        // Buffered lines are drained before the connection state is looked at, so a reply sent
        // just before the server closes is still returned. Only one line is taken per call; a
        // second would stay buffered and answer the next question.
        for (QDeadlineTimer deadline(10000); !deadline.hasExpired();) {
            while (_socket.canReadLine()) {
                const QByteArray line = _socket.readLine();
                if (line != "ZELK:heartbeat\n")
                    return line;
            }
            if (_socket.state() != QAbstractSocket::ConnectedState)
                break;
            _socket.waitForReadyRead(50);
        }
        return {};
    }

private:
    QTcpSocket _socket;
};

class DesktopAllowedPhones : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(serverPort, 0);
        storeServerPort(home.path(), serverPort);
        QSettings preferences(home.path() + "/.config/Halvane/Halvane Desktop.ini", QSettings::IniFormat);
        const QJsonArray seen{QJsonObject{{"address", "127.0.0.3"}, {"allowed", true}}};
        preferences.setValue("phones_seen",
                             QString::fromUtf8(QJsonDocument(seen).toJson(QJsonDocument::Compact)));
        preferences.setValue("phones_only_allowed", true);
        // The settings object lives until SetUp returns, so without this the file might not be
        // written before the application starts.
        preferences.sync();
        desktop = std::make_unique<DesktopProcess>(home.path(), freePort());
        desktop->start(HALVANE_DESKTOP, {"--minimized"});
        ASSERT_TRUE(serverAnswers(serverPort)) << desktop->errors().toStdString();
    }

    // The power programs the recorder saw started, one line each.
    QStringList recorded() const {
        QFile log(home.filePath("power-commands.log"));
        // Until a first program has written its line the log may not exist; an empty list lets
        // callers poll from the start.
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    bool said(const QString& text) const {
        return std::ranges::any_of(desktop->lines(),
                                   [&](const QString& line) { return line.contains(text); });
    }

    // Declared before the process, so destroyed after it: the directory outlives the application
    // using it.
    QTemporaryDir home;
    const int serverPort = freePort();
    std::unique_ptr<DesktopProcess> desktop;
};

TEST_F(DesktopAllowedPhones, AStrangerIsRefusedAndTheAllowedPhoneActs) {
    Phone stranger(serverPort, "127.0.0.2");
    ASSERT_EQ(stranger.ask("ZELK:2.2.0:subscribe"), "ZELK:ok\n");
    EXPECT_EQ(stranger.ask("ZELK:2.2.0:shutdown"), "ZELK:error:unauthorized\n");
    EXPECT_EQ(stranger.ask("ZELK:2.2.0:status"), "ZELK:online\n") << "a refused phone is still answered";
    // This one is carried out and gives the "reboot" line expected below.
    EXPECT_EQ(askServer(serverPort, "Restart"), "ok") << "loopback may always act";

    Phone known(serverPort, "127.0.0.3");
    ASSERT_EQ(known.ask("ZELK:2.2.0:subscribe"), "ZELK:ok\n");
    EXPECT_EQ(known.ask("ZELK:2.2.0:sleep"), "ZELK:ok\n");

    QDeadlineTimer deadline(10000);
    while (recorded().size() < 2 && !deadline.hasExpired())
        desktop->runFor(50);
    // Two lines end the wait, so this extra time lets a "poweroff" wrongly started by the refused
    // shutdown show up as a third.
    desktop->runFor(500);
    QStringList programs = recorded();
    // The two programs may write their lines in either order.
    programs.sort();
    EXPECT_EQ(programs, QStringList({"reboot", "suspend"})) << desktop->output().toStdString();
    EXPECT_TRUE(said("[!] SHUTDOWN refused for 127.0.0.2 (not allowed)")) << desktop->output().toStdString();
    EXPECT_EQ(desktop->process().state(), QProcess::Running);
}

} // namespace
