/*
 * Puts the running application into the state a picture needs and plays a mouse click on a widget.
 * The steps go through SceneWorld, whose calls wait for the server state machine, so window()
 * returns once a change has shown or its wait has run out. The stage's world must be started
 * beforehand, because mounting takes its services from the registry.
 */
#include "tools/screenshots/SceneSteps.h"

#include "app/presentation/frame/HalvaneDesktop.h"
#include "app/presentation/home/AppHome.h"
#include "app/presentation/home/ServerControlPage.h"
#include "tools/screenshots/SampleLog.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <cstdio>

namespace sceneSteps {

HalvaneDesktop* window(Stage& stage, ServerStatus status, int logEntries) {
    SceneWorld& world = stage.world;
    HalvaneDesktop* root = world.mount(stage.window);
    // The phones' lines came before what the scene does now, so the log reads in time order.
    world.receiveLogs(recentLog(logEntries));
    switch (status) {
    case ServerStatus::stopped:
        break;
    case ServerStatus::running:
        if (world.startServer() != ServerStatus::running)
            std::fprintf(
                stderr, "the server did not start: is the port taken? Run through tools/safety/guarded.sh\n");
        break;
    case ServerStatus::error:
        // The port is taken before the start is requested, so the start runs into it;
        // startServer() stops waiting at the error as well.
        if (!world.occupyPort())
            std::fprintf(stderr, "cannot hold the port for the busy-port picture\n");
        world.startServer();
        break;
    case ServerStatus::starting:
    case ServerStatus::stopping:
        world.receiveStatus(status);
        break;
    }
    return root;
}

ServerControlPage* page(HalvaneDesktop* root) {
    return root->appHome()->page();
}

void click(QWidget* widget) {
    const QPointF centre = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A release names the button that changed but no longer lists it as held, hence LeftButton
    // followed by NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

} // namespace sceneSteps
