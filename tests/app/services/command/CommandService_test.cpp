#include "app/services/command/CommandService.h"
#include "tests/support/Async.h"
#include "tests/support/BridgePrinters.h"
#include "tests/support/FakeBridgePeer.h"
#include "tests/support/RecordingLogger.h"

#include <gtest/gtest.h>

using halvane::test::await;
using halvane::test::FakeBridgePeer;
using halvane::test::RecordingLogger;

namespace {

struct Action {
    const char* name;
    QCoro::Task<bool> (CommandService::*execute)();
    QString warningLine;
    QString channel;
};

const Action actions[] = {
    {"shutdown", &CommandService::executeShutdown, "⏻ Executing SHUTDOWN",
     "halvane.bridge.halvane_desktop_app.PowerCommandsApi.shutdown"},
    {"restart", &CommandService::executeRestart, "🔄 Executing RESTART",
     "halvane.bridge.halvane_desktop_app.PowerCommandsApi.restart"},
    {"sleep", &CommandService::executeSleep, "😴 Executing SLEEP",
     "halvane.bridge.halvane_desktop_app.PowerCommandsApi.sleep"},
};

class CommandServiceTest : public testing::Test {
protected:
    bool execute(const Action& action) { return await((service.*action.execute)()); }

    void expectLog(const QList<std::pair<QString, LogLevel>>& expected) {
        ASSERT_EQ(logger.entries.size(), expected.size()) << logger.messages().join("\n").toStdString();
        for (qsizetype i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(logger.entries[i].message, expected[i].first);
            EXPECT_EQ(logger.entries[i].level, expected[i].second);
            EXPECT_EQ(logger.entries[i].tag, "CommandService");
        }
    }

    RecordingLogger logger;
    BinaryMessenger messenger;
    FakeBridgePeer host{messenger};
    CommandService service{logger, messenger};
};

} // namespace

TEST_F(CommandServiceTest, HostThatAnswersGivesTrueAndOneWarning) {
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        logger.entries.clear();
        host.answer(action.channel, MessageValue::list({nullptr}));
        EXPECT_TRUE(execute(action));
        expectLog({{action.warningLine, LogLevel::warning}});
        EXPECT_EQ(host.requests(action.channel).size(), 1);
    }
}

TEST_F(CommandServiceTest, HostThatFailsGivesFalseAndTheErrorLine) {
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        logger.entries.clear();
        host.answer(action.channel, MessageValue::list({"SCRIPT_ERROR", "Not authorised", nullptr}));
        EXPECT_FALSE(execute(action));
        expectLog({{action.warningLine, LogLevel::warning},
                   {QString("❌ Error executing %1: BridgeError(SCRIPT_ERROR, Not authorised, null)")
                        .arg(action.name),
                    LogLevel::error}});
    }
}

TEST_F(CommandServiceTest, AbsentHostGivesFalseAndTheConnectionError) {
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        logger.entries.clear();
        EXPECT_FALSE(execute(action));
        expectLog(
            {{action.warningLine, LogLevel::warning},
             {QString("❌ Error executing %1: BridgeError(channel-error, Unable to establish connection on "
                      "channel: \"%2\"., null)")
                  .arg(action.name, action.channel),
              LogLevel::error}});
    }
}

TEST_F(CommandServiceTest, InitLogsSuccess) {
    await(service.init());
    expectLog({{"✅ CommandService initialized", LogLevel::success}});
}

TEST_F(CommandServiceTest, OverlappingCommandsEachMakeTheirOwnCall) {
    std::optional<BinaryReply> first;
    messenger.setMessageHandler(actions[0].channel, [&](const QByteArray&, BinaryReply reply) {
        if (!first)
            first = reply;
        else
            reply(StandardMessageCodec().encode(MessageValue::list({nullptr})));
    });
    auto waiting = service.executeShutdown();
    ASSERT_TRUE(halvane::test::spinUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(await(service.executeShutdown()));
    (*first)(StandardMessageCodec().encode(MessageValue::list({"E", "late", nullptr})));
    EXPECT_FALSE(await(std::move(waiting)));
}
