#pragma once

#include "foundation/models/NavigationMode.h"
#include "foundation/services/NavigationModeApi.h"

#include <QCoroTask>
#include <QObject>
#include <memory>

class LoggerService;

// The phone system's navigation mode, asked of the host once. The desktop host does not serve
// the question, so on the desktop the mode stays threeButton.
class NavigationModeService : public QObject {
    Q_OBJECT
public:
    NavigationModeService(LoggerService& logger, BinaryMessenger& messenger, QObject* parent = nullptr);

    // Builds the service and waits for its `init`.
    static QCoro::Task<std::shared_ptr<NavigationModeService>> setup(LoggerService& logger,
                                                                     BinaryMessenger& messenger);

    QCoro::Task<void> init();
    NavigationMode mode() const { return _mode; }

private:
    QCoro::Task<void> detectNavigationMode();

    LoggerService& _logger;
    NavigationModeApi _api;
    NavigationMode _mode = NavigationMode::threeButton;
};
