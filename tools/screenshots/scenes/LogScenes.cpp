// The log panel at its width in the window, full and empty.
#include "app/models/LogEntry.h"
#include "app/presentation/logs/LogsDrawer.h"
#include "tools/screenshots/SampleLog.h"
#include "tools/screenshots/SceneRegistry.h"

#include <QHBoxLayout>

namespace {

constexpr QSize kPanel(370, 515);

// The drawer is made without a parent. The layout installs itself on the window and addWidget
// reparents the drawer to it, so the window owns both, and zero margins let the drawer reach its
// edges.
QWidget* panel(QWidget* window, int entries) {
    auto* layout = new QHBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* drawer = new LogsDrawer([] {});
    drawer->setEntries(recentLog(entries));
    layout->addWidget(drawer);
    return nullptr;
}

// Constructing this namespace-scope object registers both scenes, so no other code calls them by
// name.
const SceneRegistry::Registration registration({
    {.name = "logs-100-entries",
     .windowSize = kPanel,
     .build =
         [](Stage& stage) {
             return panel(&stage.window, 100);
         }},
    {.name = "logs-empty",
     .windowSize = kPanel,
     .build =
         [](Stage& stage) {
             return panel(&stage.window, 0);
         }},
});

} // namespace
