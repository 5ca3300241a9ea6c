// The web remote of the test build of Halvane Desktop, started hidden, as a browser and a person
// at the window use it: the pairing session opened through the test build's commands, pairing
// with the QR code's address and with the typed code, the status, each power action reaching the
// recorder exactly once with the browser's name in the log, and a removed browser refused.
#include "desktop_harness.h"
#include "tests/support/HttpExchange.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace halvane::test;

namespace {

class DesktopWebRemote : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(serverPort, 0);
        storeServerPort(home.path(), serverPort);
        {
            QSettings preferences(home.path() + "/.config/Halvane/Halvane Desktop.ini", QSettings::IniFormat);
            preferences.setValue("web_remote_port", webPort);
        }
        desktop = std::make_unique<DesktopProcess>(home.path(), freePort());
        desktop->start(HALVANE_DESKTOP, {"--minimized"});
        ASSERT_TRUE(serverAnswers(serverPort)) << desktop->errors().toStdString();
    }

    void command(const QByteArray& line) { desktop->command(line); }
    QString printed(const QString& prefix, int count = 1) { return desktop->printed(prefix, count); }

    HttpAnswer request(const QByteArray& method, const QByteArray& path, const QString& token = {},
                       const QByteArray& body = {}) {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!token.isEmpty())
            headers.append({"Authorization", "Bearer " + token.toLatin1()});
        return exchangeHttp(webPort, httpRequest(method, path, webPort, headers, body));
    }

    QString pair(const QString& code, const QString& name) {
        const QByteArray body = QJsonDocument(QJsonObject{{"code", code}, {"name", name}}).toJson();
        const HttpAnswer answer = request("POST", "/api/pair", {}, body);
        EXPECT_EQ(answer.status, 200) << answer.raw.toStdString() << desktop->transcript().toStdString();
        return answer.json().value("token").toString();
    }

    QStringList recorded() const {
        QFile log(home.filePath("power-commands.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir home;
    const int serverPort = freePort();
    const int webPort = freePort();
    std::unique_ptr<DesktopProcess> desktop;
};

} // namespace

TEST_F(DesktopWebRemote, PairsShowsTheStatusActsOnceAndRefusesARemovedBrowser) {
    command("web-pair");
    const QString address = printed("🌐 Pairing address: ");
    const QRegularExpressionMatch qr =
        QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:%1/#pair=([0-9a-f]{32})$").arg(webPort))
            .match(address);
    ASSERT_TRUE(qr.hasMatch()) << address.toStdString() << desktop->transcript().toStdString();

    // The page, as the QR code's address opens it (the page's files may not exist yet: any
    // answer but a refusal of the request itself will do).
    const HttpAnswer page = request("GET", "/");
    EXPECT_TRUE(page.status == 200 || page.status == 404) << page.raw.toStdString();
    EXPECT_EQ(page.header("X-Content-Type-Options"), "nosniff");

    // The QR code pairs the first browser; new codes are shown, and the typed one pairs a second.
    const QString token = pair(qr.captured(1), "e2e browser");
    ASSERT_EQ(token.size(), 43);
    const QString typed = printed("🌐 Pairing code: ", 2);
    ASSERT_TRUE(QRegularExpression("^[0-9]{6}$").match(typed).hasMatch()) << typed.toStdString();
    const QString second = pair(typed, "second browser");
    EXPECT_EQ(request("POST", "/api/pair", {}, R"({"code":")" + typed.toLatin1() + R"(","name":"x"})").status,
              403)
        << "a code pairs once";

    const HttpAnswer status = request("GET", "/api/status", token);
    ASSERT_EQ(status.status, 200) << status.raw.toStdString();
    EXPECT_EQ(status.json().value("server").toString(), "running");
    EXPECT_EQ(status.json().value("version").toString(), "2.2.0");
    EXPECT_EQ(status.json().value("actions").toArray(), QJsonArray({"shutdown", "restart", "sleep"}));
    EXPECT_FALSE(status.json().value("computer").toString().isEmpty());

    // Each action: accepted, the recorder started once, the log names the browser.
    const std::pair<const char*, const char*> actions[] = {
        {"sleep", "suspend"}, {"shutdown", "poweroff"}, {"restart", "reboot"}};
    int expected = 0;
    for (const auto& [action, program] : actions) {
        const HttpAnswer accepted = request("POST", QByteArray("/api/power/") + action, token);
        ASSERT_EQ(accepted.status, 202) << accepted.raw.toStdString();
        EXPECT_EQ(accepted.json().value("accepted").toString(), action);
        ++expected;
        QDeadlineTimer deadline(10000);
        while (recorded().size() < expected && !deadline.hasExpired())
            desktop->runFor(50);
        desktop->runFor(500); // long enough for a second start to show
        ASSERT_EQ(recorded().size(), expected) << desktop->transcript().toStdString();
        EXPECT_EQ(recorded().last(), program);
    }
    const QString sleepLine = "[SLEEP] SLEEP requested by 127.0.0.1 (web: e2e browser)";
    EXPECT_TRUE(desktop->transcript().contains(sleepLine)) << desktop->transcript().toStdString();

    // Removed in the application: refused at once; the other browser still works.
    command("web-remove e2e browser");
    EXPECT_EQ(printed("🌐 Removed: "), "e2e browser (1)");
    EXPECT_EQ(request("GET", "/api/status", token).status, 401);
    EXPECT_EQ(request("POST", "/api/power/sleep", token).status, 401);
    EXPECT_EQ(request("GET", "/api/status", second).status, 200);
    desktop->runFor(500);
    EXPECT_EQ(recorded().size(), expected);
    EXPECT_EQ(desktop->process().state(), QProcess::Running);
}

TEST_F(DesktopWebRemote, StaysOffUntilSwitchedOnAndKeepsPairingsWhenSwitchedOff) {
    EXPECT_EQ(request("GET", "/").status, 0) << "off on a new install";
    command("web-pair");
    const QString address = printed("🌐 Pairing address: ");
    const QString code = address.section("#pair=", 1);
    const QString token = pair(code, "kept");
    command("web-close");
    command("web-off");
    QDeadlineTimer deadline(10000);
    while (request("GET", "/").status != 0 && !deadline.hasExpired())
        desktop->runFor(50);
    EXPECT_EQ(request("GET", "/api/status", token).status, 0);
    command("web-on");
    deadline.setRemainingTime(10000);
    HttpAnswer status;
    while ((status = request("GET", "/api/status", token)).status == 0 && !deadline.hasExpired())
        desktop->runFor(50);
    EXPECT_EQ(status.status, 200);
    EXPECT_EQ(request("POST", "/api/pair", {}, R"({"code":")" + code.toLatin1() + R"(","name":"x"})").status,
              403)
        << "no session is open";
}
