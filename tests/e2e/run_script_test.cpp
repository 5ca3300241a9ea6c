// tools/run.sh without a display: the offscreen platform and a minimised start, so the server
// starts by itself on 8081 and a phone can connect. With one: the window, and the user's click.
#include "desktop_harness.h"
#include "virtual_display.h"

#include <QSettings>
#include <QStandardPaths>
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

    EXPECT_TRUE(run.waitForLine("🚀 Start minimized: true"))
        << run.output().toStdString() << run.errors().toStdString();
    EXPECT_TRUE(serverAnswers(8081)) << run.errors().toStdString();

    ASSERT_EQ(::kill(static_cast<pid_t>(run.process().processId()), SIGTERM), 0);
    EXPECT_TRUE(run.waitForFinished(kHangLimit));
}

// With a display the window opens, the server waits for the user, and a click on the action
// button starts it.
TEST(RunScript, WithADisplayTheWindowOpensAndItsButtonStartsTheServer) {
    for (const char* program : {"Xvfb", "xdotool", "xwininfo"})
        if (QStandardPaths::findExecutable(program).isEmpty())
            GTEST_SKIP() << program << " is not installed (tools/install-deps.sh installs it)";
    if (portTaken(8081))
        GTEST_SKIP() << "port 8081 is in use on this machine (a running Halvane?); this test needs it free";
    if (portTaken(63291))
        GTEST_SKIP() << "port 63291 is in use (a running Halvane Desktop); this test needs it free";

    VirtualDisplay screen;
    ASSERT_TRUE(screen.start()) << screen.failure();
    QTemporaryDir home;
    // A returning user: the one-time notice of the first start would cover the button.
    QSettings(home.path() + "/.config/Halvane/Halvane Desktop.ini", QSettings::IniFormat)
        .setValue("migration_popup_shown", true);
    DesktopProcess run(home.path(), 0);
    QProcessEnvironment environment = run.environment();
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.insert("DISPLAY", screen.name());
    environment.insert("HALVANE_RUN_BUILD_DIR", HALVANE_BUILD_DIR);
    run.setEnvironment(environment);
    run.start("/bin/bash", {HALVANE_RUN_SCRIPT});

    std::optional<Window> window;
    for (QDeadlineTimer deadline(kHangLimit); !window && !deadline.hasExpired();) {
        run.runFor(100);
        window = topLevelWindow(screen.name(), false);
    }
    ASSERT_TRUE(window.has_value()) << run.transcript().toStdString();
    EXPECT_TRUE(run.output().contains("🚀 Start minimized: false")) << run.transcript().toStdString();
    EXPECT_EQ(askServer(8081, "ZELK:2.2.0:status"), "") << "the server started before the user asked";

    // The action button's centre: the window has a fixed size and the screenshot tool's picture
    // of it (docs/main-window-light.png) shows the button there. The window may be on the screen
    // a moment before its main screen; a user whose click found nothing there clicks again.
    const auto clickTheButton = [&] {
        halvane::test::run(
            "xdotool",
            {"mousemove", QString::number(window->x + 283), QString::number(window->y + 472), "click", "1"},
            screen.name());
    };
    clickTheButton();
    if (!serverAnswers(8081, 5000))
        clickTheButton();
    EXPECT_TRUE(serverAnswers(8081)) << run.transcript().toStdString();

    ASSERT_EQ(::kill(static_cast<pid_t>(run.process().processId()), SIGTERM), 0);
    EXPECT_TRUE(run.waitForFinished(kHangLimit));
}
