/*
 * Chooses at compile time which kind of login item the process uses: System Events on macOS, an
 * XDG autostart entry on other builds.
 */
#include "app/services/autostart/GuiLoginItem.h"

#include "app/services/autostart/SystemEventsGuiLoginItem.h"
#include "app/services/autostart/XdgAutostartGuiLoginItem.h"

std::unique_ptr<GuiLoginItem> GuiLoginItem::forThisSystem(ProcessRunner& processRunner,
                                                          const QString& executablePath,
                                                          SystemPrograms programs) {
#ifdef Q_OS_MACOS
    // Outside a bundle the path passed here is empty, and `add` then answers false without running
    // a script.
    return std::make_unique<SystemEventsGuiLoginItem>(
        processRunner, SystemEventsGuiLoginItem::macOSAppBundlePath(executablePath), std::move(programs));
#else
    Q_UNUSED(processRunner)
    Q_UNUSED(programs)
    return std::make_unique<XdgAutostartGuiLoginItem>(XdgAutostartEntry::defaultConfigHome(),
                                                      executablePath);
#endif
}
