// A power action that waits out its delay: the banner across the top of the main window, as a
// phone's request brings it, in English and in a long language (also one that replaced an
// earlier request); and the settings popup with the delay choice in that language, in both
// editions.
#include "app/presentation/frame/HalvaneDesktop.h"
#include "app/presentation/header/AppHeader.h"
#include "app/services/command/CommandService.h"
#include "tools/screenshots/SceneRegistry.h"
#include "tools/screenshots/SceneSteps.h"

namespace {

using sceneSteps::window;

// The window with the server running after peers asked for `actions` in turn, each with the
// delay set: the last one waits, with the banner.
QWidget* waiting(Stage& stage, std::initializer_list<contract::PowerAction> actions,
                 const QString& requestedBy) {
    window(stage, ServerStatus::running, 12);
    stage.window.show();
    // What the servers call when a peer's power command arrives.
    for (contract::PowerAction action : actions)
        stage.world.get<CommandService>().request(action, requestedBy);
    SceneWorld::waitUntil([] { return false; }, std::chrono::milliseconds(150));
    return nullptr;
}

QWidget* settings(Stage& stage, ServerStatus status) {
    AppHeader* header = window(stage, status, 12)->header();
    stage.window.show();
    header->toggleSettings();
    return nullptr;
}

const SceneRegistry::Registration registration({
    {.name = "pending-action-banner",
     .world = {.powerDelaySeconds = 30},
     .build =
         [](Stage& stage) {
             return waiting(stage, {contract::PowerAction::sleep}, "192.168.1.23");
         }},
    {.name = "pending-action-banner-replaced-de",
     .world = {.powerDelaySeconds = 60},
     .build =
         [](Stage& stage) {
             return waiting(stage, {contract::PowerAction::restart, contract::PowerAction::shutdown},
                            "192.168.100.214 (web: Pixel 8 Pro)");
         },
     .language = "de"},
    {.name = "pending-action-banner-de",
     .world = {.powerDelaySeconds = 10},
     .build = [](Stage& stage) { return waiting(stage, {contract::PowerAction::restart}, "192.168.1.23"); },
     .language = "de"},
    {.name = "settings-popup-de",
     .world = {.powerDelaySeconds = 30},
     .build = [](Stage& stage) { return settings(stage, ServerStatus::running); },
     .language = "de"},
    {.name = "settings-popup-standalone-de",
     .world = {.standalone = true},
     .build = [](Stage& stage) { return settings(stage, ServerStatus::stopped); },
     .language = "de"},
});

} // namespace
