#pragma once

#include <QCoroTask>
#include <QObject>
#include <memory>

class ServerBloc;
class ServiceLocator;
class SettingsBloc;
class SettingsService;

// Provides the application's two state machines to the screens below it: each is made from the
// registry's services on first use and closed when the wrapper closes or goes away.
//
// Made as a child of the root screen; a screen below finds it with `BlocsWrapper::of(this)`.
class BlocsWrapper : public QObject {
    Q_OBJECT
public:
    // Looks up SettingsService in the registry now, once.
    explicit BlocsWrapper(QObject* parent = nullptr);
    explicit BlocsWrapper(ServiceLocator& registry, QObject* parent = nullptr);
    // Closes the machines still open, without waiting; they live until their close ends.
    ~BlocsWrapper() override;

    // Made with OnLoadSettings already sent.
    SettingsBloc& settingsBloc();
    // Made on the port stored at that moment.
    ServerBloc& serverBloc();

    // Closes the machines made so far, the server's first. Afterwards none is made again.
    QCoro::Task<void> close();

    // The wrapper that is `object`, or a direct child of it or of one of its ancestors.
    static BlocsWrapper* of(QObject* object);

private:
    static QCoro::Task<void> closeAll(std::shared_ptr<ServerBloc> serverBloc,
                                      std::shared_ptr<SettingsBloc> settingsBloc);

    ServiceLocator& _registry;
    SettingsService& _settingsService;
    std::shared_ptr<SettingsBloc> _settingsBloc;
    std::shared_ptr<ServerBloc> _serverBloc;
    bool _closed = false;
};
