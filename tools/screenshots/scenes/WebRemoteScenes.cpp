// The web remote's dialog as the header opens it: pairing with browsers listed, pairing with none
// yet, pairing by the computer's ".local" name, switched off, and a port it cannot have.
#include "app/presentation/webremote/WebRemoteDialog.h"
#include "tools/screenshots/SceneRegistry.h"
#include "tools/screenshots/SceneSteps.h"

namespace {

// The first field is 64 letters "a" followed by the name, so sample browsers stay distinct there
// as long as their names differ.
PairedBrowser browser(const char* name, const QDateTime& paired, const QDateTime& used) {
    return {QString(64, u'a') + name, QString::fromUtf8(name), paired, used};
}

// The base for every scene here: each takes a fresh copy by value and changes the fields that set
// its case apart.
WebRemoteDialog::View pairingView() {
    WebRemoteDialog::View view;
    view.enabled = true;
    view.state = WebRemoteService::State::listening;
    view.port = 8082;
    view.commandPort = 8081;
    view.host = "192.168.1.20";
    // Repeats the host and port set above as plain text, so a scene that changes the host must
    // replace this too.
    view.pairingUrl = "http://192.168.1.20:8082/#pair=3f9a1c7e52d04b8e9a6f1d2c3b4e5f60";
    view.code = "482913";
    view.secondsLeft = 272;
    // Fixed dates keep the picture independent of the day it is taken. From 1 March 09:05, the
    // first browser was last used on 3 March at 12:05, the second ten minutes after its pairing,
    // and the third at the moment it paired.
    const QDateTime day(QDate(2026, 3, 1), QTime(9, 5));
    view.browsers = {browser("Pixel 8", day, day.addDays(2).addSecs(3 * 3600)),
                     browser("iPhone de Marta", day.addDays(1), day.addDays(1).addSecs(600)),
                     browser("Home Assistant", day.addDays(3), day.addDays(3))};
    return view;
}

// Over the main window, as the header's button opens it.
QWidget* openWith(Stage& stage, WebRemoteDialog::View view) {
    sceneSteps::window(stage, ServerStatus::running, 12);
    stage.window.show();
    // Both constructor arguments are null, so the sample content comes from setView, called before
    // open so that the dialog has it when it appears.
    auto* dialog = new WebRemoteDialog(nullptr, nullptr);
    dialog->setView(std::move(view));
    dialog->open(&stage.window);
    return nullptr;
}

const SceneRegistry::Registration registration({
    {.name = "dialog-web-remote",
     .build =
         [](Stage& stage) {
             return openWith(stage, pairingView());
         }},
    {.name = "dialog-web-remote-first-pairing",
     .build =
         [](Stage& stage) {
             WebRemoteDialog::View view = pairingView();
             view.browsers.clear();
             // A full five minutes, against the 4:32 left in the base view.
             view.secondsLeft = 300;
             return openWith(stage, view);
         }},
    {.name = "dialog-web-remote-local-name",
     .build =
         [](Stage& stage) {
             WebRemoteDialog::View view = pairingView();
             view.host = "studio-macbook-pro.local";
             view.pairingUrl = "http://studio-macbook-pro.local:8082/#pair=3f9a1c7e52d04b8e9a6f1d2c3b4e5f60";
             return openWith(stage, view);
         }},
    {.name = "dialog-web-remote-off",
     .build =
         [](Stage& stage) {
             WebRemoteDialog::View view = pairingView();
             // The switch and the state are separate fields and are changed together; the code and
             // the browsers stay as in the base view.
             view.enabled = false;
             view.state = WebRemoteService::State::off;
             view.pairingUrl.clear();
             return openWith(stage, view);
         }},
    {.name = "dialog-web-remote-port-taken",
     .build =
         [](Stage& stage) {
             WebRemoteDialog::View view = pairingView();
             // Enabled stays true here: the remote is switched on but not listening, which sets
             // this case apart from the one switched off.
             view.state = WebRemoteService::State::failed;
             view.failureReason = "The bound address is already in use";
             return openWith(stage, view);
         }},
});

} // namespace
