/*
 * Checks that Bootstrap::checkStartMinimized() says yes to an exact "--minimized" in either
 * argument list or to a variable that is exactly "true"; "TRUE", "1" and near spellings give
 * false.
 */
#include "app/core/Bootstrap.h"

#include <gtest/gtest.h>

namespace {

struct MinimizedCase {
    const char* name;
    QStringList args;
    QStringList executableArguments;
    QString variable;
    bool minimized;
};

class StartMinimized : public testing::TestWithParam<MinimizedCase> {};

} // namespace

TEST_P(StartMinimized, FromTheArgumentsOrTheVariableExactlyTrue) {
    const MinimizedCase& c = GetParam();
    EXPECT_EQ(Bootstrap::checkStartMinimized(c.args, c.executableArguments, c.variable), c.minimized) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, StartMinimized,
    testing::Values(MinimizedCase{"argument", {"--minimized"}, {}, "", true},
                    MinimizedCase{"executable argument", {}, {"-x", "--minimized"}, "", true},
                    MinimizedCase{"variable true", {}, {}, "true", true},
                    MinimizedCase{"variable TRUE", {}, {}, "TRUE", false},
                    MinimizedCase{"variable 1", {}, {}, "1", false},
                    MinimizedCase{"nothing", {"--verbose"}, {}, "", false},
                    MinimizedCase{"argument spelled otherwise", {"--minimised", "-minimized"}, {}, "", false}),
    [](const testing::TestParamInfo<MinimizedCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "variable
        // TRUE" becomes "variable_TRUE". The cast matters because isalnum() is undefined for
        // negative char values.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });
