#pragma once

#include "app/core/AppModeService.h"
#include "app/services/command/CommandService.h"
#include "app/services/server/TcpServerService.h"
#include "app/services/settings/SettingsService.h"
#include "app/services/webremote/WebRemoteService.h"
#include "platform/BinaryMessenger.h"
#include "platform/PreferencesStore.h"
#include "tests/support/Async.h"
#include "tests/support/FreePort.h"
#include "tests/support/HttpExchange.h"
#include "tests/support/RecordingLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <memory>

namespace halvane::test {

// Power actions recorded instead of asking the host.
class RecordingCommands : public CommandService {
public:
    RecordingCommands(LoggerService& logger, BinaryMessenger& messenger)
        : CommandService(logger, messenger) {}
    QCoro::Task<bool> executeShutdown() override { return record("shutdown"); }
    QCoro::Task<bool> executeRestart() override { return record("restart"); }
    QCoro::Task<bool> executeSleep() override { return record("sleep"); }
    QStringList calls;

private:
    QCoro::Task<bool> record(QString action) {
        calls << action;
        co_return true;
    }
};

// The web remote with the application's real command server over a temporary preferences file,
// its web port a free one, in the mode `standalone` asks for (a temporary bundle decides it).
class WebRemoteFixture : public ::testing::Test {
protected:
    void build(bool standalone = false) {
        const QString contents = root.filePath("Halvane Desktop.app/Contents");
        touch(contents + "/MacOS/Halvane Desktop");
        if (standalone) {
            touch(contents + "/Resources/standalone.mode");
            touch(contents + "/Resources/server/Halvane Server");
        }
        appMode = std::make_unique<AppModeService>(logger, contents + "/MacOS/Halvane Desktop");
        await(appMode->init());
        ASSERT_TRUE(preferences.setInt(WebRemoteService::kPortKey, webPort));
        settings =
            std::make_unique<SettingsService>(logger, preferences, *appMode, [this] { return root.path(); });
        commandServer = std::make_unique<TcpServerService>(logger, commands, *appMode);
        commandServer->setPort(0);
        WebRemoteService::Options options;
        options.webDir = root.filePath("web");
        options.translationsDir = root.filePath("translations");
        options.retryDelay = std::chrono::milliseconds(200);
        service = std::make_unique<WebRemoteService>(logger, preferences, *commandServer, *appMode, *settings,
                                                     options);
        await(service->init());
    }
    void TearDown() override {
        if (service)
            service->dispose();
        if (commandServer)
            await(commandServer->dispose());
    }

    static void touch(const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // One request from another thread while this one runs the event loop.
    HttpAnswer ask(const QByteArray& method, const QByteArray& path, const QString& token = {},
                   const QByteArray& body = {}) {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!token.isEmpty())
            headers.append({"Authorization", "Bearer " + token.toLatin1()});
        const QByteArray request = httpRequest(method, path, webPort, headers, body);
        auto answer =
            std::async(std::launch::async, [=, port = webPort] { return exchangeHttp(port, request); });
        EXPECT_TRUE(spinUntil(
            [&] { return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
            std::chrono::seconds(15)));
        return answer.get();
    }
    // Pairs with the session's QR code; the token.
    QString pairBrowser(const QString& name) {
        const QByteArray body =
            QJsonDocument(QJsonObject{{"code", service->pairing().qrCode()}, {"name", name}}).toJson();
        const HttpAnswer answer = ask("POST", "/api/pair", {}, body);
        EXPECT_EQ(answer.status, 200) << answer.raw.toStdString();
        return answer.json().value("token").toString();
    }

    QTemporaryDir root;
    QtPreferencesStore preferences{root.filePath("prefs.ini")};
    RecordingLogger logger;
    BinaryMessenger messenger;
    RecordingCommands commands{logger, messenger};
    const int webPort = freeLoopbackPort();
    std::unique_ptr<AppModeService> appMode;
    std::unique_ptr<SettingsService> settings;
    std::unique_ptr<TcpServerService> commandServer;
    std::unique_ptr<WebRemoteService> service;
};

} // namespace halvane::test
