/*
 * Checks how the main window ties the host together: it registers the bridge handlers, starts the
 * application library later from the event loop, warms up the script program where there is one,
 * and decides what a close does. The fixture gives it recorder programs, a temporary folder and a
 * fake application, so nothing on the real system is touched. The start callback records the
 * engine and its window at that moment. Several tests first check that the constructor alone has
 * done nothing and then run the event loop until the effect shows.
 */
#include "app/generated/macos_native_api.g.h"
#include "host/MainWindow.h"
#include "host/XdgAutostartLoginItem.h"
#include "platform/QtWindowManager.h"
#include "tests/host/support/FakeHostApplication.h"
#include "tests/host/support/RecorderPrograms.h"
#include "tests/support/Async.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using halvane::test::await;
using halvane::test::spinUntil;
using host::AppDelegate;
using host::MainWindow;
using host::SystemPrograms;

namespace {

class MainWindowTest : public testing::Test {
protected:
    // The flag is static, so a value left by another test would change what this one sees.
    MainWindowTest() { AppDelegate::allowTermination = false; }
    ~MainWindowTest() override { AppDelegate::allowTermination = false; }

    // The callback takes the place of the library's entry point. It notes the window at the moment
    // of the start, so a test can tell whether it was in place by then and not just later.
    std::unique_ptr<MainWindow> makeWindow(SystemPrograms programs) {
        host::HostFacilities facilities{runner, std::move(programs), preferences, application, &autostart};
        return std::make_unique<MainWindow>(
            delegate, facilities,
            [this](HostEngine& engine) {
                enginesStarted << &engine;
                windowAtStart = engine.window();
            },
            QStringList{"--minimized"});
    }

    SystemPrograms macOSForm() {
        return SystemPrograms::macOSForm(recorders.add("osascript"), recorders.add("pmset"));
    }

    halvane::test::RecorderPrograms recorders;
    QtProcessRunner runner;
    QTemporaryDir dir;
    QtPreferencesStore preferences{dir.filePath("host.ini")};
    halvane::test::FakeHostApplication application;
    host::XdgAutostartLoginItem autostart{dir.filePath("config"), "/opt/halvane/Halvane Desktop"};
    // Declared after the application and the preferences it is built from. The window made by a
    // test is a local variable, so it goes away before the delegate.
    AppDelegate delegate{application, preferences, {}};
    QList<HostEngine*> enginesStarted;
    QWidget* windowAtStart = nullptr;
};

} // namespace

TEST_F(MainWindowTest, StartsTheLibraryFromTheEventLoopWithBridgeAndWindowInPlace) {
    auto window = makeWindow(macOSForm());
    // Nothing has started yet, because the event loop has not run since the window was made; the
    // reopen interface below is already there.
    EXPECT_TRUE(enginesStarted.isEmpty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(delegate.appReopenApi(), nullptr);

    // Spinning the event loop lets the postponed start happen.
    ASSERT_TRUE(spinUntil([&] { return !enginesStarted.isEmpty(); }));
    EXPECT_EQ(enginesStarted, QList<HostEngine*>{&window->engine()});
    EXPECT_EQ(windowAtStart, window.get());
    EXPECT_EQ(window->engine().arguments(), QStringList{"--minimized"});
    // Starting the library does not show the window.
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, EveryHostOperationIsServedOnTheEnginesMessenger) {
    auto window = makeWindow(macOSForm());
    BinaryMessenger& messenger = window->engine().binaryMessenger();

    await(PowerCommandsApi(messenger).sleep());
    // No autostart entry exists in the temporary folder, so false is the true answer and not a
    // default for a missing handler, which would throw.
    EXPECT_FALSE(await(LaunchAtStartupApi(messenger).launchAtStartupIsEnabled()));
    await(AppLifecycleApi(messenger).hideFromDock());

    EXPECT_TRUE(spinUntil([&] { return recorders.calls().contains("pmset [sleepnow]"); }));
    // Hiding from the Dock arrives as a change of the activation policy.
    EXPECT_EQ(application.calls, QStringList{"accessory"});
}

TEST_F(MainWindowTest, WarmsUpSystemEventsOneSecondAfterTheSetUpOnMacOS) {
    auto window = makeWindow(macOSForm());
    // The warm-up waits for a timer, so no program has run right after the construction.
    EXPECT_TRUE(recorders.calls().isEmpty());
    // The recorder runs as a child of its own; under load its line can take a while to appear whole.
    const QStringList warmUp{
        "osascript [-e] [tell application \"System Events\" to return name of first process]"};
    EXPECT_TRUE(spinUntil([&] { return recorders.calls() == warmUp; }, std::chrono::seconds(15)))
        << recorders.calls().join("\n").toStdString();
}

TEST_F(MainWindowTest, LinuxFormHasNothingToWarmUp) {
    auto window = makeWindow(SystemPrograms::linuxForm(recorders.add("systemctl")));
    // Waits past the one second after which the warm-up would have run.
    QTest::qWait(1500);
    EXPECT_TRUE(recorders.calls().isEmpty());
}

TEST_F(MainWindowTest, ClosingHidesUnlessTheApplicationIsEnding) {
    auto window = makeWindow(macOSForm());
    window->show();
    // `close()` returns false because the window refuses the close event; it hides itself instead.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isVisible());

    window->show();
    // From here on the delegate counts the application as ending, and the window accepts the
    // close.
    delegate.systemWillTerminate();
    EXPECT_TRUE(window->close());
}

TEST_F(MainWindowTest, ClosingReachesTheApplicationOnceItHandlesTheClose) {
    auto window = makeWindow(macOSForm());
    QtWindowManager windowManager(*window);
    int closes = 0;
    QObject::connect(&windowManager, &WindowManager::closeRequested, [&] { ++closes; });
    window->show();

    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isVisible()) << "the host's hiding holds while nobody listens";
    EXPECT_EQ(closes, 0);

    // Now the application handles the close: the window still refuses it, but stays visible and
    // raises the signal.
    windowManager.setPreventClose(true);
    window->show();
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible()) << "the application decides";
    EXPECT_EQ(closes, 1);

    delegate.systemWillTerminate();
    EXPECT_TRUE(window->close());
    // The count stays at 1: a close while the application is ending goes through without asking it
    // again.
    EXPECT_EQ(closes, 1);
}
