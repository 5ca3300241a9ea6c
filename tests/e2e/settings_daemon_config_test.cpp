// The daemon reads the port the application wrote: SettingsService writes the configuration file,
// the daemon's own reader takes it back, with the line it logs for a valid file.
#include "app/core/AppModeService.h"
#include "app/services/settings/SettingsService.h"
#include "platform/PreferencesStore.h"
#include "server/logging/Logger.h"
#include "server/server/Config.h"
#include "tests/support/Async.h"
#include "tests/support/RecordingLogger.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using halvane::test::await;

namespace {

// Each case takes one port number, stores it through the application's settings and has the
// daemon's loader read it back. Both sides work below one temporary directory, and they meet only
// through the home path given to each.
class SettingsAndDaemon : public ::testing::TestWithParam<int> {};

TEST_P(SettingsAndDaemon, DaemonListensOnThePortTheApplicationStored) {
    const int port = GetParam();
    QTemporaryDir root;
    const QString home = root.filePath("home");
    halvane::test::RecordingLogger logger;
    QtPreferencesStore preferences(root.filePath("prefs.ini"));
    AppModeService appMode(logger, root.filePath("no-bundle/Halvane Desktop"));
    // The lambda holds `home` by reference, so `home` must be declared before `settings` and
    // outlive it.
    SettingsService settings(logger, preferences, appMode, [&] { return home; });

    ASSERT_TRUE(await(settings.setPort(port)));
    await(settings.syncServerConfig());

    // Discards what the logger writes to its two descriptors; it is closed only after the block
    // below has destroyed the logger.
    const int devNull = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(devNull, 0);
    {
        logging::Environment environment{home.toStdString(), root.filePath("programdata").toStdString()};
        logging::Logger daemonLog(environment, devNull, devNull);
        daemonLog.openLogFile();
        EXPECT_EQ(server::loadPort(daemonLog, environment), port);
        daemonLog.close();
    }
    ::close(devNull);

    QFile log(root.filePath("programdata/Halvane/Halvane Server.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Matching the end skips whatever precedes the message on its line and requires it to be the
    // last one logged.
    EXPECT_TRUE(log.readAll().endsWith(QStringLiteral(" 📋 Loaded port %1 from config\n").arg(port).toUtf8()));
}

// 1 and 65535 are the lowest and highest usable TCP ports, so an off-by-one limit on either side
// fails.
INSTANTIATE_TEST_SUITE_P(Ports, SettingsAndDaemon, ::testing::Values(1, 8081, 9000, 65535));

} // namespace
