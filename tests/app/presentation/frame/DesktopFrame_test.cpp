/*
 * Exercises the desktop frame, meaning its window, menu bar, tray, Dock calls, dialogs and exit,
 * with fakes at the outer edges. The fixture registers borrowed services, mount() builds the root
 * over the window, and tests drive it through the window, tray item, menu actions, messages or
 * state machine events. Outcomes are read from widgets, the recorded host calls and the exit hook,
 * which stores codes instead of ending the process. Work that completes later is awaited or polled
 * with a time limit. Flags, services and queued dialog answers must be in place before the step
 * that reads them.
 */
#include "app/core/ErrorHandler.h"
#include "app/core/ProcessExit.h"
#include "app/core/StartupFlags.h"
#include "app/presentation/ErrorWidgetScreen.h"
#include "app/presentation/about/AboutDialog.h"
#include "app/presentation/dialogs/CloseAppDialog.h"
#include "app/presentation/dialogs/NoUpdatesDialog.h"
#include "app/presentation/dialogs/UpdateDialog.h"
#include "app/presentation/frame/AppReopenHandler.h"
#include "app/presentation/frame/DesktopApp.h"
#include "app/presentation/frame/HalvaneDesktop.h"
#include "app/presentation/frame/TrayWrapper.h"
#include "app/presentation/header/AppHeader.h"
#include "app/presentation/header/SettingsPopup.h"
#include "app/presentation/home/AppHome.h"
#include "app/presentation/home/ServerControlPage.h"
#include "app/presentation/home/TransientMessage.h"
#include "app/presentation/logs/LogsDrawer.h"
#include "app/presentation/overlay/Overlay.h"
#include "app/services/standalone/ServerProcessService.h"
#include "app/services/tray/TrayService.h"
#include "app/services/update/UpdateService.h"
#include "app/state/BlocsWrapper.h"
#include "app/state/server/ServerBloc.h"
#include "app/state/settings/SettingsBloc.h"
#include "foundation/controls/ZaqTextButton.h"
#include "foundation/di/ServiceLocator.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeAnimation.h"
#include "platform/BridgeError.h"
#include "platform/QtWindowManager.h"
#include "platform/StandardMessageCodec.h"
#include "platform/WindowCloseRequest.h"
#include "tests/app/state/StateServices.h"
#include "tests/support/FakeDaemonListener.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/FakeStatusItem.h"
#include "tests/support/PrefixTranslator.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>

using halvane::test::await;
using halvane::test::FakeStatusItem;
using halvane::test::freePort;
using halvane::test::settle;
using halvane::test::spinUntil;
using namespace std::chrono_literals;

namespace {

// Prefix only: the method name is appended to form a full channel, for example kLifecycle +
// "showInDock".
const QString kLifecycle = "halvane.bridge.halvane_desktop_app.AppLifecycleApi.";
const QString kReopenChannel = "halvane.bridge.halvane_desktop_app.AppReopenApi.onAppReopen";

// Wraps an object owned elsewhere in a shared pointer whose deleter does nothing, so the registry
// can hold it without destroying it. The object has to stay alive for as long as anyone uses the
// pointer.
template <typename T> std::shared_ptr<T> borrowed(T& object) {
    return std::shared_ptr<T>(&object, [](T*) {});
}

// Calls `shown` when its widget gets its show event.
class ShowWatcher : public QObject {
public:
    ShowWatcher(QWidget* widget, std::function<void()> shown)
        : _shown(std::move(shown)) {
        widget->installEventFilter(this);
    }

protected:
    // An event filter runs before the widget handles the event itself, so the callback sees the
    // state the window has as the show event arrives, not what later steps make of it.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            _shown();
        // False lets the event carry on to the widget; true would swallow every event of the
        // watched window.
        return false;
    }

private:
    std::function<void()> _shown;
};

// The frame over a real (offscreen) window: the window manager, the fake status item behind the
// real tray service, the state services of the state machines, and the host's Dock calls
// answered and recorded.
class FrameTest : public ::testing::Test, public halvane::test::StateServices {
protected:
    FrameTest() {
        // The start flag, the current theme and the queued dialog answers are process-wide, so
        // each test first puts them back to known values. Otherwise a test that left the dark
        // theme on would leak into the next one.
        startup::setStartMinimized(false);
        AppTheme::apply(AppTheme::lightTheme());
        DesktopDialog::clearNextAnswers();
        // Both Dock calls get a reply, a list holding one null. The host also records each
        // request, which is what dockCalls() counts.
        host.answer(kLifecycle + "showInDock", MessageValue::list({nullptr}));
        host.answer(kLifecycle + "hideFromDock", MessageValue::list({nullptr}));
        await(tray.init());
        processExit::setHook([this](int code) { exitCodes << code; });
        registry.registerSingleton(borrowed(settings));
        registry.registerSingleton(borrowed(theme));
        registry.registerSingleton(borrowed(autoStart));
        registry.registerSingleton(borrowed(network));
        registry.registerSingleton(borrowed(tcp));
        registry.registerSingleton(borrowed(appMode));
        // The type is spelled out so the entry is filed under the WindowManager interface;
        // deduction would have used QtWindowManager.
        registry.registerSingleton<WindowManager>(borrowed(windowManager));
        registry.registerSingleton(borrowed(tray));
    }

