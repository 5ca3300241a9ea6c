#pragma once

#include "app/generated/macos_native_api.g.h"
#include "foundation/services/LoggerService.h"
#include "platform/BinaryMessenger.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

// Carries out the power actions for the in-app server by asking the host over the bridge. A
// failure is logged and reported only as the result false.
class CommandService : public QObject {
    Q_OBJECT
public:
    CommandService(LoggerService& logger, BinaryMessenger& binaryMessenger, QObject* parent = nullptr);

    QCoro::Task<void> init();

    // True when the host accepted the request and started the action.
    virtual QCoro::Task<bool> executeShutdown();
    virtual QCoro::Task<bool> executeRestart();
    virtual QCoro::Task<bool> executeSleep();

private:
    QCoro::Task<bool> execute(QString action, QCoro::Task<void> call);

    LoggerService& _logger;
    PowerCommandsApi _powerCommandsApi;
};
