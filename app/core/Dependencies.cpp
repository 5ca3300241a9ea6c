/*
 * Puts the application's objects into the registry in two stages. registerPlatformServices adds
 * the wrappers around the system and the host; configureDependencies takes those back out and
 * builds the services on them, each after the ones it is constructed with. Services get their
 * partners by reference, and wirePhones and the sources set here add the links that constructors
 * do not cover. The operation mode is not known yet at this point, so the links ask AppModeService
 * each time they are used.
 */
#include "app/core/Dependencies.h"

#include "app/core/AppModeService.h"
#include "app/core/AppVersion.h"
#include "app/core/GuardedLaunch.h"
#include "app/services/autostart/AutoStartService.h"
#include "app/services/autostart/GuiLoginItem.h"
#include "app/services/command/CommandService.h"
#include "app/services/discovery/DiscoveryService.h"
#include "app/services/docs/DocsService.h"
#include "app/services/network/NetworkInfoService.h"
#include "app/services/network/VpnService.h"
#include "app/services/phones/PhonesService.h"
#include "app/services/resources/BundleResources.h"
#include "app/services/server/TcpServerService.h"
#include "app/services/settings/SettingsService.h"
#include "app/services/standalone/ServerProcessService.h"
#include "app/services/standalone/ServiceManager.h"
#include "app/services/system/SystemForms.h"
#include "app/services/theme/ThemeService.h"
#include "app/services/tray/TrayService.h"
#include "app/services/update/UpdateService.h"
#include "app/services/webremote/WebRemoteService.h"
#include "contract/ServerConfig.h"
#include "foundation/di/ServiceLocator.h"
#include "foundation/services/LoggerService.h"
#include "foundation/services/RemoteConfigService.h"
#include "platform/AssetLocator.h"
#include "platform/DesktopUrlOpener.h"
#include "platform/HostEngine.h"
#include "platform/NetworkInterfaceLister.h"
#include "platform/PreferencesStore.h"
#include "platform/ProcessRunner.h"
#include "platform/QtHttpClient.h"
#include "platform/QtStatusItem.h"
#include "platform/ServiceAnnouncer.h"

#include <QCoreApplication>

void registerPlatformServices(ServiceLocator& registry, HostEngine& engine, const SystemPrograms& programs,
                              const BundleResources& resources, const Endpoints& endpoints) {
    // The host owns the messenger for the life of the process.
    registry.registerSingleton<BinaryMessenger>(
        std::shared_ptr<BinaryMessenger>(&engine.binaryMessenger(), [](BinaryMessenger*) {}));
    // The registry gets its own copy here, as it does for the resources and the endpoints below,
    // so the caller's objects need not outlive this call.
    registry.registerSingleton<SystemPrograms>(std::make_shared<SystemPrograms>(programs));
    // The reference that registerSingleton returns is the registered runner, which the login item
    // below is built with.
    auto& processRunner = registry.registerSingleton<ProcessRunner>(std::make_shared<QtProcessRunner>());
    // The form of the system and the program paths choose the implementation; users of the
    // registry see just the ServiceManager interface.
    registry.registerSingleton<ServiceManager>(
        std::shared_ptr<ServiceManager>(serviceManagerFor(thisOsForm(), programs)));
    registry.registerSingleton<GuiLoginItem>(std::shared_ptr<GuiLoginItem>(
        guiLoginItemFor(thisOsForm(), processRunner, QCoreApplication::applicationFilePath(), programs)));
    registry.registerSingleton<NetworkInterfaceLister>(std::make_shared<SystemNetworkInterfaceLister>());
    registry.registerSingleton<HttpClient>(std::make_shared<QtHttpClient>());
    registry.registerSingleton<UrlOpener>(std::make_shared<DesktopUrlOpener>());
    registry.registerSingleton<StatusItem>(std::make_shared<QtStatusItem>());
    registry.registerSingleton<BundleResources>(std::make_shared<BundleResources>(resources));
    // Built from the same resources as the registered BundleResources, so both look for assets in
    // the same place.
    registry.registerSingleton<AssetLocator>(std::make_shared<AssetLocator>(resources.assets()));
    registry.registerSingleton<Endpoints>(std::make_shared<Endpoints>(endpoints));
}

