/*
 * Checks how asset names turn into absolute paths, inside an application bundle and beside a plain
 * executable.
 */
#include "platform/AssetLocator.h"

#include <gtest/gtest.h>

TEST(AssetLocatorTest, AssetsLiveInTheBundlesResources) {
    const AssetLocator bundle =
        AssetLocator::forExecutable("/opt/halvane/Halvane Desktop.app/Contents/MacOS/Halvane Desktop",
                                    "/opt/halvane/Halvane Desktop.app/Contents");
    EXPECT_EQ(bundle.resourcesDir(), "/opt/halvane/Halvane Desktop.app/Contents/Resources");
    EXPECT_EQ(bundle.path("assets/translations/zh.json"),
              "/opt/halvane/Halvane Desktop.app/Contents/Resources/assets/translations/zh.json");
    // A leading slash is dropped, not taken as the file system root.
    EXPECT_EQ(bundle.path("/endpoints.json"),
              "/opt/halvane/Halvane Desktop.app/Contents/Resources/endpoints.json");

    // With no bundle given, the executable's own folder holds the resources.
    EXPECT_EQ(AssetLocator::forExecutable("/usr/local/bin/halvane", "").resourcesDir(), "/usr/local/bin");
    // A trailing slash on the folder is not doubled.
    EXPECT_EQ(AssetLocator("/r/").path("assets/x"), "/r/assets/x");
}
