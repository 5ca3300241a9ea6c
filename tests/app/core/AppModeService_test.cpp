/*
 * Checks how AppModeService chooses between standalone and embedded mode from files near the
 * executable. Each parameterised case lays out empty files in a temporary directory, runs init()
 * on an executable path inside it, and compares mode, server path and log lines. Standalone needs
 * both the marker and a daemon file; a marker alone gives embedded and a warning. Further tests
 * cover the state before init() and the path function that finds the Contents directory.
 */
#include "app/core/AppModeService.h"
#include "tests/support/Async.h"
#include "tests/support/RecordingLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

using halvane::test::await;
using halvane::test::RecordingLogger;

namespace {

// Paths relative to a test's temporary root. The constants build on one another, and objects at
// namespace scope are initialised in the order of their definition, so `bundle` has to stay first.
const QString bundle = "Apps/Halvane Desktop.app/Contents";
const QString executable = bundle + "/MacOS/Halvane Desktop";
const QString marker = bundle + "/Resources/standalone.mode";
const QString daemon = bundle + "/Resources/server/Halvane Server";
// Compared character by character with the logged message, so a change of wording in the service
// has to be repeated here.
const QString warning = "⚠️ Marker file found but server binary missing, falling back to embedded";

struct ModeCase {
    const char* name;
    QString executable; // relative to the temporary root
    QStringList files;  // created empty, relative to the root
    OperationMode expected;
    QString expectedServerPath; // relative to the root; empty: none
    // True when the marker is found without a usable daemon; the warning is then expected ahead of
    // the closing success line.
    bool warns = false;
};

// GoogleTest finds this overload through the namespace of ModeCase, so it must stay beside the
// type. Failures then show the case name instead of raw bytes.
void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.name;
}

// Creates an empty file along with its parent directories. The ASSERT leaves only this function,
// not the calling test, and it requires a void return type.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

class AppModeDetection : public ::testing::TestWithParam<ModeCase> {};

TEST_P(AppModeDetection, DecidesFromTheBundleFiles) {
    const ModeCase& c = GetParam();
    QTemporaryDir root;
    for (const QString& file : c.files)
        touch(root.filePath(file));
    RecordingLogger logger;
    AppModeService service(logger, root.filePath(c.executable));

    await(service.init());

    EXPECT_EQ(service.mode(), c.expected);
    EXPECT_EQ(service.isStandalone(), c.expected == OperationMode::standalone);
    // A null and an empty QString compare equal, so this accepts either when no server is
    // expected.
    EXPECT_EQ(service.serverPath(),
              c.expectedServerPath.isEmpty() ? QString() : root.filePath(c.expectedServerPath));
    QStringList expectedLines;
    if (c.warns)
        expectedLines << warning;
    expectedLines << QString("✅ AppModeService initialized (mode: %1)").arg(operationModeName(c.expected));
    // Compares the complete list, so an additional, absent or reordered message fails the case.
    EXPECT_EQ(logger.messages(), expectedLines);
    for (const auto& entry : logger.entries)
        EXPECT_EQ(entry.tag, "AppModeService");
    EXPECT_EQ(logger.entries.last().level, LogLevel::success);
    if (c.warns) {
        EXPECT_EQ(logger.entries.first().level, LogLevel::warning);
    }
}