namespace {

// Who may act: the embedded server asks the phones service; the daemon reads the list from its
// configuration, written whenever it changes. The phones are learnt from the server's log: the
// embedded server's lines, or in the standalone mode the daemon's with the times it wrote them.
void wirePhones(PhonesService& phones, TcpServerService& commandServer, ServerProcessService& serverProcess,
                SettingsService& settings, AppModeService& appMode) {
    // Asked through the phones service at check time, so a changed list applies to the embedded
    // server without being pushed to it.
    commandServer.setPeerCheck([&phones](const QString& ip) { return phones.allows(ip); });
    // The entry is made anew whenever the settings ask for it. It has to be in place before a
    // change triggers syncServerConfig below, so that the written configuration carries the
    // current list.
    settings.setAllowedPeersSource(
        [&phones] { return contract::allowedPeersEntry(phones.onlyAllowed(), phones.allowedAddresses()); });
    QObject::connect(&phones, &PhonesService::allowedChanged, &settings, [&settings, &appMode] {
        // Only the daemon needs the file rewritten; the embedded server reads the list through the
        // peer check. The write is a task that nobody here awaits, hence launchGuarded.
        if (appMode.isStandalone())
            launchGuarded(settings.syncServerConfig());
    });
    // With phones as the context, listening ends when the phones service is destroyed, so the
    // captured reference is not used after that.
    commandServer.logStream().listen(&phones, [&phones, &appMode](const LogEntry& entry) {
        // The mode is tested for each entry and not once while wiring: AppModeService reads
        // embedded until its init has run, and nothing here runs it.
        if (!appMode.isStandalone())
            phones.observe(entry);
    });
    QObject::connect(&serverProcess, &ServerProcessService::daemonLogLine, &phones, &PhonesService::observe);
}

} // namespace

