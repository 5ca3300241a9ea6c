/*
 * Loads shared libraries through AppLibrary and checks both outcomes: a usable entry function, or
 * a refusal whose error text says why.
 */
#include "host/AppLibrary.h"
#include "platform/StandardMessageCodec.h"
#include "tests/support/Async.h"
#include "tests/support/BridgePrinters.h"

#include <gtest/gtest.h>

// This test executable exports its symbols as the host does, so a loaded module binds to its
// copy of the platform layer.

TEST(AppLibrary, ModuleWithItsOwnPlatformCopyUsesTheHostsMessenger) {
    host::AppLibrary library(HALVANE_BOUNDARY_PROBE);
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    HostEngine engine({});
    // The entry has to run before the message is sent, because it is what makes the module answer
    // on the probe channel.
    library.entry()(&engine);

    const std::optional<QByteArray> reply = halvane::test::await(
        engine.binaryMessenger().send(BinaryMessenger::channelName("probe.boundary", {}), QByteArray()));
    // A channel that nobody handles gives an empty reply, so this shows that the module registered
    // with the host's messenger.
    ASSERT_TRUE(reply);
    EXPECT_EQ(StandardMessageCodec().decode(*reply), MessageValue::list({true, true, true}));
}

TEST(AppLibrary, RealApplicationLibraryHasTheEntry) {
    host::AppLibrary library(HALVANE_APP_LIBRARY);
    // The library is only loaded here; its entry is looked up but not called.
    EXPECT_TRUE(library.load()) << library.errorString().toStdString();
    EXPECT_NE(library.entry(), nullptr);
}

TEST(AppLibrary, MissingLibraryIsAnErrorWithAReason) {
    host::AppLibrary library("/nonexistent/Frameworks/libApp.so");
    EXPECT_FALSE(library.load());
    EXPECT_TRUE(library.errorString().contains("/nonexistent/Frameworks/libApp.so"))
        << library.errorString().toStdString();
}

TEST(AppLibrary, LibraryWithoutTheEntryIsRefused) {
    host::AppLibrary library(HALVANE_LIBRARY_WITHOUT_ENTRY);
    // The missing symbol makes load() itself fail, so a successful load also means that the entry
    // was found.
    EXPECT_FALSE(library.load());
    EXPECT_TRUE(library.errorString().contains("halvane_app_main")) << library.errorString().toStdString();
}
