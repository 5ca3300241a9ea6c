#pragma once

#include "app/services/system/SystemPrograms.h"
#include "foundation/config/Endpoints.h"

#include <QCoroTask>

class BundleResources;
class HostEngine;
class ServiceLocator;

// The system pieces the services are built with, registered before any service: the bridge to
// the host, the process runner, the service manager, the GUI login item, the interface lister,
// the HTTP client, the URL opener, the status item, the bundle's resources and endpoints, and
// the table of system programs.
void registerPlatformServices(ServiceLocator& registry, HostEngine& engine, const SystemPrograms& programs,
                              const BundleResources& resources, const Endpoints& endpoints);

// The application's services, each built at once with its collaborators, in the order that
// gives every service its collaborators first.
QCoro::Task<void> configureDependencies(ServiceLocator& registry);
