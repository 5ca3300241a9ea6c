/*
 * Checks how an exception from a host operation turns into the failure list of code, message and
 * details. A BridgeError passes through as its own list, while other types are described by their
 * text, type name and stack. The last test starts one step earlier: throwFailure throws for a
 * Failure value, and what was caught is wrapped.
 */
#include "host/bridge/WrapError.h"
#include "platform/BridgeError.h"
#include "tests/support/BridgePrinters.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

TEST(WrapError, BridgeErrorKeepsItsFields) {
    const BridgeError error("UNSUPPORTED", "Requires macOS 13+", MessageValue::list({1}));
    EXPECT_EQ(host::wrapError(std::make_exception_ptr(error)), error.toList());
}

TEST(WrapError, OtherErrorsGiveTextTypeAndStack) {
    // Not everything thrown derives from std::exception: the int 42 has no what(), so its code is
    // "unknown error", yet its type is still named.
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
        // The separator between two quoted frames is counted, so 2 hits mean at least three
        // frames.
        EXPECT_GE(details->count("\", \""), 2) << "a few frames expected: " << details->toStdString();
    }
}

// A failure thrown from a host operation is answered as the error it stands for.
TEST(WrapError, ThrownFailuresAreAnsweredAsTheirErrors) {
    // The expected texts come from std::system_error itself, since the wording for an error code
    // depends on the platform. The context "a: b" has a ": " of its own and must still come out
    // whole.
    const std::error_code denied = std::make_error_code(std::errc::permission_denied);
    const struct {
        Failure failure;
        QString code;
        QString message;
    } cases[] = {
        {systemFailure(denied, "/home/u/.config/autostart"),
         QString::fromStdString(std::system_error(denied, "/home/u/.config/autostart").what()),
         "std::system_error"},
        {systemFailure(denied, "a: b"), QString::fromStdString(std::system_error(denied, "a: b").what()),
         "std::system_error"},
        {Failure{"cannot register"}, "cannot register", "std::runtime_error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure.reason.toStdString());
        try {
            host::throwFailure(c.failure);
        } catch (...) {
            const MessageValue wrapped = host::wrapError(std::current_exception());
            ASSERT_TRUE(wrapped.asList());
            ASSERT_EQ(wrapped.asList()->size(), 3u);
            EXPECT_EQ(wrapped.asList()->at(0), c.code);
            EXPECT_EQ(wrapped.asList()->at(1), c.message);
            // Skips the failure below, which is meant for a throwFailure that returned without
            // throwing.
            continue;
        }
        ADD_FAILURE() << "nothing thrown";
    }
}
