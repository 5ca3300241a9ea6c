/*
 * Sets up one application over a temporary folder, drives its server state machine and takes it
 * down again. The constructor writes the files and preferences, start() registers the fakes and
 * then runs the application's own set-up over them, and mount() builds the screens; that order is
 * required, since each stage reads what the one before left. The receive and start calls need a
 * mounted root: they add events to the server bloc and run the event loop until its state shows
 * the result. The environment variables and the QSettings path belong to the whole process, so
 * worlds have to follow one another, not overlap.
 */
#include "tools/screenshots/SceneWorld.h"

#include "app/config/DesktopAppConfig.h"
#include "app/core/AppModeService.h"
#include "app/core/AppVersion.h"
#include "app/core/Dependencies.h"
#include "app/core/StartupFlags.h"
#include "app/core/StartupService.h"
#include "app/presentation/frame/HalvaneDesktop.h"
#include "app/services/autostart/AutoStartService.h"
#include "app/services/autostart/GuiLoginItem.h"
#include "app/services/resources/BundleResources.h"
#include "app/services/settings/SettingsService.h"
#include "app/services/standalone/ServiceManager.h"
#include "app/services/standalone/SystemdServiceManager.h"
#include "app/services/system/SystemForms.h"
#include "app/services/theme/ThemeService.h"
#include "app/state/BlocsWrapper.h"
#include "app/state/server/ServerBloc.h"
#include "app/state/settings/SettingsBloc.h"
#include "foundation/di/FoundationDependencies.h"
#include "foundation/locales/LocalizationFacility.h"
#include "foundation/services/LoggerService.h"
#include "platform/AssetLocator.h"
#include "platform/InertServiceAnnouncer.h"
#include "platform/MessageValue.h"
#include "platform/PreferencesStore.h"
#include "platform/QtWindowManager.h"
#include "platform/StandardMessageCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <cstdio>
#include <exception>

namespace {

// Lets the registry hold an object it does not own: the deleter does nothing, so the owner must
// keep the object alive. _messenger is declared before _registry and therefore destroyed after it.
template <typename T> std::shared_ptr<T> borrowed(T& object) {
    return std::shared_ptr<T>(&object, [](T*) {});
}

// Every program a service could start is one this system does not have.
SystemPrograms absentPrograms(const QString& directory) {
    // Gives a full path such as <folder>/pgrep, so no search through PATH can find the machine's
    // real program.
    const auto absent = [&directory](const char* name) {
        return directory + QLatin1Char('/') + QLatin1String(name);
    };
    return {.pgrep = absent("pgrep"),
            .osascript = absent("osascript"),
            .launchctl = absent("launchctl"),
            .socketfilterfw = absent("socketfilterfw"),
            .pkexec = absent("pkexec"),
            .sh = absent("sh"),
            .systemctl = absent("systemctl"),
            .cp = absent("cp"),
            .chmod = absent("chmod"),
            .chown = absent("chown")};
}

// Drives a coroutine to its end on the event loop; what it throws is said, not thrown on (the
// picture then shows what the application shows after such a failure).
QCoro::Task<void> settled(QCoro::Task<void> task) {
    // The task is a by-value parameter, so this coroutine's frame keeps it alive until it has
    // finished. Only exceptions derived from std::exception stop here.
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "scene set-up: %s\n", error.what());
    }
}

// Blocks the caller while a nested event loop runs, which lets the plain function start() take
// asynchronous steps one after another. There is no time limit: a task that never ends never
// returns.
void run(QCoro::Task<void> task) {
    QCoro::waitFor(settled(std::move(task)));
}

NetworkInterfaceEntry entry(const QString& name, const QString& address) {
    return {name, {QHostAddress(address)}};
}

const QString kNewerVersion = QStringLiteral("2.3.1");
const QString kWiredAddress = QStringLiteral("192.168.1.20");
const QByteArray kWiredMac = "a4:83:e7:2b:9c:01";
// The columns are separated by tabs, as in Linux's route table. The header is written even when no
// route follows.
const QByteArray kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

} // namespace

