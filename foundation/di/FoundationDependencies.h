#pragma once

#include "foundation/config/FoundationConfig.h"

#include <QCoroTask>

class ServiceLocator;

// Registers the foundation library's services: the preferences store (opened now), then lazily
// the logger, the cloud set-up, crash reports, remote configuration, guides and localization,
// and the navigation mode, whose asynchronous set-up this waits for. The registry must already
// hold the platform pieces they are built with: BinaryMessenger, HttpClient, AssetLocator and
// Endpoints.
QCoro::Task<void> configureFoundationDependencies(FoundationConfig config, ServiceLocator& registry);
