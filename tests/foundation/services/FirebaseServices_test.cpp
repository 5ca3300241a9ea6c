/*
 * Checks that two Firebase services set themselves up in init() and log one success line under
 * their own tag. One takes its options from a provider, the other makes a report folder and
 * installs the crash handler. That handler is state shared by the whole process, so a test that
 * installs it must remove it again.
 */
#include "foundation/config/FirebaseOptionsProvider.h"
#include "foundation/services/FirebaseCrashlyticsService.h"
#include "foundation/services/FirebaseService.h"
#include "platform/CrashHandler.h"
#include "tests/support/Async.h"
#include "tests/support/RecordingLogger.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using halvane::test::await;
using halvane::test::RecordingLogger;

namespace {

class FixedOptions : public FirebaseOptionsProvider {
public:
    FirebaseOptions currentPlatform() const override {
        // The overridden method is const, so the counter has to be mutable.
        ++reads;
        return {};
    }
    mutable int reads = 0;
};

} // namespace

TEST(FirebaseServiceTest, InitTakesTheOptionsAndLogsItsLine) {
    RecordingLogger logger;
    FixedOptions options;
    FirebaseService service(logger, options);
    await(service.init());
    EXPECT_TRUE(service.isInitialized());
    EXPECT_EQ(options.reads, 1);
    ASSERT_EQ(logger.entries.size(), 1);
    EXPECT_EQ(logger.entries[0].message, "✅ Firebase Service initialized");
    EXPECT_EQ(logger.entries[0].tag, "Firebase Service");
    EXPECT_EQ(logger.entries[0].level, LogLevel::success);
}

TEST(FirebaseCrashlyticsServiceTest, InitInstallsTheCrashHandlerAndLogsItsLine) {
    QTemporaryDir dir;
    RecordingLogger logger;
    FirebaseCrashlyticsService service(logger, true, "Firebase Crashlytics Service", dir.filePath("reports"));
    await(service.init());
    EXPECT_TRUE(CrashHandler::isInstalled());
    EXPECT_TRUE(QFileInfo(dir.filePath("reports")).isDir());
    ASSERT_EQ(logger.entries.size(), 1);
    EXPECT_EQ(logger.entries[0].message, "✅ Firebase Crashlytics Service initialized");
    EXPECT_EQ(logger.entries[0].tag, "Firebase Crashlytics Service");
    EXPECT_EQ(logger.entries[0].level, LogLevel::success);
    // Left installed, the handler could make the isInstalled() check of the next test fail.
    CrashHandler::uninstall();
}

TEST(FirebaseCrashlyticsServiceTest, AReportFolderThatCannotBeMadeFailsInit) {
    QTemporaryDir dir;
    // A plain file stands where the parent folder would have to be, so "file/reports" cannot be
    // created.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    RecordingLogger logger;
    FirebaseCrashlyticsService service(logger, true, "Firebase Crashlytics Service",
                                       dir.filePath("file/reports"));
    EXPECT_THROW(await(service.init()), std::runtime_error);
    // The exception leaves init() before the success line is logged and with no handler installed.
    EXPECT_TRUE(logger.entries.isEmpty());
    EXPECT_FALSE(CrashHandler::isInstalled());
}