// Each case gives the executable, the files to create, the mode, the server path and whether a
// warning is due. In DaemonPathIsADirectory, creating "placeholder" below the daemon path turns
// that path into a directory, which does not count as a binary. In DevelopmentLayoutUnderCode the
// bundle has a marker but no daemon, so the part of the path up to "Users/x/Code" is kept and
// "apps/server/Halvane Server" is added to it. The bundle's own daemon is preferred when both
// exist.
INSTANTIATE_TEST_SUITE_P(
    Layouts, AppModeDetection,
    ::testing::Values(
        ModeCase{
            "MarkerAndDaemon", executable, {executable, marker, daemon}, OperationMode::standalone, daemon},
        ModeCase{"DaemonWithoutMarker", executable, {executable, daemon}, OperationMode::embedded, {}},
        ModeCase{"EmptyBundle", executable, {executable}, OperationMode::embedded, {}},
        ModeCase{"MarkerWithoutDaemon", executable, {executable, marker}, OperationMode::embedded, {}, true},
        ModeCase{"DaemonPathIsADirectory",
                 executable,
                 {executable, marker, daemon + "/placeholder"},
                 OperationMode::embedded,
                 {},
                 true},
        // No "/Contents/MacOS/" in the path: the files beside the executable do not count.
        ModeCase{"OutsideABundle",
                 "bin/Halvane Desktop",
                 {"bin/Halvane Desktop", "bin/Resources/standalone.mode",
                  "bin/Resources/server/Halvane Server", "bin/Contents/Resources/standalone.mode",
                  "bin/Contents/Resources/server/Halvane Server"},
                 OperationMode::embedded,
                 {}},
        // A "Contents" directory that is not followed by "MacOS" is no bundle either.
        ModeCase{
            "ContentsWithoutMacOS",
            "x.app/Contents/bin/Halvane Desktop",
            {"x.app/Contents/Resources/standalone.mode", "x.app/Contents/Resources/server/Halvane Server"},
            OperationMode::embedded,
            {}},
        ModeCase{"InnermostOfNestedBundlesIsUsed",
                 "Outer.app/Contents/MacOS/Inner.app/Contents/MacOS/Halvane Desktop",
                 {"Outer.app/Contents/MacOS/Inner.app/Contents/Resources/standalone.mode",
                  "Outer.app/Contents/MacOS/Inner.app/Contents/Resources/server/Halvane Server"},
                 OperationMode::standalone,
                 "Outer.app/Contents/MacOS/Inner.app/Contents/Resources/server/Halvane Server"},
        ModeCase{"OuterBundleFilesAreIgnored",
                 "Outer.app/Contents/MacOS/Inner.app/Contents/MacOS/Halvane Desktop",
                 {"Outer.app/Contents/Resources/standalone.mode",
                  "Outer.app/Contents/Resources/server/Halvane Server"},
                 OperationMode::embedded,
                 {}},
        // The "/code/" match ignores case; the daemon path keeps the directory's own case.
        ModeCase{"DevelopmentLayoutUnderCode",
                 "Users/x/Code/project/build/Halvane Desktop.app/Contents/MacOS/Halvane Desktop",
                 {"Users/x/Code/project/build/Halvane Desktop.app/Contents/Resources/standalone.mode",
                  "Users/x/Code/apps/server/Halvane Server"},
                 OperationMode::standalone,
                 "Users/x/Code/apps/server/Halvane Server"},
        ModeCase{"BundledDaemonWinsOverDevelopmentLayout",
                 "code/b/H.app/Contents/MacOS/H",
                 {"code/b/H.app/Contents/Resources/standalone.mode",
                  "code/b/H.app/Contents/Resources/server/Halvane Server", "code/apps/server/Halvane Server"},
                 OperationMode::standalone,
                 "code/b/H.app/Contents/Resources/server/Halvane Server"},
        ModeCase{"DevelopmentLayoutWithoutDaemon",
                 "Users/x/Code/project/build/Halvane Desktop.app/Contents/MacOS/Halvane Desktop",
                 {"Users/x/Code/project/build/Halvane Desktop.app/Contents/Resources/standalone.mode",
                  "Users/x/code/apps/server/Halvane Server"},
                 OperationMode::embedded,
                 {},
                 true},
        // Only a "/code/" directory counts, not a name that merely begins with it.
        ModeCase{"CodebaseIsNotCode",
                 "Users/x/Codebase/b/H.app/Contents/MacOS/H",
                 {"Users/x/Codebase/b/H.app/Contents/Resources/standalone.mode",
                  "Users/x/Code/apps/server/Halvane Server", "Users/x/Codebase/apps/server/Halvane Server"},
                 OperationMode::embedded,
                 {},
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// The files for standalone mode are all in place, yet the constructor neither looks at them nor
// logs. Code that asks for the mode before init() has finished therefore gets embedded.
TEST(AppModeService, ModeIsEmbeddedUntilInit) {
    QTemporaryDir root;
    for (const QString& file : {executable, marker, daemon})
        touch(root.filePath(file));
    RecordingLogger logger;
    AppModeService service(logger, root.filePath(executable));
    EXPECT_EQ(service.mode(), OperationMode::embedded);
    EXPECT_FALSE(service.isStandalone());
    EXPECT_TRUE(logger.entries.isEmpty());
    await(service.init());
    EXPECT_EQ(service.mode(), OperationMode::standalone);
}

TEST(AppModeService, ContentsDirectoryIsUpToTheLastContentsBeforeMacOS) {
    EXPECT_EQ(AppModeService::macOSContentsDir("/A.app/Contents/MacOS/A"), "/A.app/Contents");
    EXPECT_EQ(AppModeService::macOSContentsDir("/A.app/Contents/MacOS/B.app/Contents/MacOS/B"),
              "/A.app/Contents/MacOS/B.app/Contents");
    // The later "/Contents" is followed by "/Resources", not "/MacOS/", so the search settles on
    // the earlier one.
    EXPECT_EQ(AppModeService::macOSContentsDir("/A.app/Contents/MacOS/x/Contents/Resources/B"),
              "/A.app/Contents");
    // The slash after "MacOS" is part of the match, so a path that ends there belongs to no bundle
    // and gives an empty result.
    EXPECT_EQ(AppModeService::macOSContentsDir("/A.app/Contents/MacOS"), "");
    EXPECT_EQ(AppModeService::macOSContentsDir("/usr/bin/halvane"), "");
}

} // namespace
