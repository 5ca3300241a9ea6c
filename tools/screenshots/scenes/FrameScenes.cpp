// The whole window as a user sees it, with the window manager's title bar: the application menu
// bar (inside the window on Linux), the header, the server page and the log; the standalone
// edition's title; and the tray's menu.
#include "app/presentation/frame/HalvaneDesktop.h"
#include "tools/screenshots/SceneRegistry.h"
#include "tools/screenshots/SceneSteps.h"

#include <QMenu>

namespace {

using sceneSteps::window;

const SceneRegistry::Registration registration({
    {.name = "main-window-running",
     .titleBar = true,
     .build =
         [](Stage& stage) {
             window(stage, ServerStatus::running, 12);
             return nullptr;
         }},
    {.name = "main-window-stopped",
     .titleBar = true,
     .build =
         [](Stage& stage) {
             window(stage, ServerStatus::stopped, 12);
             return nullptr;
         }},
    {.name = "main-window-standalone",
     .world = {.standalone = true},
     .titleBar = true,
     .build =
         [](Stage& stage) {
             window(stage, ServerStatus::stopped, 4);
             return nullptr;
         }},
    // The tray's menu as it drops from the panel while the server runs.
    {.name = "tray-menu",
     .build = [](Stage& stage) -> QWidget* {
         window(stage, ServerStatus::running, 0);
         QMenu& menu = stage.world.statusItem().menu();
         menu.popup(QPoint(0, 0));
         return &menu;
     }},
});

} // namespace
