/*
 * Assembles the application's widget tree and mounts it in a window. The blocs are made first; the
 * nesting then runs from the localization wrapper through the frame and the tray wrapper to the
 * home screen, which a deferred factory builds later. The presenters for pending actions and
 * refusals are added only when their service exists. mountGuarded puts a replacement widget in the
 * window when construction throws, while mount lets the exception pass to its caller.
 */
#include "app/presentation/frame/HalvaneDesktop.h"

#include "app/core/AppErrorInfo.h"
#include "app/core/GuardedLaunch.h"
#include "app/presentation/GuardedWidget.h"
#include "app/presentation/frame/DesktopApp.h"
#include "app/presentation/frame/TrayWrapper.h"
#include "app/presentation/header/AppHeader.h"
#include "app/presentation/home/AppHome.h"
#include "app/presentation/home/ServerControlPage.h"
#include "app/presentation/pending/PendingActionPresenter.h"
#include "app/presentation/phones/RefusalPresenter.h"
#include "app/services/settings/SettingsService.h"
#include "app/services/update/UpdateService.h"
#include "app/state/BlocsWrapper.h"
#include "foundation/config/Endpoints.h"
#include "foundation/di/ServiceLocator.h"
#include "foundation/locales/LocalizationFacility.h"
#include "foundation/services/LocalizationService.h"
#include "foundation/wrappers/DeferredWidget.h"
#include "foundation/wrappers/LocalizationWrapper.h"
#include "foundation/wrappers/MultiWrapper.h"
#include "platform/UrlOpener.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kTranslationsPath = QStringLiteral("assets/translations");

template <typename T> T* optional(ServiceLocator& registry) {
    return registry.isRegistered<T>() ? &registry.get<T>() : nullptr;
}

// Each service here is optional: one that is not registered leaves its field as it was instead of
// throwing.
HomeServices homeServices(ServiceLocator& registry) {
    HomeServices services;
    services.localization = optional<LocalizationService>(registry);
    services.settings = optional<SettingsService>(registry);
    if (UpdateService* updates = optional<UpdateService>(registry))
        services.checkForUpdates = [updates] {
            return updates->checkForUpdates();
        };
    // The error report can be asked for long after this returns; the QPointer turns null if the
    // service has been destroyed by then.
    QPointer<LocalizationService> localization(services.localization);
    services.errorReport = [localization](const QString& error, QWidget*) {
        return AppErrorInfo::collect(error, AppErrorInfo::Context{[localization] {
                                         // The locale is looked up through a callback rather than
                                         // stored, so a report can name the language in use at
                                         // that time. Without a loaded facility the lookup throws
                                         // instead of giving a made-up locale.
                                         if (!localization || !localization->facility())
                                             throw std::runtime_error("no localization");
                                         return localization->facility()->locale();
                                     }});
    };
    if (const auto* endpoints = optional<Endpoints>(registry)) {
        services.supportEmail = endpoints->supportEmail;
        services.downloadPage = endpoints->downloadPageUrl;
    }
    services.urlOpener = optional<UrlOpener>(registry);
    return services;
}

} // namespace

HalvaneDesktop::Services HalvaneDesktop::Services::fromRegistry(ServiceLocator& registry,
                                                                BinaryMessenger& messenger) {
    return {FrameServices::fromRegistry(registry, messenger), homeServices(registry),
            HeaderServices::fromRegistry(registry)};
}

HalvaneDesktop::HalvaneDesktop(ServiceLocator& registry, Services services, QWidget* parent)
    : QWidget(parent)
    , _blocs(new BlocsWrapper(registry, this)) {
    ServerBloc& serverBloc = _blocs->serverBloc();
    SettingsBloc& settingsBloc = _blocs->settingsBloc();

    // The factory runs after the constructor's parameters are gone, so it copies the two service
    // sets. The blocs are captured by reference and have to live as long as the factory may run.
    _home = new DeferredWidget([this, &serverBloc, &settingsBloc, homeServices = services.home,
                                headerServices = services.header]() -> QWidget* {
        // A guarded build may hand back a widget that is not an AppHome; the cast then leaves
        // _appHome null, while the returned widget is still shown.
        QWidget* home = buildGuarded<AppHome>(nullptr, serverBloc, settingsBloc, homeServices);
        _appHome = qobject_cast<AppHome*>(home);
        QWidget* header = buildGuarded<AppHeader>(nullptr, headerServices);
        _header = qobject_cast<AppHeader*>(header);
        if (_appHome)
            _appHome->page()->setHeader(header);
        else
            delete header;
        return home;
    });
    _trayWrapper = new TrayWrapper(serverBloc, services.frame, _home);
    TrayWrapper* tray = _trayWrapper;
    // The tray wrapper takes the place of the home inside the frame, and it also supplies the exit
    // confirmation behind the Quit item.
    _desktopApp = new DesktopApp(serverBloc, settingsBloc, services.frame, _trayWrapper,
                                 [tray] { return tray->confirmExit(); });
    if (services.frame.commands)
        _pendingAction = new PendingActionPresenter(
            *services.frame.commands, _trayWrapper, services.frame.tray,
            [tray] { launchGuarded(tray->showWindow()); }, this);
    if (services.frame.phones)
        _refusals = new RefusalPresenter(*services.frame.phones, _trayWrapper, this);

    MultiWrapper::Wrapper localization = [](QWidget* child) -> QWidget* {
        return new LocalizationWrapper(child, kTranslationsPath, nullptr);
    };
    // The wrapper takes the frame as its child, so the translations sit around the whole frame,
    // menu included.
    _wrappers = new MultiWrapper({localization}, _desktopApp, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_wrappers);
}

AppHome* HalvaneDesktop::appHome() const {
    // Called for its effect: it makes the deferred widget build its screens, which sets _appHome.
    // This getter can therefore start the build, and gives null when the home could not be made.
    _home->content();
    return _appHome;
}

AppHeader* HalvaneDesktop::header() const {
    _home->content();
    return _header;
}

bool HalvaneDesktop::screensBuilt() const {
    // Only asks, without starting the build as appHome and header do.
    return _home->isBuilt();
}

HalvaneDesktop::~HalvaneDesktop() {
    // The wrapped widgets were handed references to the blocs. Deleting them here, before
    // QWidget's destructor removes the remaining children, keeps the blocs alive until those
    // widgets are gone.
    delete _wrappers;
}

namespace {

void addToWindow(QWidget& window, QWidget* root) {
    auto* layout = qobject_cast<QBoxLayout*>(window.layout());
    if (!layout) {
        // Qt does not install a second layout on a widget that still has one, so a layout of
        // another kind is deleted first. An existing box layout is reused with its own margins and
        // spacing.
        delete window.layout();
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(root);
}

} // namespace

HalvaneDesktop* HalvaneDesktop::mount(QWidget& window, ServiceLocator& registry, Services services) {
    auto* root = new HalvaneDesktop(registry, std::move(services), &window);
    addToWindow(window, root);
    return root;
}

QWidget* HalvaneDesktop::mountGuarded(QWidget& window, ServiceLocator& registry, BinaryMessenger& messenger) {
    QWidget* root = nullptr;
    try {
        // The registry is read inside the try as well, so a needed service that is not registered
        // ends in the replacement widget too. The caller gets a plain QWidget because the root may
        // be either one.
        root = new HalvaneDesktop(registry, Services::fromRegistry(registry, messenger), &window);
    } catch (...) {
        root = guardedWidget::replacementFor(std::current_exception(), &window);
    }
    addToWindow(window, root);
    return root;
}