SceneWorld::SceneWorld(Options options, const QString& assetsDir, const QString& language, bool darkTheme)
    : _options(std::move(options)) {
    // Preferences, the daemon's configuration and the autostart entry all go into this home.
    qputenv("HOME", QFile::encodeName(_files.filePath("home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(_files.filePath("home/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(_files.filePath("home/.local/share")));
    QDir().mkpath(_files.filePath("home/.config"));
    // QSettings reads the configuration folder once per process: point it at this home.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _files.filePath("home/.config"));

    // A bundle of our own: standalone when it holds the marker beside a daemon.
    const QString contents = _files.filePath("bundle/Halvane Desktop.app/Contents");
    _executable = contents + QStringLiteral("/MacOS/Halvane Desktop");
    writeFile(_executable, {});
    // Its resources are the source tree's assets and guide.
    _resources = contents + QStringLiteral("/Resources");
    // QFile::link() makes no parent folders, so this one must exist first. The targets are made
    // absolute because a relative one would be resolved from the link's own folder.
    QDir().mkpath(_resources);
    QFile::link(QDir(assetsDir).absolutePath(), _resources + QStringLiteral("/assets"));
    QFile::link(QDir(assetsDir + QStringLiteral("/../packaging/resources/docs")).absolutePath(),
                _resources + QStringLiteral("/docs"));
    if (_options.standalone) {
        writeFile(contents + QStringLiteral("/Resources/standalone.mode"), {});
        writeFile(AppModeService::bundledServerPath(contents), {});
    }
    writeSystemFiles();

    QtPreferencesStore preferences;
    // Both saves have run by the time the list is built, so a failure of the first does not keep
    // the second from being tried. A failure is reported and the scene goes on.
    for (const Result<void>& saved :
         {preferences.setString(LocalizationFacility::kSavedLocaleKey, language),
          preferences.setString(ThemeService::kThemeModeKey,
                                darkTheme ? QStringLiteral("dark") : QStringLiteral("light"))}) {
        if (!saved)
            std::fprintf(stderr, "scene settings not saved: %s\n", qPrintable(saved.reason()));
    }
}

SceneWorld::~SceneWorld() {
    // The screens go first, while the services they use are still registered.
    unmount();
    // Repeated here because unmount() returns early when nothing is mounted. The cast relies on
    // start() having registered a SceneHttpClient under this type.
    if (_registry.isRegistered<HttpClient>())
        static_cast<SceneHttpClient&>(_registry.get<HttpClient>()).releaseAll();
    // The condition never holds, so this simply runs the event loop for about 20 ms and lets work
    // already queued finish before the members are destroyed.
    waitUntil([] { return false; }, std::chrono::milliseconds(20));
    _otherProgram.close();
    // This flag lives outside the world, so it is put back for whatever runs next in the process.
    startup::setAnotherUsersCopyRuns(false);
}

void SceneWorld::writeFile(const QString& path, const QByteArray& content) {
    // Opening a file for writing does not create its folders, so callers can name deep paths
    // without preparing them.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

void SceneWorld::writeSystemFiles() {
    const QString system = _files.filePath("system-files");
    // Filled through this plain pointer first; the shared pointer made at the registration below
    // takes ownership.
    auto* lister = new SceneInterfaceLister;
    QByteArray routes = kRouteHeader;
    if (_options.network == Network::wired) {
        lister->entries.append(entry(QStringLiteral("eth0"), kWiredAddress));
        writeFile(system + QStringLiteral("/sys/class/net/eth0/type"), "1\n");
        writeFile(system + QStringLiteral("/sys/class/net/eth0/address"), kWiredMac + '\n');
        // In sysfs a device entry marks an interface with hardware behind it; the tunnel below
        // gets none.
        QDir().mkpath(system + QStringLiteral("/sys/class/net/eth0/device"));
        routes += "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    } else if (_options.network == Network::wifi) {
        // A wireless card: no MAC to wake it by.
        lister->entries.append(entry(QStringLiteral("wlan0"), kWiredAddress));
        writeFile(system + QStringLiteral("/sys/class/net/wlan0/type"), "1\n");
        writeFile(system + QStringLiteral("/sys/class/net/wlan0/address"), "3c:a9:f4:5e:12:7b\n");
        QDir().mkpath(system + QStringLiteral("/sys/class/net/wlan0/wireless"));
        routes += "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
    }
    // The tunnel adds no line to the route table, so the default route stays with the card, or
    // stays absent when there is no network.
    if (_options.vpn) {
        // With vpnAddress off, the IPv4 address is replaced by an IPv6 one, so the interface still
        // has an entry but no IPv4 address.
        NetworkInterfaceEntry tunnel = entry(QStringLiteral("wg0"), QStringLiteral("10.8.0.2"));
        if (!_options.vpnAddress)
            tunnel.addresses = {QHostAddress(QStringLiteral("fd00:8::2"))};
        lister->entries.append(tunnel);
        writeFile(system + QStringLiteral("/sys/class/net/wg0/type"), "65534\n");
    }
    writeFile(system + QStringLiteral("/proc/net/route"), routes);
    _registry.registerSingleton<NetworkInterfaceLister>(std::shared_ptr<NetworkInterfaceLister>(lister));
    // A picture announces nothing on the network of the machine that draws it.
    _registry.registerSingleton<ServiceAnnouncer>(std::make_shared<InertServiceAnnouncer>());
}

void SceneWorld::answerAsTheHost() {
    // The host's side of the bridge for what the screens ask of it: the Dock (nothing to do
    // here) and the login item, there when the scene's user asked for it.
    const QString prefix = QStringLiteral("halvane.bridge.halvane_desktop_app.");
    // Each answer is a list of one element: the value, or null where there is nothing to return.
    // The channel names must match the application's exactly, or its call finds no handler.
    const std::pair<QString, MessageValue> answers[] = {
        {prefix + QStringLiteral("AppLifecycleApi.showInDock"), MessageValue::list({nullptr})},
        {prefix + QStringLiteral("AppLifecycleApi.hideFromDock"), MessageValue::list({nullptr})},
        {prefix + QStringLiteral("LaunchAtStartupApi.launchAtStartupIsEnabled"),
         MessageValue::list({_options.guiAutoStart})},
        {prefix + QStringLiteral("LaunchAtStartupApi.launchAtStartupSetEnabled"),
         MessageValue::list({nullptr})},
    };
    for (const auto& [channel, answer] : answers) {
        // Encoded once and captured by value, because the handler is called long after this loop's
        // variables are gone.
        const QByteArray encoded = StandardMessageCodec().encode(answer);
        _messenger.setMessageHandler(channel,
                                     [encoded](const QByteArray&, BinaryReply reply) { reply(encoded); });
    }
}

void SceneWorld::start() {
    // Set before StartupService::init(), whose probe is to find it. The false case is written too.
    startup::setAnotherUsersCopyRuns(_options.anotherUsersCopyRuns);
    answerAsTheHost();
    const QString absent = _files.filePath("no-such-programs");
    const SystemPrograms programs = absentPrograms(absent);
    // What registerPlatformServices registers, with the operating system's side faked.
    _registry.registerSingleton<BinaryMessenger>(borrowed(_messenger));
    _registry.registerSingleton<SystemPrograms>(std::make_shared<SystemPrograms>(programs));
    // The reference is kept because the login item below is built on this same runner.
    auto& processRunner = _registry.registerSingleton<ProcessRunner>(std::make_shared<SceneProcessRunner>());
    _registry.registerSingleton<ServiceManager>(
        std::make_shared<SystemdServiceManager>(_files.filePath("systemd"), programs));
    // The Linux form is fixed, whatever system draws the pictures, and the entry is made for the
    // executable in the temporary bundle.
    _registry.registerSingleton<GuiLoginItem>(
        std::shared_ptr<GuiLoginItem>(guiLoginItemFor(OsForm::Linux, processRunner, _executable, programs)));
    auto http = std::make_shared<SceneHttpClient>();
    switch (_options.update) {
    case Options::Update::upToDate:
        http->latestVersion = bundleVersion();
        break;
    case Options::Update::newer:
        http->latestVersion = kNewerVersion;
        break;
    // Neither case gives the client a version. They part further down: slow still gets an update
    // address to ask, while notSetUp leaves that address empty.
    case Options::Update::slow:
    case Options::Update::notSetUp:
        break;
    }
    _registry.registerSingleton<HttpClient>(http);
    _registry.registerSingleton<UrlOpener>(std::make_shared<SceneUrlOpener>());
    auto statusItem = std::make_shared<SceneStatusItem>();
    // The registry owns the item and this pointer only looks at it, so statusItem() may be called
    // only after start().
    _statusItem = statusItem.get();
    _registry.registerSingleton<StatusItem>(statusItem);
    const BundleResources resources{AssetLocator(_resources)};
    _registry.registerSingleton<BundleResources>(std::make_shared<BundleResources>(resources));
    _registry.registerSingleton<AssetLocator>(std::make_shared<AssetLocator>(resources.assets()));
    Endpoints endpoints;
    // Loopback only, and never fetched: the fake client answers.
    if (_options.update != Options::Update::notSetUp)
        endpoints.updateVersionFileUrl = QUrl(QStringLiteral("http://127.0.0.1/halvane/version.txt"));
    endpoints.supportEmail = QStringLiteral("support@example.invalid");
    endpoints.downloadPageUrl = QUrl(QStringLiteral("https://download.example.invalid/halvane"));
    if (_options.storePages) {
        endpoints.playStoreUrl = QUrl(QStringLiteral("https://play.example.invalid/halvane"));
        endpoints.appStoreUrl = QUrl(QStringLiteral("https://apps.example.invalid/halvane"));
    }
    _registry.registerSingleton<Endpoints>(std::make_shared<Endpoints>(endpoints));

    // Each step has ended before the next begins, as the later ones use services the earlier ones
    // registered. The logger's sink is removed in between, before the application's own services
    // are built.
    run(configureFoundationDependencies(desktopAppConfig(endpoints), _registry));
    _registry.get<LoggerService>().setSink(nullptr);
    DependencyOptions dependencyOptions;
    dependencyOptions.executablePath = _executable;
    dependencyOptions.home = _files.filePath("home");
    // This must name the folder writeSystemFiles() filled, or the interfaces in the lister have no
    // matching files.
    dependencyOptions.systemFiles = SystemFileReader(_files.filePath("system-files"));
    run(configureDependencies(_registry, dependencyOptions));
    run(StartupService::init(_registry));

    // The user's earlier choices, made through the services as the screens make them.
    auto& settings = _registry.get<SettingsService>();
    if (_options.migrationNoticeShown)
        run(settings.setMigrationPopupShown());
    // A delay of 0 is not stored, so the setting keeps the value it has without a user's choice.
    if (_options.powerDelaySeconds > 0)
        settings.setPowerDelay(std::chrono::seconds(_options.powerDelaySeconds));
    // The lambda awaits the call and drops its result, which gives run() the Task<void> it takes.
    // The service is passed as a parameter, so the coroutine's frame holds the reference itself.
    if (_options.guiAutoStart)
        run([](AutoStartService& autoStart) -> QCoro::Task<void> {
            co_await autoStart.enableGuiAutoStart();
        }(_registry.get<AutoStartService>()));
}

HalvaneDesktop* SceneWorld::mount(QWidget& window) {
    _windowManager = std::make_unique<QtWindowManager>(window);
    // Registered before the services are collected from the registry for the root screen.
    // _windowManager stays the owner.
    _registry.registerSingleton<WindowManager>(borrowed(static_cast<WindowManager&>(*_windowManager)));
    _root = HalvaneDesktop::mount(window, _registry,
                                  HalvaneDesktop::Services::fromRegistry(_registry, _messenger));
    // The stored settings and the first network query arrive.
    waitUntil([this] {
        // The state is fetched anew at each check. Without a network no address will arrive, so
        // waiting for one would use up the full five seconds. The root is returned even if the
        // wait runs out.
        const ServerState& state = _root->blocs()->serverBloc().state();
        return !_root->blocs()->settingsBloc().state().isLoading() &&
               (_options.network == Network::none || state.ipAddress().has_value());
    });
    return _root;
}

void SceneWorld::unmount() {
    if (!_root)
        return;
    // Comes before close(), because run() waits for the close without a limit.
    if (_registry.isRegistered<HttpClient>())
        static_cast<SceneHttpClient&>(_registry.get<HttpClient>()).releaseAll();
    run(_root->blocs()->close());
    // _root is null before the deletion begins, so a second call, such as the destructor's after
    // main() has unmounted, returns at once.
    delete std::exchange(_root, nullptr);
}

void SceneWorld::receiveLogs(const QList<LogEntry>& entries) {
    ServerBloc& bloc = _root->blocs()->serverBloc();
    for (const LogEntry& entry : entries)
        bloc.add(OnLogReceived(entry));
    // An empty list has no last entry to wait for, and last() may not be called on one.
    if (entries.isEmpty())
        return;
    // Adding an event does not change the state at once. The entries go in oldest first, so the
    // last one's timestamp at the end of the log shows that the batch has arrived.
    waitUntil([&bloc, &entries] {
        const QList<LogEntry>& logs = bloc.state().logs();
        return !logs.isEmpty() && logs.last().timestamp() == entries.last().timestamp();
    });
}

void SceneWorld::receiveStatus(ServerStatus status) {
    ServerBloc& bloc = _root->blocs()->serverBloc();
    // Changes only what the state machine believes; no server is started or stopped, which is how
    // a passing status can be held for a picture.
    bloc.add(OnServerStatusChanged(status));
    waitUntil([&bloc, status] { return bloc.state().status() == status; });
}

ServerStatus SceneWorld::startServer() {
    ServerBloc& bloc = _root->blocs()->serverBloc();
    bloc.add(OnStartServer());
    // An error ends the wait too, so a busy port does not cost the whole limit. If the limit
    // passes, the status returned may be neither of the two, so callers must compare it.
    waitUntil([&bloc] {
        const ServerStatus status = bloc.state().status();
        return status == ServerStatus::running || status == ServerStatus::error;
    });
    return bloc.state().status();
}

bool SceneWorld::occupyPort() {
    // Read from the settings rather than fixed, so it is the port the application will try. The
    // socket stays open until the destructor closes it; false means that it could not listen.
    const int port = _registry.get<SettingsService>().port();
    return _otherProgram.listen(QHostAddress::AnyIPv4, quint16(port));
}

bool SceneWorld::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns without handling
    // events, and one met in the last turn still counts. A turn handles events for up to about 10
    // ms and sleeps 2 ms, so the limit can be overrun slightly. A condition that is always false
    // makes a plain delay.
    while (!done()) {
        if (clock.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}
