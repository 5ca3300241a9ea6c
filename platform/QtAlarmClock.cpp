#include "platform/QtAlarmClock.h"

#include <algorithm>

QtAlarmClock::QtAlarmClock(QObject* parent)
    : AlarmClock(parent) {
    _timer.setSingleShot(true);
    // A coarse timer may ring up to 5 % early; a countdown in seconds must not.
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &AlarmClock::alarm);
}

void QtAlarmClock::setAlarm(Clock::time_point at) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - now());
    _timer.start(std::max(left, std::chrono::milliseconds(0)));
}
