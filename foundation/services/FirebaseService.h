#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

class FirebaseOptionsProvider;
class LoggerService;

// Connects the application to its cloud project. There is no cloud provider here: the options
// are taken and kept, nothing is sent anywhere.
class FirebaseService : public QObject {
    Q_OBJECT
public:
    FirebaseService(LoggerService& logger, const FirebaseOptionsProvider& options,
                    QString serviceName = QStringLiteral("Firebase Service"), QObject* parent = nullptr);

    QCoro::Task<void> init();
    bool isInitialized() const { return _initialized; }

private:
    LoggerService& _logger;
    const FirebaseOptionsProvider& _options;
    QString _serviceName;
    bool _initialized = false;
};
