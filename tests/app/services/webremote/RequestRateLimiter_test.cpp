#include "app/services/webremote/RequestRateLimiter.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(RequestRateLimiter, TenRequestsASecondPerAddress) {
    RequestRateLimiter::Clock::time_point now{1h};
    RequestRateLimiter limiter(10, [&] { return now; });
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(limiter.allow("192.168.1.23")) << i;
    EXPECT_FALSE(limiter.allow("192.168.1.23"));
    EXPECT_TRUE(limiter.allow("192.168.1.24")) << "each address has its own allowance";
    now += 500ms;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(limiter.allow("192.168.1.23")) << i;
    EXPECT_FALSE(limiter.allow("192.168.1.23"));
    now += 10s;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(limiter.allow("192.168.1.23")) << "the allowance refills to ten, no more";
    EXPECT_FALSE(limiter.allow("192.168.1.23"));
}

TEST(RequestRateLimiter, ForgetsAddressesThatWentQuiet) {
    RequestRateLimiter::Clock::time_point now{1h};
    RequestRateLimiter limiter(10, [&] { return now; });
    for (int i = 0; i < 5000; ++i) {
        limiter.allow(QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256));
        now += 1ms;
    }
    // A thousand a second: those of the last second or two are kept, no more.
    EXPECT_LE(limiter.trackedAddresses(), 2100);
    EXPECT_GE(limiter.trackedAddresses(), 1000);
}

} // namespace
