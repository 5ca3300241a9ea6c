// The settings popup with its start-up section: the open-at-login switch as it stands after the
// server's first start made the login entry (the host reports the entry there).
#include "app/presentation/frame/HalvaneDesktop.h"
#include "app/presentation/header/AppHeader.h"
#include "tools/screenshots/SceneRegistry.h"
#include "tools/screenshots/SceneSteps.h"

namespace {

const SceneRegistry::Registration registration({
    {.name = "header-settings-popup-open-at-login",
     .world = {.guiAutoStart = true},
     .build =
         [](Stage& stage) {
             AppHeader* header = sceneSteps::window(stage, ServerStatus::running, 12)->header();
             stage.window.show();
             header->toggleSettings();
             return nullptr;
         }},
});

} // namespace
