#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

class LoggerService;
class RemoteConfigService;

// Guide texts of the shared library, fetched by key through the remote configuration. The desktop
// application initialises it and never asks for a guide, so its caches stay empty.
class GuidesService : public QObject {
    Q_OBJECT
public:
    GuidesService(LoggerService& logger, RemoteConfigService& remoteConfig, QObject* parent = nullptr);

    QCoro::Task<void> init();

    const QHash<QString, QString>& guides() const { return _guides; }
    int loadsUnderWay() const { return int(_loading.size()); }
    RemoteConfigService& remoteConfig() const { return _remoteConfig; }

private:
    LoggerService& _logger;
    RemoteConfigService& _remoteConfig;
    QHash<QString, QString> _guides;
    QHash<QString, bool> _loading;
};
