#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

class LoggerService;

// Crash reporting: with collection enabled, `init` installs the local crash handler, which writes
// a report file into the user's data folder when the process dies of a fatal signal.
class FirebaseCrashlyticsService : public QObject {
    Q_OBJECT
public:
    FirebaseCrashlyticsService(LoggerService& logger, bool collectionEnabled = true,
                               QString serviceName = QStringLiteral("Firebase Crashlytics Service"),
                               QString reportDir = {}, QObject* parent = nullptr);

    // Throws std::runtime_error when the handler cannot be installed.
    QCoro::Task<void> init();

    bool isCollectionEnabled() const { return _collectionEnabled; }
    const QString& reportDir() const { return _reportDir; }

private:
    LoggerService& _logger;
    bool _collectionEnabled;
    QString _serviceName;
    QString _reportDir;
};
