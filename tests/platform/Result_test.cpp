/*
 * Pins down how a result carries either a value or a failure, and how a failure moves on to a
 * result of another type. Failures made from an error code keep that code beside their text, so
 * callers can test the code while logs show the wording.
 */
#include "platform/Result.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <system_error>

TEST(Result, HoldsTheValueOrTheFailure) {
    const Result<int> value = 7;
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(*value, 7);
    EXPECT_EQ(value.valueOr(0), 7);
    EXPECT_TRUE(value.reason().isEmpty());
    EXPECT_TRUE(value == 7);
    EXPECT_FALSE(value == 8);

    const Result<int> failed = Failure{"no number"};
    EXPECT_FALSE(failed.ok());
    // The text of the failure comes back unchanged, and valueOr gives the caller's fallback in
    // place of a value.
    EXPECT_EQ(failed.reason(), "no number");
    EXPECT_EQ(failed.valueOr(-1), -1);
    EXPECT_FALSE(failed == 0) << "a failure equals no value";
}

// The truth of a Result<bool> is its success, not its answer.
TEST(Result, BoolResultTellsSuccessApartFromTheAnswer) {
    // A successful "no": the result converts to true while its value is false, so a bare if on it
    // asks only whether the call worked.
    const Result<bool> no = false;
    EXPECT_TRUE(static_cast<bool>(no));
    EXPECT_FALSE(no.value());
    const Result<bool> failed = Failure{"refused"};
    EXPECT_FALSE(static_cast<bool>(failed));
    EXPECT_FALSE(failed.valueOr(false));
}

TEST(Result, VoidResultPassesItsFailureOn) {
    const Result<void> done;
    EXPECT_TRUE(done.ok());
    const Result<void> refused = systemFailure(std::make_error_code(std::errc::permission_denied), "/etc/x");
    ASSERT_FALSE(refused.ok());
    // The failure of a Result<void> converts to a Result<QStringList>, as when a function returns
    // early with the error of a step it called; text and code both survive.
    const Result<QStringList> passedOn = refused.failure();
    EXPECT_EQ(passedOn.reason(), refused.reason());
    EXPECT_EQ(passedOn.failure().systemError, std::make_error_code(std::errc::permission_denied));
}

// Worded as std::system_error words it, so logs and bridge answers keep their text.
TEST(Result, SystemFailureIsWordedAsTheSystemError) {
    for (const std::errc error : {std::errc::no_such_file_or_directory, std::errc::io_error}) {
        const std::error_code code = std::make_error_code(error);
        const Failure failure = systemFailure(code, "/home/u/.config/autostart");
        EXPECT_EQ(failure.reason.toStdString(), std::system_error(code, "/home/u/.config/autostart").what());
        EXPECT_EQ(failure.systemError, code);
    }
    // A failure made from text alone holds an error code that tests false, meaning no system
    // error.
    EXPECT_FALSE(Failure{"plain"}.systemError);
}
