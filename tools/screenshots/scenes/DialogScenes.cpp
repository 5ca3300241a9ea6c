// Each dialog over the window, opened the way a user meets it: exit from the tray's menu, the
// update found at start, the window menu's update check and About box, the notice of a first
// start after an upgrade, the guide that nothing on the system opens; the translation error over
// the page.
#include "app/presentation/dialogs/TranslationErrorDialog.h"
#include "app/presentation/frame/DesktopApp.h"
#include "app/presentation/frame/HalvaneDesktop.h"
#include "app/presentation/header/AppHeader.h"
#include "app/presentation/overlay/Overlay.h"
#include "foundation/controls/ZaqTextButton.h"
#include "foundation/locales/Translate.h"
#include "tools/screenshots/SceneRegistry.h"
#include "tools/screenshots/SceneSteps.h"

#include <QAction>
#include <QMenu>
#include <cstdio>

namespace {

using sceneSteps::window;

// The window shown, and the dialog it opens by itself (or by `open`) waited for.
QWidget* withDialog(Stage& stage, ServerStatus status,
                    const std::function<void(HalvaneDesktop*)>& open = {}) {
    HalvaneDesktop* root = window(stage, status, 12);
    stage.window.show();
    if (open)
        open(root);
    if (!SceneWorld::waitUntil([&stage] { return !Overlay::layers(&stage.window).isEmpty(); }))
        std::fprintf(stderr, "no dialog opened\n");
    return nullptr;
}

void chooseFromTrayMenu(Stage& stage, const char* labelKey) {
    for (QAction* action : stage.world.statusItem().menu().actions())
        if (action->text() == locales::text(labelKey))
            action->trigger();
}

const QString kSampleReport = "Timestamp: 2026-12-17T22:47:09.000Z\n"
                              "Version: 2.2.0\n"
                              "Platform: linux 6.1.0-28-amd64\n"
                              "Runtime: Qt 6.4.2\n"
                              "Device locale: en_US\n"
                              "Theme: light\n"
                              "App locale: en\n"
                              "Error: assets/translations/de.json: unexpected end of file at offset 1204\n";

const SceneRegistry::Registration registration({
    {.name = "dialog-close-app-embedded",
     .build =
         [](Stage& stage) {
             return withDialog(stage, ServerStatus::running,
                               [&stage](HalvaneDesktop*) { chooseFromTrayMenu(stage, "tray.exit"); });
         }},
    {.name = "dialog-close-app-standalone",
     .world = {.standalone = true},
     .build =
         [](Stage& stage) {
             return withDialog(stage, ServerStatus::stopped,
                               [&stage](HalvaneDesktop*) { chooseFromTrayMenu(stage, "tray.exit"); });
         }},
    {.name = "dialog-update",
     .world = {.update = SceneWorld::Options::Update::newer},
     .build =
         [](Stage& stage) {
             return withDialog(stage, ServerStatus::running);
         }},
    {.name = "dialog-no-updates",
     .build =
         [](Stage& stage) {
             return withDialog(stage, ServerStatus::running, [](HalvaneDesktop* root) {
                 root->desktopApp()->checkForUpdatesAction()->trigger();
             });
         }},
    {.name = "dialog-migration",
     .world = {.migrationNoticeShown = false},
     .build =
         [](Stage& stage) {
             return withDialog(stage, ServerStatus::stopped);
         }},
    // Guides clicked where no program opens files: the dialog gives the guide's place.
    {.name = "dialog-guide-not-opened",
     .build =
         [](Stage& stage) {
             return withDialog(stage, ServerStatus::running, [](HalvaneDesktop* root) {
                 sceneSteps::click(root->header()->guidesButton());
             });
         }},
    {.name = "dialog-translation-error",
     .build =
         [](Stage& stage) {
             return withDialog(stage, ServerStatus::stopped, [&stage](HalvaneDesktop*) {
                 (new TranslationErrorDialog(kSampleReport, "support@example.invalid"))->open(&stage.window);
             });
         }},
    {.name = "dialog-about",
     .build =
         [](Stage& stage) {
             return withDialog(stage, ServerStatus::running,
                               [](HalvaneDesktop* root) { root->desktopApp()->aboutAction()->trigger(); });
         }},
});

} // namespace
