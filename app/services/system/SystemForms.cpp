/*
 * Chooses the concrete class for an OS form and returns it through its base type, owned by the
 * caller. The programs are moved into the classes that take them, and an empty system root stands
 * for the real one.
 */
#include "app/services/system/SystemForms.h"

#include "app/services/autostart/SystemEventsGuiLoginItem.h"
#include "app/services/autostart/XdgAutostartGuiLoginItem.h"
#include "app/services/standalone/LaunchdServiceManager.h"
#include "app/services/standalone/SystemdServiceManager.h"

std::unique_ptr<ServiceManager> serviceManagerFor(OsForm form, SystemPrograms programs) {
    switch (form) {
    case OsForm::macOS:
        return std::make_unique<LaunchdServiceManager>(QString(), std::move(programs));
    case OsForm::Linux:
        return std::make_unique<SystemdServiceManager>(QString(), std::move(programs));
    }
    // Reached only by a value outside the enumerators. With no default label, a compiler can still
    // warn about an unhandled new form.
    return nullptr;
}

std::unique_ptr<GuiLoginItem> guiLoginItemFor(OsForm form, ProcessRunner& processRunner,
                                              const QString& executablePath, SystemPrograms programs) {
    switch (form) {
    case OsForm::macOS:
        // The macOS item is given the app bundle's path, derived from the executable's; the Linux
        // entry takes the executable path itself.
        return std::make_unique<SystemEventsGuiLoginItem>(
            processRunner, SystemEventsGuiLoginItem::macOSAppBundlePath(executablePath), std::move(programs));
    case OsForm::Linux:
        return std::make_unique<XdgAutostartGuiLoginItem>(XdgAutostartEntry::defaultConfigHome(),
                                                          executablePath);
    }
    return nullptr;
}
