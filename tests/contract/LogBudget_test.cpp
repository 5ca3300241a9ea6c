/*
 * Feeds the log budget times computed from one starting point, so that passing seconds are checked
 * without any waiting.
 */
#include "contract/LogBudget.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using contract::LogBudget;

TEST(LogBudgetTest, AllowsTheLimitPerSecondAndCountsTheRest) {
    LogBudget budget(3);
    auto start = LogBudget::Clock::now();
    int allowed = 0;
    for (int i = 0; i < 10; ++i)
        allowed += budget.take(start + i * 10ms);
    // Ten calls fall between 0 and 90 ms: three are allowed and the other seven are counted for
    // the summary.
    EXPECT_EQ(allowed, 3);
    EXPECT_EQ(budget.takeLeftOut(start + 500ms), 0u) << "summarised once the second is over";

    EXPECT_TRUE(budget.take(start + 1100ms)) << "a new second, a new budget";
    EXPECT_EQ(budget.takeLeftOut(start + 1100ms), 7u);
    EXPECT_EQ(budget.takeLeftOut(start + 1200ms), 0u) << "handed out once";
}

TEST(LogBudgetTest, HandsOutTheCurrentSecondWhenTheConnectionEnds) {
    LogBudget budget(1);
    auto start = LogBudget::Clock::now();
    budget.take(start);
    budget.take(start + 1ms);
    budget.take(start + 2ms);
    // The second argument hands out the count before the second is over: three calls less one
    // allowed leave 2. Asking again gives 0.
    EXPECT_EQ(budget.takeLeftOut(start + 3ms, true), 2u);
    EXPECT_EQ(budget.takeLeftOut(start + 4ms, true), 0u);
}

} // namespace
