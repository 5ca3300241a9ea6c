#pragma once

#include "platform/AlarmClock.h"

#include <optional>

namespace halvane::test {

// A clock that stands still until the test moves it; the alarm rings inside `advance` once its
// time has come.
class FakeAlarmClock : public AlarmClock {
public:
    Clock::time_point now() const override { return _now; }
    void setAlarm(Clock::time_point at) override { _alarmAt = at; }
    void cancelAlarm() override { _alarmAt.reset(); }

    void advance(Clock::duration by) {
        _now += by;
        if (_alarmAt && *_alarmAt <= _now) {
            _alarmAt.reset();
            Q_EMIT alarm();
        }
    }
    std::optional<Clock::time_point> alarmAt() const { return _alarmAt; }

private:
    // Far from the epoch, like a real steady clock.
    Clock::time_point _now = Clock::time_point(std::chrono::hours(1000));
    std::optional<Clock::time_point> _alarmAt;
};

} // namespace halvane::test