    ~FrameTest() override {
        // The root is taken down while its window still exists, since closing the blocs needs the
        // root alive.
        unmount();
        window.reset();
        DesktopDialog::clearNextAnswers();
        // The hook captures this fixture, so it must not stay installed after the fixture is gone.
        processExit::setHook({});
        startup::setStartMinimized(false);
    }

    // The home's one-time notices stay off, so the dialogs seen are the frame's.
    HalvaneDesktop* mount() {
        // Services are read from the registry at this moment. A test that wants an extra one, such
        // as an update service, has to register it before calling mount().
        HalvaneDesktop::Services services = HalvaneDesktop::Services::fromRegistry(registry, messenger);
        services.frame.version = "2.9.9";
        services.home.settings = nullptr;
        root = HalvaneDesktop::mount(*window, registry, services);
        return root;
    }

    void unmount() {
        if (!root)
            return;
        // The blocs are reached through the root, so their closing is awaited before the root is
        // deleted.
        await(root->blocs()->close());
        // The pointer is cleared before the delete runs, so a second call stops at the check
        // above.
        delete std::exchange(root, nullptr);
    }

    // A failed assertion here returns from this helper only; the calling test carries on with the
    // failure recorded.
    void showWindow() {
        windowManager.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    ServerBloc& serverBloc() { return root->blocs()->serverBloc(); }

    // Looks through the window's overlay layers for open dialogs of one type. Finished dialogs are
    // skipped, so an answered one is not counted even if its layer is still listed.
    template <typename D> QList<D*> dialogs() const {
        QList<D*> found;
        for (Overlay* layer : Overlay::layers(window.get()))
            if (auto* dialog = qobject_cast<D*>(layer->content()); dialog && !dialog->isFinished())
                found.append(dialog);
        return found;
    }

    // Counts the requests recorded since the fixture was built, not since the last check.
    int dockCalls(const QString& method) const { return host.requests(kLifecycle + method).size(); }

    // Declaration order matters: the tray service takes the status item and the window manager
    // takes the window, so each dependency is constructed first. The services inherited from
    // StateServices are older still, because base classes are built before members.
    FakeStatusItem statusItem;
    TrayService tray{logger, statusItem, "icon.png"};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QtWindowManager windowManager{*window};
    ServiceLocator registry;
    HalvaneDesktop* root = nullptr;
    QList<int> exitCodes;
};

} // namespace

// A hidden start serves phones without the screens; the first showing builds them before the
// window appears, laid out and showing everything the state machine gathered meanwhile.
TEST_F(FrameTest, TheScreensAreBuiltJustBeforeTheWindowIsFirstShown) {
    mount();
    serverBloc().add(OnLogReceived(LogEntry::now("[+] Device connected: 127.0.0.1 (app v2.2.0)")));
    // Events are handled later than add() returns, so the entry is waited for before the window
    // shows. That makes it a log gathered while no screen existed.
    ASSERT_TRUE(spinUntil([this] { return serverBloc().state().logs().size() == 1; }, 2s));
    EXPECT_FALSE(root->screensBuilt()) << "hidden: no screens yet";

    EXPECT_EQ(root->desktopApp()->menuBar(), nullptr) << "hidden: the bar's fonts are not loaded";
    // What the window holds when it shows, before it is on the screen.
    std::optional<QSize> homeSizeWhenShown;
    std::optional<QPoint> homePlaceWhenShown;
    std::optional<QSize> windowSizeWhenShown;
    int barHeightWhenShown = -1;
    auto* watcher = new ShowWatcher(window.get(), [&] {
        // If the screens or the bar are missing when the show event comes, nothing is recorded.
        // The optionals then stay empty and the comparisons below fail, which is how building too
        // late is caught.
        if (!root->screensBuilt() || !root->desktopApp()->menuBar())
            return;
        homeSizeWhenShown = root->appHome()->size();
        homePlaceWhenShown = root->appHome()->mapTo(window.get(), QPoint(0, 0));
        windowSizeWhenShown = window->size();
        barHeightWhenShown = root->desktopApp()->menuBar()->height();
    });
    showWindow();
    ASSERT_TRUE(root->screensBuilt());
    EXPECT_EQ(homeSizeWhenShown, QSize(935, 515)) << "in place and laid out when the window shows";
    // Only a bar drawn inside the window takes up room there. With a bar 25 high, for example, the
    // window would be 935 by 540 and the home would start at y 25, still 515 high.
    if (DesktopApp::menuBarInWindow()) {
        const int bar = root->desktopApp()->menuBar()->sizeHint().height();
        EXPECT_EQ(barHeightWhenShown, bar);
        EXPECT_EQ(windowSizeWhenShown, QSize(935, 515 + bar));
        EXPECT_EQ(homePlaceWhenShown, QPoint(0, bar));
    }
    EXPECT_TRUE(root->appHome()->isVisible());
    EXPECT_TRUE(root->header()->isVisible());
    const QList<LogEntry> shown = root->appHome()->page()->logsDrawer()->shownEntries();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].message(), "[+] Device connected: 127.0.0.1 (app v2.2.0)");
    // The watcher has no parent and its callback refers to locals of this test, while the window
    // lives on until the fixture is torn down. It must go before those locals do.
    delete watcher;
}

