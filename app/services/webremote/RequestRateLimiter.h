#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <functional>

// Requests allowed per address: a bucket of `perSecond` requests that refills at that rate, so
// a burst of up to `perSecond` goes through at once and a steady stream at most `perSecond` a
// second. Addresses idle for a second (whose buckets are full again) are forgotten, so the
// table holds about the addresses of the last second or two.
class RequestRateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    explicit RequestRateLimiter(double perSecond, Now now = &Clock::now);

    // Takes one request from `address`'s bucket; false when it is empty.
    bool allow(const QString& address);
    void setRate(double perSecond) { _perSecond = perSecond; }
    qsizetype trackedAddresses() const { return _buckets.size(); }

private:
    struct Bucket {
        double tokens;
        Clock::time_point updated;
    };
    void forgetIdle(Clock::time_point now);

    double _perSecond;
    Now _now;
    QHash<QString, Bucket> _buckets;
    Clock::time_point _tidied{};
};
