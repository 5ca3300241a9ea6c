/*
 * Pins the exact text of the log lines, symbols and spacing included, and the two lookups that
 * turn a received word into a power command. Other code reads such lines back, so a changed word
 * here is a change of format.
 */
#include "contract/LogLines.h"

#include <gtest/gtest.h>

namespace {

TEST(LogLinesTest, RenderTheSharedLines) {
    using namespace contract;
    EXPECT_EQ(statusCheckLine("10.0.0.2"), "[STATUS] Check from 10.0.0.2");
    EXPECT_EQ(deviceConnectedLine("::1", "2.2.0"), "[+] Device connected: ::1 (app v2.2.0)");
    EXPECT_EQ(deviceDisconnectedLine("10.0.0.2"), "[-] Device disconnected: 10.0.0.2");
    EXPECT_EQ(unknownCommandLine("Shutdown", "10.0.0.2"), "[?] Unknown command \"Shutdown\" from 10.0.0.2");
    EXPECT_EQ(listeningLine(9000), "Listening on port 9000");
    EXPECT_EQ(loadedPortLine(9000), "📋 Loaded port 9000 from config");
    EXPECT_EQ(invalidConfigLine(), "⚠️ Invalid config file, using default port 8081");
}

struct PowerCase {
    std::string_view command;
    std::string_view legacyWord;
    std::string line;
};

TEST(LogLinesTest, PowerRequestsNameTheirActionAndMarkTheOldProtocol) {
    for (const auto& c : {PowerCase{"shutdown", "Shutdown", "[POWER] SHUTDOWN requested by 10.0.0.2"},
                          PowerCase{"restart", "Restart", "[RESTART] RESTART requested by 10.0.0.2"},
                          PowerCase{"sleep", "Sleep", "[SLEEP] SLEEP requested by 10.0.0.2"}}) {
        const auto* command = contract::findPowerCommand(c.command);
        ASSERT_NE(command, nullptr) << c.command;
        // Both lookups must return the same pointer: the old word leads to the same table entry,
        // not to an equal copy.
        EXPECT_EQ(contract::findLegacyPowerCommand(c.legacyWord), command);
        EXPECT_EQ(contract::powerRequestLine(*command, "10.0.0.2", false), c.line);
        EXPECT_EQ(contract::powerRequestLine(*command, "10.0.0.2", true), c.line + " (legacy)");
    }
    // Case tells the protocols apart: each lookup knows only its own spelling and answers null for
    // the other's.
    EXPECT_EQ(contract::findPowerCommand("Shutdown"), nullptr);
    EXPECT_EQ(contract::findLegacyPowerCommand("shutdown"), nullptr);
}

} // namespace
