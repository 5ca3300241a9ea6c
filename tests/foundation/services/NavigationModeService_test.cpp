/*
 * Checks how the service asks a host for the navigation mode over a named message channel while it
 * is being set up. A good reply is a list with one element, the mode; an error reply is a list of
 * three. In each failure tried here setup() still delivers a service, with the three-button mode
 * and a log line about the problem.
 */
#include "foundation/services/NavigationModeService.h"
#include "platform/MessageValue.h"
#include "tests/support/Async.h"
#include "tests/support/FakeBridgePeer.h"
#include "tests/support/RecordingLogger.h"

#include <gtest/gtest.h>

using halvane::test::await;
using halvane::test::FakeBridgePeer;
using halvane::test::RecordingLogger;

namespace {

// A handler is found by this name, so it must match the service's own name letter for letter.
const QString channel = "halvane.bridge.foundation.NavigationModeAPI.getNavigationMode";

} // namespace

TEST(NavigationModeServiceTest, WithoutAHostHandlerTheModeIsThreeButtonAfterOneErrorLine) {
    RecordingLogger logger;
    BinaryMessenger messenger;
    std::shared_ptr<NavigationModeService> service = await(NavigationModeService::setup(logger, messenger));
    EXPECT_EQ(service->mode(), NavigationMode::threeButton);
    EXPECT_EQ(
        logger.messages(),
        (QStringList{
            "Error detecting navigation mode: BridgeError(channel-error, Unable to establish connection "
            "on channel: \"" +
                channel + "\"., null)",
            "✅ Navigation Mode Service initialized"}));
    // Both lines are logged at info level, the one about the error included.
    for (const auto& entry : logger.entries) {
        EXPECT_EQ(entry.tag, "Navigation Mode Service");
        EXPECT_EQ(entry.level, LogLevel::info);
    }
}

TEST(NavigationModeServiceTest, TakesTheHostsModeFromCustomType129) {
    RecordingLogger logger;
    BinaryMessenger messenger;
    FakeBridgePeer host(messenger);
    // Custom type 129 wraps the index of the mode, and index 2 stands for gesture.
    host.answer(channel, MessageValue::list({MessageValue::custom(129, MessageValue(std::int64_t(2)))}));
    std::shared_ptr<NavigationModeService> service = await(NavigationModeService::setup(logger, messenger));
    EXPECT_EQ(service->mode(), NavigationMode::gesture);
    EXPECT_EQ(logger.messages(),
              (QStringList{"Navigation mode: gesture", "✅ Navigation Mode Service initialized"}));
}

TEST(NavigationModeServiceTest, AHostErrorOrAnUnknownIndexFallsBackToThreeButton) {
    // The first reply is an error made of code, message and null details. The second has the form
    // of a good reply, but no mode has index 7.
    for (const MessageValue& reply :
         {MessageValue::list({"boom", "it failed", nullptr}),
          MessageValue::list({MessageValue::custom(129, MessageValue(std::int64_t(7)))})}) {
        // Built anew for each reply, so neither log lines nor the handler carry over to the next
        // round.
        RecordingLogger logger;
        BinaryMessenger messenger;
        FakeBridgePeer host(messenger);
        host.answer(channel, reply);
        std::shared_ptr<NavigationModeService> service =
            await(NavigationModeService::setup(logger, messenger));
        EXPECT_EQ(service->mode(), NavigationMode::threeButton);
        ASSERT_EQ(logger.entries.size(), 2);
        EXPECT_TRUE(logger.entries[0].message.startsWith("Error detecting navigation mode: "));
    }
}
