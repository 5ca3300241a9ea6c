// The header's popups as a click on their buttons opens them over the window: the settings in
// both editions (the standalone one has the start-up switch), the settings while an update check
// runs, and the phone app's store links with and without store pages.
#include "app/presentation/frame/HalvaneDesktop.h"
#include "app/presentation/header/AppHeader.h"
#include "app/presentation/header/SettingsPopup.h"
#include "app/presentation/header/UpdateRow.h"
#include "tools/screenshots/SceneRegistry.h"
#include "tools/screenshots/SceneSteps.h"

namespace {

using sceneSteps::window;

// The standalone edition's daemon cannot start here: its window shows the server stopped.
AppHeader* header(Stage& stage, ServerStatus status = ServerStatus::running) {
    AppHeader* shown = window(stage, status, 12)->header();
    stage.window.show();
    return shown;
}

const SceneRegistry::Registration registration({
    {.name = "header-settings-popup",
     .build =
         [](Stage& stage) {
             header(stage)->toggleSettings();
             return nullptr;
         }},
    {.name = "header-settings-popup-standalone",
     .world = {.standalone = true, .guiAutoStart = true},
     .build =
         [](Stage& stage) {
             header(stage, ServerStatus::stopped)->toggleSettings();
             return nullptr;
         }},
    // Taller than the room under the button: scrolled to its end with the wheel.
    {.name = "header-settings-popup-standalone-scrolled",
     .world = {.standalone = true, .guiAutoStart = true},
     .build =
         [](Stage& stage) {
             AppHeader* shown = header(stage, ServerStatus::stopped);
             shown->toggleSettings();
             SettingsPopup* popup = shown->settingsPopup();
             popup->ensureVisible(popup->contentHeight() - 1, popup->contentHeight());
             return nullptr;
         }},
    // The update server is slow to answer: the row turns its chevron into a spinner.
    {.name = "header-settings-popup-checking",
     .world = {.update = SceneWorld::Options::Update::slow},
     .build =
         [](Stage& stage) {
             AppHeader* shown = header(stage);
             shown->toggleSettings();
             sceneSteps::click(shown->settingsPopup()->updateRow());
             return nullptr;
         }},
    // A build without an update address: the row says checks are not set up.
    {.name = "header-settings-popup-updates-not-set-up",
     .world = {.update = SceneWorld::Options::Update::notSetUp},
     .build =
         [](Stage& stage) {
             header(stage)->toggleSettings();
             return nullptr;
         }},
    {.name = "header-mobile-app-popup",
     .world = {.storePages = true},
     .build =
         [](Stage& stage) {
             header(stage)->toggleMobileApp();
             return nullptr;
         }},
    {.name = "header-mobile-app-popup-unconfigured",
     .build =
         [](Stage& stage) {
             header(stage)->toggleMobileApp();
             return nullptr;
         }},
});

} // namespace