TEST_F(FrameTest, TheRootScreenNestsBlocsLocalizationFrameTrayAndHomeWithTheHeaderInItsPlace) {
    mount();
    ASSERT_EQ(BlocsWrapper::of(root->header()), root->blocs());
    EXPECT_EQ(root->desktopApp()->home(), root->trayWrapper());
    EXPECT_TRUE(root->trayWrapper()->isAncestorOf(root->appHome()));
    // Searching under the slot, not the whole window, proves that the header sits in the page's
    // reserved place.
    EXPECT_EQ(root->appHome()->page()->headerSlot()->findChild<AppHeader*>(), root->header());
    EXPECT_TRUE(root->desktopApp()->isAncestorOf(root->appHome()));
    EXPECT_EQ(windowManager.title(), "Halvane Desktop");
    EXPECT_TRUE(windowManager.isPreventClose());

    // The bar sits inside the window, which grows by its height so the content keeps its size.
    showWindow();
    QMenuBar* bar = root->desktopApp()->menuBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_GT(bar->height(), 0);
    EXPECT_EQ(window->size(), QSize(935, 515 + bar->height()));
    EXPECT_EQ(root->trayWrapper()->size(), QSize(935, 515));
    EXPECT_EQ(root->trayWrapper()->mapTo(window.get(), QPoint(0, 0)), QPoint(0, bar->height()));
    const QList<QAction*> items = bar->actions().value(0)->menu()->actions();
    QStringList texts;
    for (QAction* item : items)
        texts << (item->isSeparator() ? "---" : item->text());
    // No translator is installed here, so the labels are the bare translation keys.
    EXPECT_EQ(texts, (QStringList{"appMenu.about", "appMenu.checkForUpdates", "---", "appMenu.quit"}));
    EXPECT_EQ(root->desktopApp()->quitAction()->shortcut(), QKeySequence("Ctrl+Q"));
}

TEST_F(FrameTest, CloseHidesStopsMonitoringAndLeavesTheDockWhileTheServerRuns) {
    tcp.setPort(freePort());
    ASSERT_TRUE(await(tcp.startServer()));
    mount();
    showWindow();
    // Monitoring is switched on explicitly, so finding it off afterwards can only be the effect of
    // closing.
    network.startMonitoring();

    // What the host's window sends when its close button is pressed and the application handles it.
    QEvent request(windowCloseRequest::kEventType);
    // sendEvent() delivers before it returns, so the window and the monitor can be checked at
    // once. The Dock call is polled for because it travels to the host as a message.
    QCoreApplication::sendEvent(window.get(), &request);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(network.isMonitoring());
    EXPECT_TRUE(spinUntil([this] { return dockCalls("hideFromDock") == 1; }, 2s));
    EXPECT_EQ(tcp.status(), ServerStatus::running);
    EXPECT_TRUE(statusItem.shown);
    EXPECT_TRUE(exitCodes.isEmpty());
}

TEST_F(FrameTest, FocusStartsMonitoringOnlyWhileTheWindowIsShown) {
    mount();
    // Clears whatever monitoring mounting may have started, so the check after the focus signal
    // shows what focus alone does with a hidden window.
    network.stopMonitoring();
    Q_EMIT windowManager.focusGained();
    EXPECT_FALSE(network.isMonitoring());
    EXPECT_EQ(dockCalls("showInDock"), 0);

    showWindow();
    Q_EMIT windowManager.focusGained();
    EXPECT_TRUE(network.isMonitoring());
    EXPECT_TRUE(spinUntil([this] { return dockCalls("showInDock") >= 1; }, 2s));
}

TEST_F(FrameTest, AMinimisedStartMonitorsFromTheWindowsFirstShowing) {
    // The flag has to be set before mount(), because the check straight after mounting already
    // depends on it.
    startup::setStartMinimized(true);
    mount();
    EXPECT_FALSE(network.isMonitoring());
    showWindow();
    EXPECT_TRUE(network.isMonitoring());
}

