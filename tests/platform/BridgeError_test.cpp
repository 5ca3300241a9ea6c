/*
 * Checks the two forms of a bridge error: the text for people and the list that crosses the
 * bridge. The list holds code, message and details in that order, with null for an absent part.
 * Reading is lenient, so an odd list still gives an error object.
 */
#include "platform/BridgeError.h"
#include "tests/support/BridgePrinters.h"

#include <gtest/gtest.h>

TEST(BridgeError, TextFormNamesCodeMessageAndDetails) {
    EXPECT_EQ(BridgeError("SCRIPT_ERROR", "Not allowed").toString(),
              "BridgeError(SCRIPT_ERROR, Not allowed, null)");
    EXPECT_EQ(BridgeError("E", std::nullopt, "Stacktrace: []").toString(),
              "BridgeError(E, null, Stacktrace: [])");
    // Placeholders in the message must survive, so the text cannot come from chained arg() calls
    // that would fill them in.
    EXPECT_EQ(BridgeError("E", "%2 %1", MessageValue::list({1, "a"})).toString(),
              R"(BridgeError(E, %2 %1, [1, "a"]))");
    EXPECT_STREQ(BridgeError("E", "m").what(), "BridgeError(E, m, null)");
}

TEST(BridgeError, TravelsAsTheFailureList) {
    const BridgeError error("UNSUPPORTED", "Requires macOS 13+", MessageValue::list({1}));
    EXPECT_EQ(error.toList(),
              MessageValue::list({"UNSUPPORTED", "Requires macOS 13+", MessageValue::list({1})}));
    EXPECT_EQ(BridgeError::fromList(*error.toList().asList()), error);
    EXPECT_EQ(BridgeError("E").toList(), MessageValue::list({"E", nullptr, nullptr}));
}

TEST(BridgeError, ReadsIncompleteOrOddFailureLists) {
    // A number as message is dropped to null, while a number as code becomes text (42 gives "42").
    // Missing entries count as null and a fourth is ignored.
    const struct {
        MessageValue::List list;
        BridgeError expected;
    } cases[] = {
        {{"E", "m"}, BridgeError("E", "m")},
        {{"E", nullptr, nullptr}, BridgeError("E")},
        {{"E", 5, "d"}, BridgeError("E", std::nullopt, "d")},
        {{42, "m", nullptr}, BridgeError("42", "m")},
        {{}, BridgeError("null")},
        {{"E", "m", "d", "extra"}, BridgeError("E", "m", "d")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BridgeError::fromList(c.list), c.expected) << MessageValue(c.list).toString().toStdString();
}
