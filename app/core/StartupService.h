#pragma once

#include <QCoroTask>
#include <QList>
#include <functional>

class LoggerService;
class ServiceLocator;

// Initialises the registered services once, one after the other, in a fixed order: settings
// before the operation mode, the mode before everything that depends on it, the tray before the
// start-up may mark the server as running. One failing service does not stop the others.
class StartupService {
public:
    using Step = std::function<QCoro::Task<void>()>;

    // Initialises the logger (its failure reaches the caller), then runs every step.
    static QCoro::Task<void> init(ServiceLocator& registry);
    static QCoro::Task<void> init();

    // The fourteen initialisation steps over the registry's services, in order.
    static QList<Step> steps(ServiceLocator& registry);

    // The logger's initialisation, the first line, each step through safeInit, the last line.
    static QCoro::Task<void> run(LoggerService& logger, QList<Step> steps);

    // Runs one step; a failure is logged with its stack trace and goes no further.
    static QCoro::Task<void> safeInit(LoggerService& logger, Step step);
};
