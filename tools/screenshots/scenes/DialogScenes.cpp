// Each dialog over the window, as its callers open it.
#include "app/presentation/dialogs/CloseAppDialog.h"
#include "app/presentation/dialogs/GuideNotOpenedDialog.h"
#include "app/presentation/dialogs/MigrationDialog.h"
#include "app/presentation/dialogs/NoUpdatesDialog.h"
#include "app/presentation/dialogs/TranslationErrorDialog.h"
#include "app/presentation/dialogs/UpdateDialog.h"
#include "tools/screenshots/SceneRegistry.h"

namespace {

QWidget* openOn(QWidget* window, DesktopDialog* dialog) {
    dialog->open(window);
    return nullptr;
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
    {"dialog-close-app-embedded",
     {935, 515},
     [](QWidget* w) {
         return openOn(w, new CloseAppDialog(false));
     }},
    {"dialog-close-app-standalone",
     {935, 515},
     [](QWidget* w) {
         return openOn(w, new CloseAppDialog(true));
     }},
    {"dialog-update",
     {935, 515},
     [](QWidget* w) {
         return openOn(w, new UpdateDialog("2.2.0", "2.3.1", {}, nullptr));
     }},
    {"dialog-no-updates",
     {935, 515},
     [](QWidget* w) {
         return openOn(w, new NoUpdatesDialog("2.2.0"));
     }},
    {"dialog-migration",
     {935, 515},
     [](QWidget* w) {
         return openOn(w, new MigrationDialog);
     }},
    {"dialog-guide-not-opened",
     {935, 515},
     [](QWidget* w) {
         return openOn(w, new GuideNotOpenedDialog(
                              "/opt/halvane/Halvane Desktop.app/Contents/Resources/docs/en/index.html"));
     }},
    {"dialog-translation-error",
     {935, 515},
     [](QWidget* w) {
         return openOn(w, new TranslationErrorDialog(kSampleReport, "support@example.invalid"));
     }},
});

} // namespace
