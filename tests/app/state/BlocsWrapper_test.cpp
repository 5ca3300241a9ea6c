/*
 * Checks that BlocsWrapper makes one server machine and one settings machine from the services in
 * a registry, on first request, and closes them again. The tests fill the registry with the
 * fixture's services, drive the machines with events and watch the TCP server to see what closing
 * does. The last test covers how a wrapper is found from objects in the same parent tree. A
 * wrapper that has made machines is closed, or destroyed and waited for, before the services go
 * away.
 */
#include "app/core/ErrorHandler.h"
#include "app/core/StartupFlags.h"
#include "app/state/BlocsWrapper.h"
#include "app/state/server/ServerBloc.h"
#include "app/state/settings/SettingsBloc.h"
#include "foundation/di/ServiceLocator.h"
#include "tests/app/state/StateServices.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using halvane::test::await;
using halvane::test::freePort;
using halvane::test::spinUntil;

namespace {

// The registry holds the fixture's services without owning them.
template <typename T> std::shared_ptr<T> borrowed(T& service) {
    // The empty deleter matters: the services are parts of the fixture, and the usual one would
    // delete them a second time when the registry lets go.
    return std::shared_ptr<T>(&service, [](T*) {});
}

class BlocsWrapperTest : public testing::Test, public halvane::test::StateServices {
protected:
    BlocsWrapperTest() {
        // The flag is global to the process, so it is set here in case another test changed it.
        startup::setStartMinimized(false);
        registry.registerSingleton(borrowed(settings));
        registry.registerSingleton(borrowed(theme));
        registry.registerSingleton(borrowed(tcp));
        registry.registerSingleton(borrowed(network));
        registry.registerSingleton(borrowed(autoStart));
    }

    // A member goes before the base classes do, so the borrowed pointers in it do not outlast the
    // services of StateServices.
    ServiceLocator registry;
};

TEST_F(BlocsWrapperTest, NeedsTheSettingsServiceWhenMade) {
    ServiceLocator empty;
    // The constructor itself throws, not the first request for a machine.
    EXPECT_THROW(BlocsWrapper{empty}, ServiceLocatorError);
}

TEST_F(BlocsWrapperTest, MakesEachMachineOnceOnFirstUse) {
    BlocsWrapper wrapper(registry);
    // Nothing made yet: the network monitor is not running.
    EXPECT_FALSE(
        messagesTagged("NetworkInfoService").contains("🔍 Network monitoring started (interval: 0.02s)"));

    ServerBloc& server = wrapper.serverBloc();
    EXPECT_EQ(&wrapper.serverBloc(), &server);
    SettingsBloc& settingsMachine = wrapper.settingsBloc();
    EXPECT_EQ(&wrapper.settingsBloc(), &settingsMachine);
    await(wrapper.close());
}

TEST_F(BlocsWrapperTest, TheSettingsMachineIsLoadedRightAway) {
    ASSERT_TRUE(await(theme.setThemeMode(ThemeMode::dark)));
    ASSERT_TRUE(await(settings.setPort(9200)));
    BlocsWrapper wrapper(registry);
    SettingsBloc& machine = wrapper.settingsBloc();
    // The test adds no event, so leaving the loading state shows that the wrapper started the
    // load.
    ASSERT_TRUE(spinUntil([&] { return !machine.state().isLoading(); }));
    EXPECT_EQ(machine.state().themeMode(), ThemeMode::dark);
    EXPECT_EQ(machine.state().port(), 9200);
    await(wrapper.close());
}

TEST_F(BlocsWrapperTest, TheServerMachineTakesThePortStoredWhenItIsMade) {
    BlocsWrapper wrapper(registry);
    const int port = freePort();
    // Stored after the wrapper is made but before the first call to serverBloc(). The port must
    // therefore be read when the machine is made, not in the wrapper's constructor.
    ASSERT_TRUE(await(settings.setPort(port)));
    ServerBloc& machine = wrapper.serverBloc();
    EXPECT_EQ(machine.state().port(), port);
    machine.add(OnStartServer());
    EXPECT_TRUE(spinUntil([&] { return runningOn(port); }));
    await(wrapper.close());
}

TEST_F(BlocsWrapperTest, CloseClosesTheMachinesAndTheServerStops) {
    BlocsWrapper wrapper(registry);
    ASSERT_TRUE(await(settings.setPort(freePort())));
    ServerBloc& server = wrapper.serverBloc();
    SettingsBloc& settingsMachine = wrapper.settingsBloc();
    server.add(OnStartServer());
    ASSERT_TRUE(spinUntil([&] { return tcp.status() == ServerStatus::running; }));
    await(wrapper.close());
    EXPECT_TRUE(server.isClosed());
    EXPECT_TRUE(settingsMachine.isClosed());
    // Nothing asked the server to stop; closing its machine did it.
    EXPECT_EQ(tcp.status(), ServerStatus::stopped);
}

TEST_F(BlocsWrapperTest, MakesNoMachineAfterClose) {
    BlocsWrapper wrapper(registry);
    await(wrapper.close());
    // Close has already run, so a machine made now would miss it. The request is refused instead.
    EXPECT_THROW(wrapper.serverBloc(), std::logic_error);
    EXPECT_THROW(wrapper.settingsBloc(), std::logic_error);
}

TEST_F(BlocsWrapperTest, GoingAwayClosesTheMachinesStillOpen) {
    auto wrapper = std::make_unique<BlocsWrapper>(registry);
    ASSERT_TRUE(await(settings.setPort(freePort())));
    wrapper->serverBloc().add(OnStartServer());
    ASSERT_TRUE(spinUntil([&] { return tcp.status() == ServerStatus::running; }));
    wrapper.reset();
    // A destructor cannot wait, so the stop ends later in the event loop. Both conditions are
    // waited for, the status and the released port.
    EXPECT_TRUE(spinUntil([&] { return tcp.status() == ServerStatus::stopped && tcp.listeningPort() == 0; }));
}

TEST_F(BlocsWrapperTest, ScreensBelowTheRootFindTheWrapper) {
    QObject rootScreen;
    // The root object is its parent and deletes it, so the test does not.
    auto* wrapper = new BlocsWrapper(registry, &rootScreen);
    // Declared after their parents, the page and the button are destroyed first and leave the
    // parent's list, so they are not deleted twice.
    QObject page(&rootScreen);
    QObject button(&page);
    // The button and the page hold no wrapper of their own, so the search has to climb to the root
    // and find it among the root's children.
    EXPECT_EQ(BlocsWrapper::of(&button), wrapper);
    EXPECT_EQ(BlocsWrapper::of(&rootScreen), wrapper);
    EXPECT_EQ(BlocsWrapper::of(wrapper), wrapper);
    QObject elsewhere;
    EXPECT_EQ(BlocsWrapper::of(&elsewhere), nullptr);
}

} // namespace
