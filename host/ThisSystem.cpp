/*
 * Owns the concrete facilities and hands them out as one HostFacilities. Its login item pointer
 * leads into this object, which must therefore outlive its users; it is null where no item was
 * created.
 */
#include "host/ThisSystem.h"

#include <QCoreApplication>

namespace host {

ThisSystem::ThisSystem() {
    // On macOS the ServiceManagement layer will stand here.
    if (thisOsForm() == OsForm::Linux)
        _loginItem.emplace(XdgAutostartEntry::defaultConfigHome(), QCoreApplication::applicationFilePath());
}

HostFacilities ThisSystem::facilities() {
    return {
        .processRunner = _processRunner,
        .programs = SystemPrograms::forForm(thisOsForm()),
        .preferences = _preferences,
        .application = _application,
        .loginItem = _loginItem ? &*_loginItem : nullptr,
    };
}

} // namespace host
