#pragma once

#include "app/models/ServerStatus.h"
#include "tools/screenshots/SceneRegistry.h"

class HalvaneDesktop;
class QWidget;
class ServerControlPage;

// What the scenes do to the running application, as a user, a phone or another program would.
namespace sceneSteps {

// The root screen in the stage's window with `logEntries` lines the phones made a moment ago,
// and the server then brought to `status`: running and the busy port for real on the stored
// port, starting and stopping as the server's status stream reports them on the way.
HalvaneDesktop* window(Stage& stage, ServerStatus status, int logEntries);
ServerControlPage* page(HalvaneDesktop* root);
// A left click in the middle of `widget`, as the mouse makes it.
void click(QWidget* widget);

} // namespace sceneSteps