TEST_F(FrameTest, TheTrayOpensTheWindowInTheDockWithTheMonitorOn) {
    mount();
    network.stopMonitoring();
    // The window was never shown by the test, so its appearance can come only from the tray click.
    statusItem.pressLeft();
    ASSERT_TRUE(spinUntil([this] { return window->isVisible(); }, 2s));
    EXPECT_TRUE(network.isMonitoring());
    EXPECT_TRUE(spinUntil([this] { return dockCalls("showInDock") >= 1; }, 2s));
}

// One row of the exit test: the name used in the test's title, the answer given to the dialog, and
// whether the process should end.
struct ExitCase {
    const char* what;
    DesktopDialog::Choice answer;
    bool exits;
};

class TrayExitTest : public FrameTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(TrayExitTest, EndsTheProcessOnlyOnConfirmationStoppingTheEmbeddedServer) {
    const ExitCase c = GetParam();
    tcp.setPort(freePort());
    ASSERT_TRUE(await(tcp.startServer()));
    mount();
    // The answer is queued before the click, so the dialog takes it without anyone pressing a
    // button.
    DesktopDialog::setNextAnswer(c.answer);
    QSignalSpy handled(root->trayWrapper(), &TrayWrapper::actionHandled);
    // The tray menu is open, separator, start or stop, separator, exit, so index 4 is the exit
    // entry. Clicking by the label found there works whatever language is shown.
    ASSERT_TRUE(statusItem.click(statusItem.menu.value(4).label));
    // The signal marks the end of the action in all three cases. A cancelled exit leaves no exit
    // code or status change to wait for.
    ASSERT_TRUE(spinUntil([&handled] { return handled.size() == 1; }, 5s));

    // The test never shows the window, so asking to exit must have brought it up for the dialog.
    EXPECT_TRUE(window->isVisible());
    // An empty queue proves the dialog was really asked and used the answer.
    EXPECT_EQ(DesktopDialog::pendingAnswers(), 0);
    EXPECT_EQ(exitCodes, c.exits ? QList<int>{0} : QList<int>{});
    EXPECT_EQ(tcp.status(), c.exits ? ServerStatus::stopped : ServerStatus::running);
    EXPECT_EQ(statusItem.shown, !c.exits);
}

// The primary choice cancels and the secondary one closes; dismissing the dialog counts as
// cancelling. The last argument turns the row's name into the test suffix, which googletest
// requires to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Answers, TrayExitTest,
                         testing::Values(ExitCase{"cancel", DesktopDialog::Choice::primary, false},
                                         ExitCase{"dismissed", DesktopDialog::Choice::dismissed, false},
                                         ExitCase{"closeAnyway", DesktopDialog::Choice::secondary, true}),
                         [](const testing::TestParamInfo<ExitCase>& info) {
                             return std::string(info.param.what);
                         });

TEST_F(FrameTest, AnExitWithNoScreenMountedShowsNothingAndStays) {
    ServerBloc serverBloc(autoStart, 8081, network, settings, tcp);
    {
        // No window is passed here, unlike in the standalone test below, so there is nowhere to
        // show a dialog.
        TrayWrapper loose(serverBloc, HalvaneDesktop::Services::fromRegistry(registry, messenger).frame,
                          nullptr);
        DesktopDialog::setNextAnswer(DesktopDialog::Choice::secondary);
        await(loose.confirmExit());
    }
    await(serverBloc.close());
    // The queued answer is still there: no dialog was asked. Had the exit gone ahead without
    // asking, the next line would have found a code.
    EXPECT_EQ(DesktopDialog::pendingAnswers(), 1);
    EXPECT_TRUE(exitCodes.isEmpty());
    EXPECT_TRUE(statusItem.shown);
}

