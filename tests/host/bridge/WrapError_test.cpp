#include "host/bridge/WrapError.h"
#include "platform/BridgeError.h"
#include "tests/support/BridgePrinters.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(WrapError, BridgeErrorKeepsItsFields) {
    const BridgeError error("UNSUPPORTED", "Requires macOS 13+", MessageValue::list({1}));
    EXPECT_EQ(host::wrapError(std::make_exception_ptr(error)), error.toList());
}

TEST(WrapError, OtherErrorsGiveTextTypeAndStack) {
    const struct {
        std::exception_ptr error;
        QString code;
        QString message;
    } cases[] = {
        {std::make_exception_ptr(std::runtime_error("launch failed")), "launch failed", "std::runtime_error"},
        {std::make_exception_ptr(std::out_of_range("index")), "index", "std::out_of_range"},
        {std::make_exception_ptr(42), "unknown error", "int"},
    };
    for (const auto& c : cases) {
        const MessageValue wrapped = host::wrapError(c.error);
        ASSERT_TRUE(wrapped.asList());
        ASSERT_EQ(wrapped.asList()->size(), 3u);
        EXPECT_EQ(wrapped.asList()->at(0), c.code);
        EXPECT_EQ(wrapped.asList()->at(1), c.message);
        const QString* details = wrapped.asList()->at(2).asString();
        ASSERT_TRUE(details);
        EXPECT_TRUE(details->startsWith("Stacktrace: [\"")) << details->toStdString();
        EXPECT_GE(details->count("\", \""), 2) << "a few frames expected: " << details->toStdString();
    }
}
