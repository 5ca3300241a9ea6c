/*
 * Creates the two state machines lazily from the registry's services and shuts them down together.
 * Each accessor builds its machine on the first call and returns that same object afterwards, so
 * callers share one state. Both `close` and the destructor go through `closeAll`, and the
 * `_closed` flag keeps the destructor from starting a second shutdown.
 */
#include "app/state/BlocsWrapper.h"

#include "app/core/ErrorHandler.h"
#include "app/services/autostart/AutoStartService.h"
#include "app/services/discovery/DiscoveryService.h"
#include "app/services/network/NetworkInfoService.h"
#include "app/services/server/TcpServerService.h"
#include "app/services/settings/SettingsService.h"
#include "app/services/theme/ThemeService.h"
#include "app/state/server/ServerBloc.h"
#include "app/state/settings/SettingsBloc.h"
#include "foundation/di/ServiceLocator.h"

#include <stdexcept>

BlocsWrapper::BlocsWrapper(QObject* parent)
    : BlocsWrapper(locator(), parent) {}

BlocsWrapper::BlocsWrapper(ServiceLocator& registry, QObject* parent)
    : QObject(parent)
    , _registry(registry)
    , _settingsService(registry.get<SettingsService>()) {}

BlocsWrapper::~BlocsWrapper() {
    if (!_closed)
        closeAll(std::move(_serverBloc), std::move(_settingsBloc));
}

SettingsBloc& BlocsWrapper::settingsBloc() {
    if (!_settingsBloc) {
        // Checked only when a machine would have to be made: one that already exists is still
        // returned after `close`.
        if (_closed)
            throw std::logic_error("BlocsWrapper is closed");
        _settingsBloc = std::make_shared<SettingsBloc>(_settingsService, _registry.get<ThemeService>());
        _settingsBloc->add(OnLoadSettings());
    }
    return *_settingsBloc;
}

ServerBloc& BlocsWrapper::serverBloc() {
    if (!_serverBloc) {
        if (_closed)
            throw std::logic_error("BlocsWrapper is closed");
        _serverBloc = std::make_shared<ServerBloc>(_registry.get<AutoStartService>(), _settingsService.port(),
                                                   _registry.get<NetworkInfoService>(), _settingsService,
                                                   _registry.get<TcpServerService>());
        // Discovery is optional: when it is not registered, the machine works without following a
        // local name.
        if (_registry.isRegistered<DiscoveryService>())
            _serverBloc->followLocalName(_registry.get<DiscoveryService>());
    }
    return *_serverBloc;
}

QCoro::Task<void> BlocsWrapper::close() {
    // Set before the first suspension, so no accessor can make a new machine while the others are
    // closing.
    _closed = true;
    co_await closeAll(_serverBloc, _settingsBloc);
}

BlocsWrapper* BlocsWrapper::of(QObject* object) {
    for (QObject* ancestor = object; ancestor; ancestor = ancestor->parent()) {
        if (auto* wrapper = qobject_cast<BlocsWrapper*>(ancestor))
            return wrapper;
        // Direct children only, so a wrapper buried in a sibling branch is not picked up. For a
        // screen under the root, the climb reaches the root and finds the wrapper among its
        // children.
        if (auto* wrapper = ancestor->findChild<BlocsWrapper*>(QString(), Qt::FindDirectChildrenOnly))
            return wrapper;
    }
    return nullptr;
}

// Holds the machines itself, so they outlive a wrapper destroyed before their close has ended.
QCoro::Task<void> BlocsWrapper::closeAll(std::shared_ptr<ServerBloc> serverBloc,
                                         std::shared_ptr<SettingsBloc> settingsBloc) {
    // The destructor does not await this task, so a failure is reported here instead of being left
    // to the caller.
    try {
        if (serverBloc)
            co_await serverBloc->close();
        if (settingsBloc)
            co_await settingsBloc->close();
    } catch (...) {
        ErrorHandler::instance().handleError(std::current_exception(),
                                             QStringLiteral("in BlocsWrapper::close"));
    }
}
