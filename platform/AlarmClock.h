#pragma once

#include <QObject>
#include <chrono>

// The time on a steady clock and one alarm on it. Tests give a clock they move by hand, so
// nothing that waits seconds makes a test wait them.
class AlarmClock : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    using QObject::QObject;

    virtual Clock::time_point now() const = 0;
    // Rings once at `at`, in a later turn of the event loop when that time has come already;
    // replaces the alarm set before.
    virtual void setAlarm(Clock::time_point at) = 0;
    virtual void cancelAlarm() = 0;

Q_SIGNALS:
    void alarm();
};