// Expects the logger, the preferences, RemoteConfigService and ServiceAnnouncer in the registry
// besides what registerPlatformServices adds. The order below matters: moving a registration above
// one whose object it takes breaks the start.
QCoro::Task<void> configureDependencies(ServiceLocator& registry, DependencyOptions options) {
    LoggerService& logger = registry.get<LoggerService>();
    PreferencesStore& preferences = registry.get<PreferencesStore>();
    BinaryMessenger& messenger = registry.get<BinaryMessenger>();
    ProcessRunner& processRunner = registry.get<ProcessRunner>();
    const Endpoints& endpoints = registry.get<Endpoints>();
    const BundleResources& resources = registry.get<BundleResources>();

    registry.registerSingleton<DocsService>(std::make_shared<DocsService>(registry.get<RemoteConfigService>(),
                                                                          logger, registry.get<UrlOpener>(),
                                                                          resources.docsBase(endpoints)));
    registry.registerSingleton<ThemeService>(std::make_shared<ThemeService>(logger, preferences));
    // Registered early because the services for autostart, settings, the server, discovery and the
    // web remote are built with it. Registering does not detect the mode; that waits for its init.
    auto& appMode = registry.registerSingleton<AppModeService>(
        std::make_shared<AppModeService>(logger, options.executablePath));
    auto& commands =
        registry.registerSingleton<CommandService>(std::make_shared<CommandService>(logger, messenger));

    ServerProcessService::Options processOptions =
        ServerProcessService::Options::forExecutable(options.executablePath, options.home);
    // Replaces the programs that forExecutable put there, so the process service runs the same
    // ones as the service manager.
    processOptions.programs = registry.get<SystemPrograms>();
    auto& serverProcess =
        registry.registerSingleton<ServerProcessService>(std::make_shared<ServerProcessService>(
            logger, processRunner, registry.get<ServiceManager>(), processOptions));

    registry.registerSingleton<TrayService>(std::make_shared<TrayService>(
        logger, registry.get<StatusItem>(), resources.assets().path(TrayService::kIconAsset)));
    // The version is passed as a function, not as a value, so it is read when the update service
    // calls it.
    registry.registerSingleton<UpdateService>(std::make_shared<UpdateService>(
        logger, registry.get<HttpClient>(), endpoints.updateVersionFileUrl, &bundleVersion));
    // Kept as a reference because the network information below is built with this same service.
    auto& vpn = registry.registerSingleton<VpnService>(
        std::make_shared<VpnService>(logger, registry.get<NetworkInterfaceLister>()));
    registry.registerSingleton<NetworkInfoService>(std::make_shared<NetworkInfoService>(
        logger, vpn, registry.get<NetworkInterfaceLister>(), processRunner, options.systemFiles));
    AutoStartService::Options autoStartOptions = AutoStartService::Options::forThisProcess();
    // The path and the home directory come from the options, not from the process, so autostart,
    // mode detection and the daemon's handling agree on them, also when a caller passes others.
    autoStartOptions.executablePath = options.executablePath;
    autoStartOptions.home = options.home;
    auto& autoStart = registry.registerSingleton<AutoStartService>(std::make_shared<AutoStartService>(
        logger, appMode, preferences, messenger, registry.get<ServiceManager>(), registry.get<GuiLoginItem>(),
        processRunner, autoStartOptions));
    // Before the server, whose standalone form is built with it.
    auto& settings = registry.registerSingleton<SettingsService>(
        std::make_shared<SettingsService>(logger, preferences, appMode));
    // The standalone mode's daemon carries commands out itself, with nobody here to cancel them.
    commands.setDelaySource([&settings, &appMode] {
        // Evaluated on each request for the delay, so a changed setting or a mode detected later
        // takes effect without new wiring. Zero seconds means that commands sent from here are not
        // held back.
        return appMode.isStandalone() ? std::chrono::seconds(0) : settings.powerDelay();
    });
    // The process service, the settings and autostart go in together for the standalone form, so
    // those three must be registered above.
    auto& commandServer = registry.registerSingleton<TcpServerService>(std::make_shared<TcpServerService>(
        logger, commands, appMode, TcpServerService::StandaloneServices{serverProcess, settings, autoStart}));
    // Comes after the server, process and settings services because it connects them. The links
    // hold references, so these objects must stay registered for as long as the links can fire.
    wirePhones(
        registry.registerSingleton<PhonesService>(std::make_shared<PhonesService>(logger, preferences)),
        commandServer, serverProcess, settings, appMode);
    // Kept as a reference so that it can follow the web remote, which is itself built with the
    // server and therefore comes later.
    auto& discovery = registry.registerSingleton<DiscoveryService>(std::make_shared<DiscoveryService>(
        logger, registry.get<ServiceAnnouncer>(), commandServer, appMode,
        registry.get<NetworkInterfaceLister>(), DiscoveryService::Options::forThisComputer()));
    WebRemoteService::Options webRemote;
    // The pages and the translations are both found through the bundle's assets, so the web remote
    // uses the same translation files as the bundle carries.
    webRemote.webDir = resources.assets().path(QStringLiteral("web"));
    webRemote.translationsDir = resources.assets().path(QStringLiteral("assets/translations"));
    auto& webRemoteService = registry.registerSingleton<WebRemoteService>(std::make_shared<WebRemoteService>(
        logger, preferences, commandServer, appMode, settings, std::move(webRemote)));
    // Browsers on the network find the web remote as a web server while it serves.
    discovery.followWebRemote(webRemoteService);
    // Nothing above awaits, but this makes the function a coroutine: a throw from a registration
    // is stored in the task and reaches whoever awaits it. A caller that drops the task would not
    // see the failure.
    co_return;
}