// In the standalone mode the daemon serves phones without the application: the tray's Exit ends
// the application and leaves the daemon running, sending it no stop.
TEST_F(FrameTest, TheTraysExitInTheStandaloneModeLeavesTheDaemonRunning) {
    const QString contents = StateServices::root.filePath("standalone/Halvane Desktop.app/Contents");
    const QString standaloneExecutable = contents + "/MacOS/Halvane Desktop";
    // Lays out an application folder for the standalone mode. The files are empty, since their
    // presence is enough for the mode check below.
    for (const QString& file : {standaloneExecutable, contents + "/Resources/standalone.mode",
                                contents + "/Resources/server/Halvane Server"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile touched(file);
        ASSERT_TRUE(touched.open(QIODevice::WriteOnly));
    }
    AppModeService standaloneMode(logger, standaloneExecutable);
    await(standaloneMode.init());
    ASSERT_TRUE(standaloneMode.isStandalone());
    // The daemon runs: pgrep finds it and it answers on its port.
    halvane::test::FakeDaemonListener daemonPort;
    // The scripted pgrep prints a process id, so the daemon looks alive without one being started.
    // The fake programs are handed to the process service through its options further down.
    fakes.setHook("pgrep", "echo 4242\n");
    const QString home = StateServices::root.filePath("home");
    SettingsService standaloneSettings(logger, preferences, standaloneMode, [home] { return home; });
    // The settings must name the listener's port before the server initialises, so that the
    // running check finds something answering there.
    ASSERT_TRUE(await(standaloneSettings.setPort(daemonPort.port())));
    auto options = ServerProcessService::Options::forExecutable(standaloneExecutable, home);
    options.programs = fakes.programs();
    ServerProcessService daemon(logger, runner, serviceManager, options);
    AutoStartService standaloneAutoStart(logger, standaloneMode, preferences, messenger, serviceManager,
                                         loginItem, runner,
                                         {standaloneExecutable, home, StateServices::root.filePath("tmp")});
    TcpServerService standaloneServer(
        logger, commands, standaloneMode,
        TcpServerService::StandaloneServices{daemon, standaloneSettings, standaloneAutoStart});
    await(standaloneServer.init());
    ASSERT_EQ(standaloneServer.status(), ServerStatus::running);

    ServerBloc serverBloc(autoStart, 8081, network, settings, tcp);
    // A copy of the frame's services is taken and only its server and mode are swapped for the
    // standalone ones. The bloc above still works on the fixture's embedded server.
    FrameServices services = HalvaneDesktop::Services::fromRegistry(registry, messenger).frame;
    services.server = &standaloneServer;
    services.appMode = &standaloneMode;
    {
        TrayWrapper wrapper(serverBloc, services, nullptr, window.get());
        DesktopDialog::setNextAnswer(DesktopDialog::Choice::secondary);
        await(wrapper.confirmExit());
    }
    EXPECT_EQ(exitCodes, QList<int>{0});
    EXPECT_FALSE(statusItem.shown);
    // Gives a stop message time to arrive; checking straight away could pass merely because the
    // message was still on its way.
    halvane::test::settle(std::chrono::milliseconds(100));
    EXPECT_TRUE(daemonPort.messages().isEmpty()) << daemonPort.messages().join(' ').toStdString();
    EXPECT_EQ(standaloneServer.status(), ServerStatus::running);

    // An exit status of 1 is how pgrep reports that nothing matched, so the daemon appears gone
    // during the clean-up.
    fakes.setHook("pgrep", "exit 1\n");
    await(standaloneServer.dispose());
    await(serverBloc.close());
}

TEST_F(FrameTest, TheTrayFollowsStatusChangesOnlyWithFreshIdsAtEachBuild) {
    mount();
    const int builds = statusItem.menuBuilds;
    // Both events concern something other than the running status, so the menu must not be
    // rebuilt. The settle leaves time for an unwanted rebuild to show up in the counter.
    serverBloc().add(OnClearLogs());
    serverBloc().add(OnSetPort(freePort()));
    settle(100ms);
    EXPECT_EQ(statusItem.menuBuilds, builds);

    QList<int> ids;
    for (const StatusMenuItem& item : statusItem.menu)
        ids << item.id;
    serverBloc().add(OnStartServer());
    ASSERT_TRUE(spinUntil(
        [this] {
            return statusItem.labels().contains("Stop Server") ||
                   statusItem.labels().contains("tray.stop_server");
        },
        5s));
    // Exactly one rebuild is allowed for the whole start, so passing through several states must
    // not redraw the menu each time.
    EXPECT_EQ(statusItem.menuBuilds, builds + 1);
    // Only clickable entries are compared with the old ids; separators are left out.
    for (const StatusMenuItem& item : statusItem.menu)
        if (item.kind == StatusMenuItem::Kind::normal) {
            EXPECT_FALSE(ids.contains(item.id)) << item.label.toStdString();
        }

    // The tray's own stop goes through the state machine.
    ASSERT_TRUE(statusItem.click(statusItem.menu.value(2).label));
    ASSERT_TRUE(spinUntil([this] { return tcp.status() == ServerStatus::stopped; }, 5s));
    // Waited for separately, because the tray learns of the stop after the service has changed its
    // status.
    EXPECT_TRUE(spinUntil([this] { return !tray.serverRunning(); }, 2s));
}

TEST_F(FrameTest, TrayLabelsFollowTheLanguageAtOnce) {
    mount();
    // The translator is declared before the object that installs it, so it is destroyed after that
    // object. It prefixes each key, turning tray.open into fr:tray.open.
    halvane::test::PrefixTranslator french("fr:");
    halvane::test::ScopedTranslator installed(french);
    ASSERT_TRUE(spinUntil([this] { return statusItem.labels().value(0) == "fr:tray.open"; }, 2s));
    EXPECT_EQ(statusItem.labels(),
              (QStringList{"fr:tray.open", "---", "fr:tray.start_server", "---", "fr:tray.exit"}));
}

TEST_F(FrameTest, ReopenRepliesAtOnceThenShowsTheWindowWithTheMonitor) {
    mount();
    network.stopMonitoring();
    StandardMessageCodec codec;
    const auto reply = await(messenger.send(kReopenChannel, codec.encode({})));
    ASSERT_TRUE(reply);
    // An empty list is the success reply; failures below answer with code, message and details.
    EXPECT_EQ(codec.decode(*reply), MessageValue(MessageValue::List{}));
    ASSERT_TRUE(spinUntil([this] { return window->isVisible(); }, 2s));
    EXPECT_TRUE(network.isMonitoring());

    // An ordinary exception is reported under the code "error" with its own text, while a
    // BridgeError keeps the code it carries.
    const struct {
        const char* what;
        std::function<void()> fail;
        MessageValue reply;
    } failures[] = {
        {"error", [] { throw std::runtime_error("no event loop"); },
         MessageValue::list({"error", "no event loop", nullptr})},
        {"bridge error", [] { throw BridgeError("WINDOW", "gone", nullptr); },
         MessageValue::list({"WINDOW", "gone", nullptr})},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        // The replacement throws instead of scheduling the showing, so the handler fails before it
        // can reply with success.
        root->desktopApp()->reopenHandler()->setScheduler([&f](std::function<void()>) { f.fail(); });
        const auto failed = await(messenger.send(kReopenChannel, codec.encode({})));
        ASSERT_TRUE(failed);
        EXPECT_EQ(codec.decode(*failed), f.reply);
    }
}

TEST_F(FrameTest, CheckForUpdatesTwiceOpensOneDialogAndAgainOnceItClosed) {
    mount();
    showWindow();
    QAction* check = root->desktopApp()->checkForUpdatesAction();
    check->trigger();
    // Triggered again with no wait between, so the first check has to mark itself as under way for
    // only one dialog to result.
    check->trigger();
    settle(50ms);
    ASSERT_EQ(dialogs<NoUpdatesDialog>().size(), 1);
    EXPECT_EQ(dialogs<NoUpdatesDialog>()[0]->currentVersion(), "2.9.9");
    EXPECT_TRUE(root->desktopApp()->updateDialogOpen());

    // Answering the dialog must clear the open flag at once, or the next trigger would be ignored.
    dialogs<NoUpdatesDialog>()[0]->choose(DesktopDialog::Choice::primary);
    EXPECT_FALSE(root->desktopApp()->updateDialogOpen());
    check->trigger();
    settle(50ms);
    EXPECT_EQ(dialogs<NoUpdatesDialog>().size(), 1);
}

// The menu's check tells what the update file says: a newer version is offered, the running
// one is not.
TEST_F(FrameTest, TheMenusCheckOffersANewerVersionAndOnlyThat) {
    halvane::test::FakeHttpClient http;
    // The fake client supplies the response, and the function passed last supplies the running
    // version the file is compared with.
    UpdateService updates(logger, http, QUrl("http://127.0.0.1:9/latest_version_mac.txt"),
                          [] { return QStringLiteral("2.9.9"); });
    await(updates.init());
    registry.registerSingleton(borrowed(updates));
    mount();
    showWindow();
    QSignalSpy done(root->desktopApp(), &DesktopApp::updateCheckDone);
    QAction* check = root->desktopApp()->checkForUpdatesAction();

    // The file ends with a line break, which must be stripped before the version is compared and
    // shown: the dialog is expected to say 3.0.0.
    http.response = {200, "3.0.0\n"};
    check->trigger();
    ASSERT_TRUE(spinUntil([&] { return done.size() == 1; }));
    ASSERT_EQ(dialogs<UpdateDialog>().size(), 1);
    EXPECT_EQ(dialogs<UpdateDialog>()[0]->currentVersion(), "2.9.9");
    EXPECT_EQ(dialogs<UpdateDialog>()[0]->latestVersion(), "3.0.0");
    EXPECT_TRUE(dialogs<NoUpdatesDialog>().isEmpty());
    // The first dialog is closed before checking again, because a check made while one is open
    // does not open another.
    dialogs<UpdateDialog>()[0]->choose(DesktopDialog::Choice::dismissed);

    http.response = {200, "2.9.9\n"};
    check->trigger();
    ASSERT_TRUE(spinUntil([&] { return done.size() == 2; }));
    EXPECT_TRUE(dialogs<UpdateDialog>().isEmpty());
    ASSERT_EQ(dialogs<NoUpdatesDialog>().size(), 1);
    EXPECT_EQ(dialogs<NoUpdatesDialog>()[0]->currentVersion(), "2.9.9");
}

// A build whose update address is empty can check nothing: the menu says so, in the language
// shown, and no check claims a result.
TEST_F(FrameTest, WithoutAnUpdateSourceTheMenuSaysChecksAreNotSetUpAndClaimsNothing) {
    halvane::test::FakeHttpClient http;
    UpdateService updates(logger, http, QUrl(), [] { return QStringLiteral("2.9.9"); });
    registry.registerSingleton(borrowed(updates));
    mount();
    showWindow();
    QAction* check = root->desktopApp()->checkForUpdatesAction();
    EXPECT_EQ(check->text(), "appMenu.updatesNotSetUp");
    EXPECT_FALSE(check->isEnabled());
    // Triggering a disabled QAction does nothing, so the handler is called directly to show that
    // it also stays quiet.
    await(root->desktopApp()->handleManualUpdateCheck());
    settle(50ms);
    EXPECT_TRUE(dialogs<NoUpdatesDialog>().isEmpty());
    EXPECT_TRUE(http.requests.isEmpty());

    halvane::test::PrefixTranslator french("fr:");
    halvane::test::ScopedTranslator installed(french);
    // Runs the event loop once so that widgets receive the language change before their texts are
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(check->text(), "fr:appMenu.updatesNotSetUp");
    EXPECT_EQ(root->desktopApp()->aboutAction()->text(), "fr:appMenu.about");
    EXPECT_EQ(root->desktopApp()->quitAction()->text(), "fr:appMenu.quit");
}

// Settings that cannot be written are said in the window once, when it is on the screen; every
// failure still reaches the log through the error handler.
TEST_F(FrameTest, SettingsThatCannotBeSavedAreSaidOnceInTheWindow) {
    registry.registerSingleton<PreferencesStore>(borrowed(preferences));
    halvane::test::RecordingLogger errors;
    ErrorHandler::instance().setLogger(&errors);
    mount();
    // Counts every message with this text under the window, so a repeated notice would give 2 and
    // not go unnoticed.
    const auto said = [&] {
        int count = 0;
        for (TransientMessage* message : window->findChildren<TransientMessage*>())
            count += message->text() == "notices.settingsNotSaved" ? 1 : 0;
        return count;
    };
    // Nobody can write where a folder stands in for the file, root included.
    ASSERT_TRUE(QDir().mkpath(StateServices::root.filePath("preferences.ini/taken")));

    // While the window is hidden nothing is said; it is, once the window shows.
    root->blocs()->settingsBloc().add(OnChangeTheme(ThemeMode::dark));
    // The logged error shows that the save has already failed; only then does the absence of a
    // notice mean that it was held back.
    ASSERT_TRUE(spinUntil([&] { return errors.entries.size() == 1; }));
    EXPECT_EQ(said(), 0);
    showWindow();
    ASSERT_TRUE(spinUntil([&] { return said() == 1; }));
    ASSERT_NE(TransientMessage::current(window.get()), nullptr);
    EXPECT_EQ(TransientMessage::current(window.get())->text(), "notices.settingsNotSaved");

    // A second failing save must add a log entry but no notice, so the log goes to 2 while the
    // count stays at 1. The settle gives a late notice time to appear.
    root->blocs()->settingsBloc().add(OnChangeTheme(ThemeMode::light));
    ASSERT_TRUE(spinUntil([&] { return errors.entries.size() == 2; }));
    settle(50ms);
    EXPECT_EQ(said(), 1);
    // The error handler is a process-wide instance and would otherwise keep pointing at this local
    // logger.
    ErrorHandler::instance().setLogger(nullptr);
}

// A root screen that cannot be built leaves no empty window: the replacement says what went
// wrong, and the error reaches the handler.
TEST(RootScreen, ARootThatFailsToBuildShowsTheReplacementScreen) {
    halvane::test::RecordingLogger errors;
    ErrorHandler::instance().setLogger(&errors);
    QWidget window;
    BinaryMessenger messenger;
    // With nothing registered, looking up a service throws while the root is being built. That is
    // the failure mountGuarded() has to turn into the replacement screen.
    ServiceLocator empty;
    QWidget* shown = HalvaneDesktop::mountGuarded(window, empty, messenger);
    auto* replacement = qobject_cast<ErrorWidgetScreen*>(shown);
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(replacement->parentWidget(), &window);
    ASSERT_NE(window.layout(), nullptr);
    EXPECT_EQ(window.layout()->indexOf(replacement), 0);
    ASSERT_EQ(errors.entries.size(), 1);
    EXPECT_TRUE(errors.entries[0].message.contains("is not registered"));
    ErrorHandler::instance().setLogger(nullptr);
}

TEST_F(FrameTest, AboutShowsNameVersionAndLicence) {
    mount();
    showWindow();
    root->desktopApp()->aboutAction()->trigger();
    // Checked without waiting, so the dialog has to be open by the time the trigger returns.
    ASSERT_EQ(dialogs<AboutDialog>().size(), 1);
    EXPECT_EQ(dialogs<AboutDialog>()[0]->version(), "2.9.9");
}

TEST_F(FrameTest, TheThemeFollowsTheSettingsThroughTheAnimationAndTheTitleTheMode) {
    mount();
    // A zero duration removes the gradual change, so the wait below is for the settings event
    // alone.
    root->desktopApp()->themeAnimation()->setDuration(0);
    root->blocs()->settingsBloc().add(OnChangeTheme(ThemeMode::dark));
    ASSERT_TRUE(spinUntil([] { return AppTheme::current().isDark(); }, 2s));
    // Asks the title function directly; this fixture's own mode gives the plain title checked
    // earlier.
    EXPECT_EQ(DesktopApp::titleFor(true), "Halvane Desktop - Standalone");
}

// The product as a user meets it, in this process where another process cannot see.

TEST_F(FrameTest, AfterTheWindowClosesAPhoneIsStillServedWithItsHeartbeat) {
    const int port = freePort();
    tcp.setPort(port);
    tcp.setHeartbeatInterval(1s); // the product's own
    ASSERT_TRUE(await(tcp.startServer()));
    mount();
    showWindow();
    QEvent request(windowCloseRequest::kEventType); // the host window's close button
    QCoreApplication::sendEvent(window.get(), &request);
    ASSERT_FALSE(window->isVisible());

    QTcpSocket phone;
    QByteArray received;
    QObject::connect(&phone, &QTcpSocket::readyRead, [&] { received += phone.readAll(); });
    phone.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    // QTcpSocket buffers what is written before the connection is up, so the greeting goes out
    // once it is.
    phone.write("ZELK:2.2.0:subscribe");
    // The reply has to come first, the heartbeat anywhere after it. Three seconds leave room for a
    // beat that comes once a second.
    EXPECT_TRUE(spinUntil(
        [&] { return received.startsWith("ZELK:ok\n") && received.contains("ZELK:heartbeat\n"); }, 3s))
        << received.toStdString();
    EXPECT_EQ(phone.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(tcp.status(), ServerStatus::running);
    EXPECT_TRUE(exitCodes.isEmpty());
}

TEST_F(FrameTest, TheTraysExitStopsTheEmbeddedServerBeforeTheProcessEnds) {
    const int port = freePort();
    tcp.setPort(port);
    ASSERT_TRUE(await(tcp.startServer()));
    mount();
    // What holds at the moment the process would end.
    std::optional<ServerStatus> statusAtExit;
    bool portFreeAtExit = false;
    // Replaces the fixture's hook with one that still stores the code but also samples the server
    // at the instant of exit. Checking afterwards could not tell a stop before the exit from one
    // after it.
    processExit::setHook([&](int code) {
        exitCodes << code;
        statusAtExit = tcp.status();
        QTcpServer probe;
        // Listening on the port succeeds only if the embedded server has let go of it, which its
        // reported status alone would not prove.
        portFreeAtExit = probe.listen(QHostAddress::Any, static_cast<quint16>(port));
    });
    DesktopDialog::setNextAnswer(DesktopDialog::Choice::secondary);
    ASSERT_TRUE(statusItem.click(statusItem.menu.value(4).label)); // Exit
    ASSERT_TRUE(spinUntil([this] { return !exitCodes.isEmpty(); }, 5s));
    EXPECT_EQ(exitCodes, QList<int>{0});
    EXPECT_EQ(statusAtExit, ServerStatus::stopped);
    EXPECT_TRUE(portFreeAtExit);
}

TEST_F(FrameTest, ALanguageChangeRedrawsTheMainScreenTheTrayAndAnOpenPopup) {
    mount();
    showWindow();
    QTest::mouseClick(root->header()->settingsButton(), Qt::LeftButton);
    SettingsPopup* popup = root->header()->settingsPopup();
    ASSERT_NE(popup, nullptr);
    // Reads the labels afresh at each call, so the same function serves before and after the
    // language change.
    auto popupTexts = [popup] {
        QStringList texts;
        for (const QLabel* label : popup->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        return texts;
    };
    ASSERT_FALSE(popupTexts().isEmpty());

    halvane::test::PrefixTranslator french("fr:");
    halvane::test::ScopedTranslator installed(french);
    EXPECT_TRUE(spinUntil([this] { return statusItem.labels().value(0) == "fr:tray.open"; }, 2s));
    EXPECT_EQ(root->appHome()->page()->logsDrawer()->titleText(), "fr:logs.title");
    // The same pointer means the popup was retranslated in place, not closed and opened again.
    ASSERT_EQ(root->header()->settingsPopup(), popup) << "the popup stays open";
    // One translated label is enough, since some texts in the popup need not come from the
    // translator.
    EXPECT_TRUE(std::ranges::any_of(popupTexts(), [](const QString& text) { return text.startsWith("fr:"); }))
        << popupTexts().join(" | ").toStdString();
}
