/*
 * Grants lines in windows of one second; take and takeLeftOut both call advance first, so a window
 * closes only when one of them is called.
 */
#include "contract/LogBudget.h"

namespace contract {

LogBudget::LogBudget(unsigned linesPerSecond)
    : _limit(linesPerSecond) {}

void LogBudget::advance(Clock::time_point now) {
    if (now - _windowStart < std::chrono::seconds(1))
        return;
    _windowStart = now;
    _used = 0;
    // Added, not assigned, because several windows may close before takeLeftOut collects the
    // count.
    _leftOutBefore += _leftOut;
    _leftOut = 0;
}

bool LogBudget::take(Clock::time_point now) {
    advance(now);
    if (_used < _limit) {
        ++_used;
        return true;
    }
    ++_leftOut;
    return false;
}

unsigned LogBudget::takeLeftOut(Clock::time_point now, bool ending) {
    advance(now);
    unsigned count = _leftOutBefore + (ending ? _leftOut : 0);
    _leftOutBefore = 0;
    if (ending)
        _leftOut = 0;
    return count;
}

} // namespace contract
