/*
 * Checks that parsing a log line undoes the writing of it. Lines are made by the same functions
 * that write them, then parsed and compared field by field, so writer and parser cannot drift
 * apart unnoticed. Lines that only resemble the known forms must give no result at all.
 */
#include "contract/LogLines.h"
#include "contract/PeerLogLine.h"

#include <gtest/gtest.h>

namespace {

using Kind = contract::PeerLogLine::Kind;

// Precondition: the word must be in the power command table, since the lookup's null answer is not
// checked before it is dereferenced.
const contract::PowerCommand& power(std::string_view command) {
    return *contract::findPowerCommand(command);
}

// Every line a server writes about a peer reads back as what it says.
TEST(PeerLogLineTest, ReadsBackTheLinesTheServersWrite) {
    using contract::PeerLogLine;
    auto status = PeerLogLine::parse(contract::statusCheckLine("192.168.1.23"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->kind, Kind::statusCheck);
    EXPECT_EQ(status->ip, "192.168.1.23");

    // Two traps in one line: the zone "%eth0" is dropped from the address, and the version holds a
    // parenthesis of its own, so the line ends in "(beta))" and only the last one closes the "(app
    // v" part.
    auto connected = PeerLogLine::parse(contract::deviceConnectedLine("fe80::1%eth0", "2.2.0 (beta)"));
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->kind, Kind::connected);
    EXPECT_EQ(connected->ip, "fe80::1");
    EXPECT_EQ(connected->version, "2.2.0 (beta)");

    for (const contract::PowerCommand& command : contract::kPowerCommands) {
        for (bool legacy : {false, true}) {
            auto request = PeerLogLine::parse(contract::powerRequestLine(command, "10.0.0.2", legacy));
            ASSERT_TRUE(request) << command.command;
            EXPECT_EQ(request->kind, Kind::powerRequest);
            // Compared by address: the parser must point into kPowerCommands itself, which is why
            // the loop takes its entries by reference.
            EXPECT_EQ(request->power, &command);
            EXPECT_EQ(request->legacy, legacy);
            EXPECT_EQ(request->ip, "10.0.0.2");
        }
        auto refused = PeerLogLine::parse(contract::refusedLine(command, "192.168.1.99"));
        ASSERT_TRUE(refused) << command.command;
        EXPECT_EQ(refused->kind, Kind::refused);
        EXPECT_EQ(refused->power, &command);
        EXPECT_EQ(refused->ip, "192.168.1.99");
    }

    auto unknown = PeerLogLine::parse(contract::unknownCommandLine("dance\" from 10.9.9.9", "10.0.0.2"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->kind, Kind::unknownCommand);
    EXPECT_EQ(unknown->command, "dance\" from 10.9.9.9");
    EXPECT_EQ(unknown->ip, "10.0.0.2"); // what follows the last " from ", not the peer's words
}

TEST(PeerLogLineTest, TheRefusalLineReadsAsTheIssueShowsIt) {
    EXPECT_EQ(contract::refusedLine(power("shutdown"), "192.168.1.99"),
              "[!] SHUTDOWN refused for 192.168.1.99 (not allowed)");
    EXPECT_EQ(contract::refusedLine(power("restart"), "::1"), "[!] RESTART refused for ::1 (not allowed)");
    EXPECT_EQ(contract::refusedLine(power("sleep"), "10.0.0.2"),
              "[!] SLEEP refused for 10.0.0.2 (not allowed)");
}

// Near misses: words added after the address, a missing version or closing parenthesis, no valid
// address, an unknown action, a leading space. The whole line must match, not just its start.
TEST(PeerLogLineTest, OtherLinesAreNone) {
    for (const std::string& line :
         {std::string("[-] Device disconnected: 10.0.0.2"), std::string("Listening on port 8081"),
          std::string("[POWER] SHUTDOWN requested by 10.0.0.2 (web: Pixel 8)"),
          std::string("[POWER] SHUTDOWN in 30 s, requested by 10.0.0.2"),
          std::string("[+] Device connected: 10.0.0.2"),
          std::string("[+] Device connected: 10.0.0.2 (app v2.2.0"),
          std::string("[STATUS] Check from somewhere"), contract::droppedLinesLine(12, "10.0.0.2"),
          std::string("[!] DANCE refused for 10.0.0.2 (not allowed)"),
          std::string("[?] Unknown command \"x\""), std::string(" [STATUS] Check from 10.0.0.2"),
          std::string()})
        EXPECT_FALSE(contract::PeerLogLine::parse(line)) << line;
}

} // namespace
