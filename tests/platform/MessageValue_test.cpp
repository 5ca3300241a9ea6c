/*
 * Pins down how MessageValue takes its kind from a C++ value, compares, prints itself and limits
 * its custom codes.
 */
#include "platform/MessageValue.h"
#include "tests/support/BridgePrinters.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

TEST(MessageValue, LiteralsKeepTheirKind) {
    EXPECT_EQ(MessageValue("yes").kind(), MessageValue::Kind::string);
    EXPECT_EQ(MessageValue(7).kind(), MessageValue::Kind::integer);
    EXPECT_EQ(MessageValue(7u).kind(), MessageValue::Kind::integer);
    EXPECT_EQ(MessageValue(true).kind(), MessageValue::Kind::boolean);
    EXPECT_EQ(MessageValue(0.5).kind(), MessageValue::Kind::real);
    EXPECT_EQ(MessageValue(nullptr).kind(), MessageValue::Kind::null);
    EXPECT_EQ(*MessageValue("grüße").asString(), QString::fromUtf8("grüße"));
    // A getter of another kind gives a null pointer instead of converting: 1 is not read as true.
    EXPECT_EQ(MessageValue(1).asBool(), nullptr);
}

TEST(MessageValue, EqualityIsExact) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Unlike == on double, where NaN differs from itself and 0.0 equals -0.0; a plain comparison
    // of the numbers would fail both checks.
    EXPECT_EQ(MessageValue(nan), MessageValue(nan));
    EXPECT_NE(MessageValue(0.0), MessageValue(-0.0));
    EXPECT_NE(MessageValue(1), MessageValue(1.0));
    EXPECT_NE(MessageValue(1), MessageValue(true));
    EXPECT_NE(MessageValue::list({1, 2}), MessageValue::list({2, 1}));
    EXPECT_EQ(MessageValue::custom(129, 2), MessageValue::custom(129, 2));
    EXPECT_NE(MessageValue::custom(129, 2), MessageValue::custom(130, 2));
    EXPECT_NE(MessageValue::custom(129, 2), MessageValue(2));
    // Maps keep the order of their pairs, and equality counts it.
    const MessageValue::Map ab{{"a", 1}, {"b", 2}};
    const MessageValue::Map ba{{"b", 2}, {"a", 1}};
    EXPECT_NE(MessageValue(ab), MessageValue(ba));
}

TEST(MessageValue, TextFormShowsStructure) {
    const MessageValue value = MessageValue::list({nullptr, true, -3, 1.5, "x", MessageValue::Map{{1, "one"}},
                                                   MessageValue::custom(129, 2), MessageValue::List{}});
    // Strings are quoted and numbers are not, so the key 1 and the value "one" show their kinds.
    EXPECT_EQ(value.toString(), R"([null, true, -3, 1.5, "x", {1: "one"}, custom(129, 2), []])");
}

TEST(MessageValue, CustomCodesStartAt128) {
    // Both sides of the limit: 127 is refused, 128 is the first code taken.
    EXPECT_THROW(MessageValue::custom(127, nullptr), std::invalid_argument);
    EXPECT_NO_THROW(MessageValue::custom(128, nullptr));
}
