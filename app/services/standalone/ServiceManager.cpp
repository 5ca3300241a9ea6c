#include "app/services/standalone/ServiceManager.h"

#include "app/services/standalone/LaunchdServiceManager.h"
#include "app/services/standalone/SystemdServiceManager.h"

#include <QFileInfo>

std::unique_ptr<ServiceManager> ServiceManager::forThisSystem(SystemPrograms programs) {
#ifdef Q_OS_MACOS
    return std::make_unique<LaunchdServiceManager>(QString(), std::move(programs));
#else
    return std::make_unique<SystemdServiceManager>(QString(), std::move(programs));
#endif
}

bool ServiceManager::definitionExists() const {
    return QFileInfo::exists(definitionPath());
}
