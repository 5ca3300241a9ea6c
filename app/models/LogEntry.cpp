/*
 * Formats a log entry's timestamp as local wall-clock time.
 */
#include "app/models/LogEntry.h"

#include <cstdio>
#include <ctime>

QString LogEntry::formattedTime() const {
    // Floored first, so 12:00:05.900 shows as 12:00:05 however to_time_t would round.
    const std::time_t t = Clock::to_time_t(
        std::chrono::time_point_cast<Clock::duration>(std::chrono::floor<std::chrono::seconds>(_timestamp)));
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.tm_hour % 100, local.tm_min % 100,
                  local.tm_sec % 100);
    return QString::fromLatin1(buffer);
}
