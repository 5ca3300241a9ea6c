#pragma once

#include "platform/AlarmClock.h"

#include <QTimer>

// The steady clock, with a Qt timer for the alarm.
class QtAlarmClock : public AlarmClock {
    Q_OBJECT
public:
    explicit QtAlarmClock(QObject* parent = nullptr);

    Clock::time_point now() const override { return Clock::now(); }
    void setAlarm(Clock::time_point at) override;
    void cancelAlarm() override { _timer.stop(); }

private:
    QTimer _timer;
};
