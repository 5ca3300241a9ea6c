// tools/run.sh without a display: the offscreen platform and a minimised start, so the server
// starts by itself on 8081 and a phone can connect.
#include "desktop_harness.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>

using namespace halvane::test;

TEST(RunScript, WithoutADisplayItServesAPhoneOn8081) {
    if (portTaken(8081))
        GTEST_SKIP() << "port 8081 is in use on this machine (a running Halvane?); this test needs it free";
    if (portTaken(63291))
        GTEST_SKIP() << "port 63291 is in use (a running Halvane Desktop); this test needs it free";

    QTemporaryDir home;
    DesktopProcess run(home.path(), 0);
    QProcessEnvironment environment = run.environment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("HALVANE_RUN_BUILD_DIR", HALVANE_BUILD_DIR);
    run.setEnvironment(environment);
    run.start("/bin/bash", {HALVANE_RUN_SCRIPT});

    EXPECT_TRUE(run.waitForLine("🚀 Start minimized: true")) << run.output().toStdString() << run.errors().toStdString();
    EXPECT_TRUE(serverAnswers(8081)) << run.errors().toStdString();

    ASSERT_EQ(::kill(static_cast<pid_t>(run.process().processId()), SIGTERM), 0);
    EXPECT_TRUE(run.waitForFinished(20000));
}
