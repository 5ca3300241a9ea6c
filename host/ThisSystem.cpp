#include "host/ThisSystem.h"

#include <QCoreApplication>

namespace host {

ThisSystem::ThisSystem() {
#ifndef Q_OS_MACOS
    _loginItem.emplace(XdgAutostartEntry::defaultConfigHome(), QCoreApplication::applicationFilePath());
#endif
}

HostFacilities ThisSystem::facilities() {
    return {
        .processRunner = _processRunner,
        .programs = SystemPrograms::forThisSystem(),
        .preferences = _preferences,
        .application = _application,
        .loginItem = _loginItem ? &*_loginItem : nullptr,
    };
}

} // namespace host
