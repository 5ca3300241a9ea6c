#pragma once

#include <chrono>

namespace contract {

// How many log lines one connection may cause per second. Lines beyond the budget are counted
// instead of written; the count is handed out once, for a summary line, when the next second
// begins or the connection ends.
class LogBudget {
public:
    using Clock = std::chrono::steady_clock;

    explicit LogBudget(unsigned linesPerSecond);

    // Whether a line may be written at `now`.
    bool take(Clock::time_point now);
    // The lines left out in seconds that are over (all of them when `ending`); 0 when none.
    unsigned takeLeftOut(Clock::time_point now, bool ending = false);

private:
    void advance(Clock::time_point now);

    unsigned _limit;
    Clock::time_point _windowStart{};
    unsigned _used = 0;
    unsigned _leftOut = 0;       // in the current second
    unsigned _leftOutBefore = 0; // in seconds that are over, not yet summarised
};

} // namespace contract
