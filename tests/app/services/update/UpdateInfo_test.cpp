/*
 * Checks how two version texts are ordered and when that order counts as an update. Missing or
 * non-numeric parts count as zero, so "2.2" equals "2.2.0", while a negative or too large number
 * makes the whole version invalid and older than a valid one. An update exists when the first
 * version given is newer than the second.
 */
#include "app/services/update/UpdateInfo.h"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
    const char* a;
    const char* b;
    int sign; // of compareVersions(a, b)
};

class CompareVersions : public testing::TestWithParam<VersionCase> {};

// Reduces a result to -1, 0 or 1, as the tests rely on its sign and not its size: 5 gives 1 - 0 =
// 1, and -3 gives 0 - 1 = -1.
int sign(int value) {
    return (value > 0) - (value < 0);
}

} // namespace

TEST_P(CompareVersions, ComparesDotSeparatedIntegers) {
    const VersionCase& c = GetParam();
    EXPECT_EQ(sign(UpdateInfo::compareVersions(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, so each case covers both orders and equal
    // versions stay at 0.
    EXPECT_EQ(sign(UpdateInfo::compareVersions(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
}

INSTANTIATE_TEST_SUITE_P(
    Versions, CompareVersions,
    testing::Values(VersionCase{"2.2.0", "2.2.0", 0}, VersionCase{"2.2", "2.2.0", 0},
                    VersionCase{"2.10.0", "2.9.9", 1}, VersionCase{"2.3", "2.2.5", 1},
                    VersionCase{"3.0.0-beta", "3.0.0", 0}, VersionCase{"3.0.0-beta", "2.9", 1},
                    VersionCase{"<html>error</html>", "0", 0}, VersionCase{"", "0.0.0", 0},
                    VersionCase{"1..2", "1.0.2", 0}, VersionCase{"2.2.0.1", "2.2", 1},
                    // A number out of range makes the whole version invalid,
                    // and an invalid version is older than any valid one.
                    VersionCase{"999999999.0", "2.2", 1}, VersionCase{"1000000000.0", "2.2", -1},
                    VersionCase{"-9223372036854775808.0.0", "2.2.0", -1},
                    VersionCase{"2.99999999999999999999", "2.0", -1}, VersionCase{"-1", "0", -1},
                    VersionCase{"-1", "-2", 0}));

TEST(UpdateInfo, HasUpdateOnlyWhenTheSiteNamesANewerVersion) {
    EXPECT_TRUE(UpdateInfo("2.3", "2.2.5").hasUpdate());
    EXPECT_FALSE(UpdateInfo("2.2.0", "2.2.0").hasUpdate());
    EXPECT_FALSE(UpdateInfo("2.1.9", "2.2.0").hasUpdate());
    EXPECT_FALSE(UpdateInfo("<!DOCTYPE html>", "2.2.0").hasUpdate());
    EXPECT_FALSE(UpdateInfo("-9223372036854775808.0.0", "2.2.0").hasUpdate());
    EXPECT_FALSE(UpdateInfo("9223372036854775807.9223372036854775807", "2.2.0").hasUpdate());
}
