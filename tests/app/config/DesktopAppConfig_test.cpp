/*
 * Checks that desktopAppConfig() returns the fixed locale list in this order, its fallback, the
 * translations path and the desktop flag, and that the Firebase options carry the project ID of
 * the given Endpoints.
 */
#include "app/config/DesktopAppConfig.h"

#include <gtest/gtest.h>

TEST(DesktopAppConfigTest, LanguagesOfTheTableAndOptionsFromTheEndpoints) {
    Endpoints endpoints;
    endpoints.firebase.projectId = "halvane-test";
    const FoundationConfig config = desktopAppConfig(endpoints);
    EXPECT_EQ(config.supportedLocales,
              (QStringList{"en", "es", "ca", "fr", "de", "it", "pt", "ru", "tr", "hi", "zh"}));
    EXPECT_EQ(config.fallbackLocale, "en");
    EXPECT_EQ(config.translationsPath, "assets/translations");
    EXPECT_TRUE(config.isDesktop);
    ASSERT_TRUE(config.firebaseOptionsProvider);
    EXPECT_EQ(config.firebaseOptionsProvider->currentPlatform().projectId, "halvane-test");
}
