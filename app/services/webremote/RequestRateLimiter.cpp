#include "app/services/webremote/RequestRateLimiter.h"

#include <algorithm>

namespace {

// Past this many addresses the full buckets are dropped before a new one is added, at most once a
// second: a peer that changes its address at every request must not make each cost a sweep.
constexpr qsizetype kTidyAbove = 1024;
constexpr std::chrono::seconds kTidyInterval{1};

} // namespace

RequestRateLimiter::RequestRateLimiter(double perSecond, Now now)
    : _perSecond(perSecond)
    , _now(std::move(now)) {}

bool RequestRateLimiter::allow(const QString& address) {
    const Clock::time_point now = _now();
    auto bucket = _buckets.find(address);
    if (bucket == _buckets.end()) {
        if (_buckets.size() >= kTidyAbove && now - _tidied >= kTidyInterval) {
            forgetIdle(now);
            _tidied = now;
        }
        bucket = _buckets.insert(address, {_perSecond, now});
    } else {
        const double elapsed = std::chrono::duration<double>(now - bucket->updated).count();
        bucket->tokens = std::min(_perSecond, bucket->tokens + elapsed * _perSecond);
        bucket->updated = now;
    }
    if (bucket->tokens < 1.0)
        return false;
    bucket->tokens -= 1.0;
    return true;
}

void RequestRateLimiter::forgetIdle(Clock::time_point now) {
    const auto refillTime = std::chrono::duration<double>(1.0);
    _buckets.removeIf(
        [&](const QHash<QString, Bucket>::iterator& bucket) { return now - bucket->updated >= refillTime; });
}
