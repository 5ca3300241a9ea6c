/*
 * Checks the time text of a log entry and the names given to the server states.
 */
#include "app/models/LogEntry.h"
#include "app/models/ServerStatus.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(LogEntry, FormattedTimeIsZeroPaddedLocalTimeOfDay) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so these fields mean 2 January 2026.
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 2;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 3;
    // A negative value lets mktime work out whether daylight saving time applies.
    tm.tm_isdst = -1;
    // One microsecond short of the next second: the text must still read 09:05:03, so fractions
    // are cut off and not rounded.
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::microseconds(999999);
    const LogEntry entry(when, "[+] Device connected: 192.168.1.20 (app v2.2.0)");
    EXPECT_EQ(entry.formattedTime(), "09:05:03");
    EXPECT_EQ(entry.message(), "[+] Device connected: 192.168.1.20 (app v2.2.0)");
}

TEST(ServerStatus, TextFormNamesTheEnumeration) {
    const std::pair<ServerStatus, const char*> cases[] = {{ServerStatus::stopped, "ServerStatus.stopped"},
                                                          {ServerStatus::starting, "ServerStatus.starting"},
                                                          {ServerStatus::running, "ServerStatus.running"},
                                                          {ServerStatus::stopping, "ServerStatus.stopping"},
                                                          {ServerStatus::error, "ServerStatus.error"}};
    for (const auto& [status, text] : cases)
        EXPECT_EQ(serverStatusText(status), text);
}
