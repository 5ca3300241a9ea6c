#pragma once

#include "app/services/system/SystemPrograms.h"
#include "foundation/config/Endpoints.h"
#include "platform/SystemFileReader.h"

#include <QCoreApplication>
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

// Where the services find the running bundle and the system's files: this process and the real
// root, except for a tool that draws the screens over a bundle and system files of its own.
struct DependencyOptions {
    QString executablePath = QCoreApplication::applicationFilePath();
    QString home = qEnvironmentVariable("HOME");
    SystemFileReader systemFiles = SystemFileReader();
};

// The application's services, each built at once with its collaborators, in the order that
// gives every service its collaborators first.
QCoro::Task<void> configureDependencies(ServiceLocator& registry,
                                        DependencyOptions options = DependencyOptions());
