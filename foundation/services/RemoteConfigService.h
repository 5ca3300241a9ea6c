#pragma once

#include "platform/AssetLocator.h"
#include "platform/RemoteConfigClient.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class LoggerService;

// Remotely managed settings with defaults from the assets (the desktop application reads only
// "docs_path_prod").
class RemoteConfigService : public QObject {
    Q_OBJECT
public:
    using ClientFactory = std::function<std::unique_ptr<RemoteConfigClient>()>;

    RemoteConfigService(LoggerService& logger, ClientFactory clientFactory, AssetLocator assets,
                        QObject* parent = nullptr);

    // Takes the client, sets its time-outs and defaults and activates the cached values; then
    // fetches without waiting for the answer, so no start waits for the network. A late answer
    // becomes current when it comes; a failed fetch is logged and the values at hand stay.
    QCoro::Task<void> init();

    // The current text for `key`; empty (with a warning) before `init` has started.
    QString getString(const QString& key) const;

    static constexpr const char* kDefaultsAsset = "assets/remote_config_defaults.json";
    static constexpr std::chrono::seconds kFetchTimeout{60};
    static constexpr std::chrono::seconds kMinimumFetchInterval{43200};

private:
    void loadDefaults();
    void fetchInBackground();

    LoggerService& _logger;
    ClientFactory _clientFactory;
    AssetLocator _assets;
    // Shared with a fetch still under way.
    std::shared_ptr<RemoteConfigClient> _client;
};
