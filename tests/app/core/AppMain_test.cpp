/*
 * Runs the start sequence against a fake window manager and checks what it prints, shows and
 * skips. The fixture fills Bootstrap::Options with harmless defaults, and each test replaces the
 * part it wants to fail or observe before it builds AppMain or Bootstrap, which take the options
 * at construction. The cases cover a failing registry, a failing service initialisation, a
 * minimised start that cannot go on, and a second copy that finds the first one listening. The
 * error logger and the minimised flag are process-wide, so the fixture resets both.
 */
#include "app/core/AppMain.h"
#include "app/core/ErrorHandler.h"
#include "app/core/StartupFlags.h"
#include "app/presentation/FallbackApp.h"
#include "platform/HostEngine.h"
#include "tests/support/Async.h"
#include "tests/support/FakeBridgePeer.h"
#include "tests/support/FakeWindowManager.h"
#include "tests/support/FreePort.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingLogger.h"

#include <QTcpServer>
#include <gtest/gtest.h>
#include <stdexcept>

using halvane::test::await;
using halvane::test::FakeWindowManager;
using halvane::test::freeLoopbackPort;
using halvane::test::RecordingLogger;

namespace {

// The start with a fake window, on a port of its own; the registry and the services' set-up
// are the test's.
class StartTest : public testing::Test {
protected:
    StartTest() {
        engine.registerWindow(hostWindow);
        ErrorHandler::instance().setLogger(&reports);
        // init() treats a listener on this port as a running first copy, so each test takes a free
        // one.
        options.singleInstancePort = freeLoopbackPort();
        options.form = Bootstrap::Form::Linux;
        options.windowManager = [this](HostEngine&) {
            auto manager = std::make_unique<FakeWindowManager>();
            // The returned unique_ptr owns the fake; `window` only borrows it and must not be used
            // once that owner is gone. It stays null until the factory is called, which shows
            // whether a start got as far as the window.
            window = manager.get();
            return manager;
        };
        options.registerServices = []() -> QCoro::Task<void> {
            co_return;
        };
        options.initServices = []() -> QCoro::Task<void> {
            co_return;
        };
    }
    ~StartTest() override {
        // `reports` dies with the fixture while the handler lives on, so the handler must let go
        // of it here.
        ErrorHandler::instance().setLogger(nullptr);
        startup::setStartMinimized(false);
    }

    QWidget hostWindow;
    HostEngine engine{{"--minimized"}};
    Bootstrap::Options options;
    FakeWindowManager* window = nullptr;
    RecordingLogger reports;
};

} // namespace

TEST_F(StartTest, AFailingRegistryLeadsToFallbackAppAndNothingElse) {
    options.registerServices = []() -> QCoro::Task<void> {
        throw std::runtime_error("the registry broke");
        // Never reached, but its presence makes the lambda a coroutine. Without it the exception
        // would leave the call itself instead of arriving through the task when it is awaited.
        co_return;
    };
    bool initialised = false;
    options.initServices = [&initialised]() -> QCoro::Task<void> {
        initialised = true;
        co_return;
    };
    AppMain app(engine, {.bootstrap = options, .supportEmail = "help@example.test", .runRootScreen = {}});
    testing::internal::CaptureStdout();
    await(app.run());
    testing::internal::GetCapturedStdout();

    ASSERT_NE(app.fallbackApp(), nullptr);
    EXPECT_TRUE(app.fallbackApp()->isVisible());
    EXPECT_FALSE(hostWindow.isVisible());
    EXPECT_TRUE(app.fallbackApp()->report().endsWith("Error: the registry broke\n"));
    // Initialisation must not run on a registry that was only partly filled.
    EXPECT_FALSE(initialised);
    ASSERT_EQ(reports.entries.size(), 1);
    EXPECT_TRUE(reports.entries[0].message.startsWith("❌ Unhandled error: the registry broke\n"));
    EXPECT_EQ(reports.entries[0].tag, "ErrorHandler");
}

TEST_F(StartTest, InitPrintsItsLinesHidesTheFixedWindowAndSurvivesAFailingInitialisation) {
    options.initServices = []() -> QCoro::Task<void> {
        throw std::runtime_error("the logger cannot start");
        co_return;
    };
    Bootstrap bootstrap(engine, options);
    testing::internal::CaptureStdout();
    const bool first = await(bootstrap.init({"--minimized"}));
    const QString output = QString::fromStdString(testing::internal::GetCapturedStdout());

    // A failure in initServices is printed as a warning and init() still returns true, unlike a
    // failing registry, which ends in the fallback window.
    EXPECT_TRUE(first);
    EXPECT_TRUE(startup::startMinimized());
    // The last, empty element comes from the line break after the final message.
    EXPECT_EQ(output.split('\n'),
              (QStringList{"🚀 App started with args: [--minimized]", "🚀 Platform.executableArguments: []",
                           "🚀 Start minimized: true",
                           "⚠️ StartupService partially failed: the logger cannot start", ""}));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->calls, (QStringList{"size 935x515", "title Halvane Desktop", "hide"}));
}

// A minimised start that cannot start the server (here: none is registered) does not leave the
// person with nothing on the screen: it says why and shows the window, in the Dock too.
TEST_F(StartTest, AMinimisedStartThatFailsShowsTheWindow) {
    const QString showInDock = "halvane.bridge.halvane_desktop_app.AppLifecycleApi.showInDock";
    halvane::test::FakeBridgePeer host(engine.binaryMessenger());
    // Prepares the reply to the Dock request before the start makes it: a list with a single null.
    host.answer(showInDock, MessageValue::list({nullptr}));
    Bootstrap bootstrap(engine, options);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(await(bootstrap.init({"--minimized"})));
    ASSERT_TRUE(startup::startMinimized());
    await(bootstrap.handleStartupBehavior());
    const QString output = QString::fromStdString(testing::internal::GetCapturedStdout());

    EXPECT_TRUE(output.contains("🍎 Error in macOS startup: ")) << output.toStdString();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // Skips the three calls made by init() (size, title, hide), leaving those of the failed start.
    EXPECT_EQ(window->calls.mid(3), (QStringList{"show", "focus"}));
    EXPECT_EQ(host.requests(showInDock).size(), 1);
}

TEST_F(StartTest, ASecondCopyHandsOverWithoutTouchingWindowOrRegistry) {
    // Plays the first copy. Port 0 lets the system choose a free port, which is then handed to the
    // options.
    QTcpServer running;
    ASSERT_TRUE(running.listen(QHostAddress::LocalHost, 0));
    options.singleInstancePort = running.serverPort();
    bool registered = false;
    options.registerServices = [&registered]() -> QCoro::Task<void> {
        registered = true;
        co_return;
    };
    Bootstrap bootstrap(engine, options);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(await(bootstrap.init({})));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // A null pointer means the window factory was never called.
    EXPECT_EQ(window, nullptr);
    EXPECT_FALSE(registered);
    // The copy's event loop ran while it handed over, so the connection may be queued already.
    ASSERT_TRUE(running.hasPendingConnections() || running.waitForNewConnection(2000));
    QTcpSocket* connection = running.nextPendingConnection();
    // waitForReadyRead() waits for new data, so it would sit out its timeout if the message had
    // already arrived.
    if (connection->bytesAvailable() == 0)
        connection->waitForReadyRead(2000);
    EXPECT_EQ(connection->readAll(), "SHOW");
}
