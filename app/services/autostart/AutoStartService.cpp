/*
 * Turns automatic start on and off, choosing by the application mode at each call. In the embedded
 * mode one setting, held by the host and reached over the bridge, covers everything, and
 * _isEnabled mirrors it. In the standalone mode there are two separate things: the daemon's
 * definition, tracked by _isEnabled and installed through an external program, and the window's
 * login item, tracked by _guiAutoStartEnabled and backed by a saved wish. init() has to run before
 * enable(), which otherwise refuses; it also restores a login item that is wanted but absent.
 */
#include "app/services/autostart/AutoStartService.h"

#include "app/core/AppModeService.h"
#include "app/services/autostart/GuiLoginItem.h"
#include "app/services/standalone/ServiceManager.h"
#include "foundation/services/LoggerService.h"
#include "platform/PreferencesStore.h"
#include "platform/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <exception>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString tag = QStringLiteral("AutoStartService");

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// From the system, not the environment: the name goes into a rule that grants it a right.
QString loginName() {
    // getpwuid returns null when the user has no entry, which gives an empty name. The record
    // belongs to the C library, so the name is copied out at once.
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

bool writeFile(const QString& path, const QByteArray& content, QString& failure) {
    QFile file(path);
    // QFile buffers writes, so a full disk may show up only at flush(). Without it the error would
    // surface in the destructor, where nobody sees it.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.flush()) {
        failure = file.errorString();
        return false;
    }
    return true;
}

} // namespace

// applicationFilePath() needs the application object, so call this after that has been
// constructed.
AutoStartService::Options AutoStartService::Options::forThisProcess() {
    return {QCoreApplication::applicationFilePath(), qEnvironmentVariable("HOME"), QDir::tempPath(),
            loginName()};
}

AutoStartService::AutoStartService(LoggerService& logger, AppModeService& appMode,
                                   PreferencesStore& preferences, BinaryMessenger& binaryMessenger,
                                   ServiceManager& serviceManager, GuiLoginItem& guiLoginItem,
                                   ProcessRunner& processRunner, Options options, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _appMode(appMode)
    , _preferences(preferences)
    , _launchAtStartupApi(binaryMessenger)
    , _serviceManager(serviceManager)
    , _guiLoginItem(guiLoginItem)
    , _processRunner(processRunner)
    , _options(std::move(options)) {}

QString AutoStartService::macOSServerPath(const QString& executablePath) {
    return AppModeService::macOSServerPath(executablePath);
}

QCoro::Task<void> AutoStartService::init() {
    // Set before the first await and outside the try, so a failed read of the current state does
    // not block a later enable().
    _initialised = true;
    try {
        if (_appMode.isStandalone())
            co_await initStandalone();
        else
            _isEnabled = co_await _launchAtStartupApi.launchAtStartupIsEnabled();
        _logger.log(QStringLiteral("✅ AutoStartService initialized (auto-start: %1)")
                        .arg(_isEnabled ? QStringLiteral("enabled") : QStringLiteral("disabled")),
                    tag, LogLevel::success);
    } catch (const std::exception& error) {
        _logger.log(QStringLiteral("❌ Error initializing AutoStartService: %1").arg(errorText(error)), tag,
                    LogLevel::error);
    }
}

QCoro::Task<void> AutoStartService::initStandalone() {
    _isEnabled = _serviceManager.definitionExists();
    // A wish never saved counts as true, so a first run adds the login item. Once false is saved,
    // the item is not added again here.
    const bool wanted = _preferences.getBool(guiAutoStartKey).value_or(true);
    _guiAutoStartEnabled = co_await _guiLoginItem.exists();
    if (wanted && !_guiAutoStartEnabled)
        co_await enableGuiAutoStart();
}

QCoro::Task<bool> AutoStartService::enable(RequestedBy requestedBy) {
    if (!_initialised) {
        _logger.log(QStringLiteral("❌ Failed to enable auto-start: AutoStartService is not initialized"), tag,
                    LogLevel::error);
        co_return false;
    }
    // The host's answers arrive as BridgeError, the bridge's contract.
    try {
        if (_appMode.isStandalone()) {
            _isEnabled = co_await createDaemon(requestedBy);
        } else {
            co_await _launchAtStartupApi.launchAtStartupSetEnabled(true);
            // Reads the setting back instead of assuming the request took effect; the host's
            // answer is what gets stored and returned.
            _isEnabled = co_await _launchAtStartupApi.launchAtStartupIsEnabled();
        }
        _logger.log(QStringLiteral("🚀 Auto-start enabled"), tag, LogLevel::success);
        if (!_appMode.isStandalone() && _isEnabled)
            _logger.log(
                QStringLiteral("🚀 Halvane Desktop now opens at login, hidden, with the server started; "
                               "Settings → Open at login turns this off"),
                tag, LogLevel::info);
        co_return _isEnabled;
    } catch (const std::exception& error) {
        _logger.log(QStringLiteral("❌ Failed to enable auto-start: %1").arg(errorText(error)), tag,
                    LogLevel::error);
    }
    co_return false;
}

bool AutoStartService::enableOpensAtLogin() const {
    return !_appMode.isStandalone();
}

bool AutoStartService::opensAtLogin() const {
    // In the standalone mode _isEnabled speaks of the daemon, not of the window, so the two flags
    // must not be swapped.
    return _appMode.isStandalone() ? _guiAutoStartEnabled : _isEnabled;
}

QCoro::Task<bool> AutoStartService::setOpensAtLogin(bool enabled) {
    if (_appMode.isStandalone()) {
        if (enabled)
            co_await enableGuiAutoStart();
        else
            co_await disableGuiAutoStart();
        // Returns the state reached, not success: after a request to turn it off, false means it
        // is off and true means the removal failed.
        co_return _guiAutoStartEnabled;
    }
    try {
        co_await _launchAtStartupApi.launchAtStartupSetEnabled(enabled);
        _logger.log(enabled ? QStringLiteral("🚀 Auto-start enabled")
                            : QStringLiteral("🚀 Auto-start disabled"),
                    tag, LogLevel::success);
    } catch (const std::exception& error) {
        _logger.log(QStringLiteral("❌ Failed to change auto-start: %1").arg(errorText(error)), tag,
                    LogLevel::error);
    }
    // Runs after a failed change too, so the result is the host's present setting where it can be
    // read.
    co_await refreshOpensAtLogin();
    co_return _isEnabled;
}

QCoro::Task<void> AutoStartService::refreshOpensAtLogin() {
    if (_appMode.isStandalone()) {
        _guiAutoStartEnabled = co_await _guiLoginItem.exists();
        co_return;
    }
    try {
        _isEnabled = co_await _launchAtStartupApi.launchAtStartupIsEnabled();
    } catch (const std::exception& error) {
        // The last known value stays in _isEnabled when the host cannot be asked.
        _logger.log(QStringLiteral("⚠️ Failed to read auto-start: %1").arg(errorText(error)), tag,
                    LogLevel::warning);
    }
}

QCoro::Task<bool> AutoStartService::createDaemon(RequestedBy requestedBy) {
    // Checked first, so an installed daemon leads to no second installation and no prompt, whoever
    // asked.
    if (_serviceManager.definitionExists())
        co_return true;
    const QString serverPath = macOSServerPath(_options.executablePath);
    if (serverPath.isEmpty())
        co_return false;
    if (!_serviceManager.isAvailable()) {
        _logger.log(QStringLiteral("⚠️ Error creating %1: %2 does not run this system")
                        .arg(_serviceManager.definitionName(), _serviceManager.name()),
                    tag, LogLevel::warning);
        co_return false;
    }
    // A prompt nobody asked for (a hidden start, a new port, a second ask after a refusal)
    // is not shown: the person presses Start to be asked again.
    if (requestedBy != RequestedBy::person) {
        _logger.log(QStringLiteral("⏸️ %1 not created: only a press of Start asks for an administrator")
                        .arg(_serviceManager.definitionName()),
                    tag, LogLevel::info);
        co_return false;
    }
    // Two kinds of failure come back. A Failure means the install program never started, and its
    // reason is logged here; a plain false means it ran and did not succeed, which installDaemon()
    // has already logged.
    const Result<bool> installed = co_await installDaemon(serverPath);
    if (!installed) {
        _logger.log(QStringLiteral("⚠️ Error creating %1: %2")
                        .arg(_serviceManager.definitionName(), installed.reason()),
                    tag, LogLevel::warning);
        co_return false;
    }
    co_return installed.value();
}

// The path is taken by value because the coroutine suspends while the program runs, and a
// reference could outlive the caller's string.
QCoro::Task<Result<bool>> AutoStartService::installDaemon(QString serverPath) {
    // A directory of our own, not a fixed name in a shared temporary directory that another
    // user could have put there first: what it holds is copied into the system as root. It
    // goes away with everything in it when this ends, prompt cancelled or not.
    QTemporaryDir staging(_options.temporaryDirectory + QStringLiteral("/halvane-XXXXXX"));
    if (!staging.isValid())
        co_return Failure{staging.errorString()};
    const QString temporaryDefinition = staging.filePath(_serviceManager.definitionFileName());
    QString failure;
    if (!writeFile(temporaryDefinition, _serviceManager.definitionText(serverPath, _options.home).toUtf8(),
                   failure))
        co_return Failure{failure};
    // The companions go beside the definition, under their own names, since installCall() below is
    // given the definition's path but not theirs. All files must be complete before the program
    // starts.
    for (const StagedFile& companion : _serviceManager.companionFiles(_options.user))
        if (!writeFile(staging.filePath(companion.fileName), companion.content, failure))
            co_return Failure{failure};

    const ProgramCall install = _serviceManager.installCall(temporaryDefinition, serverPath);
    // The staging directory lives in the coroutine's frame, so the files remain in place until the
    // program has ended.
    const ProcessResult result = co_await _processRunner.run(install.program, install.arguments);
    if (!result.started)
        co_return Failure{result.errorString};
    // A crash is tested separately because the exit code carries no meaning then. An exit code of
    // 1, for instance, is logged with the program's error output and gives false.
    if (result.crashed || result.exitCode != 0) {
        _logger.log(QStringLiteral("⚠️ Failed to create %1: %2")
                        .arg(_serviceManager.definitionName(), QString::fromUtf8(result.standardError)),
                    tag, LogLevel::warning);
        co_return false;
    }
    _logger.log(QStringLiteral("✅ %1 created").arg(_serviceManager.definitionTitle()), tag,
                LogLevel::success);
    co_return true;
}

QCoro::Task<bool> AutoStartService::enableGuiAutoStart() {
    const Result<bool> added = co_await _guiLoginItem.add();
    if (!added)
        _logger.log(QStringLiteral("⚠️ Error adding login item: %1").arg(added.reason()), tag,
                    LogLevel::warning);
    // A failed add leaves the flag false, yet the wish is still saved as true. The next init()
    // then finds the item wanted but absent and tries again.
    _guiAutoStartEnabled = added.valueOr(false);
    saveGuiAutoStartWish(true);
    co_return _guiAutoStartEnabled;
}

QCoro::Task<bool> AutoStartService::disableGuiAutoStart() {
    const bool removed = (co_await _guiLoginItem.remove()).ok();
    // If removal fails, the item is taken to be still there and the flag stays true. The wish
    // becomes false either way, so init() will not bring the item back.
    _guiAutoStartEnabled = !removed;
    saveGuiAutoStartWish(false);
    co_return removed;
}

void AutoStartService::saveGuiAutoStartWish(bool wanted) {
    // A failed save is logged and not passed on: the login item has already been changed, and the
    // callers report that result.
    if (const Result<void> saved = _preferences.setBool(guiAutoStartKey, wanted); !saved)
        _logger.log(QStringLiteral("⚠️ Failed to save the login item setting: %1").arg(saved.reason()),
                    tag, LogLevel::warning);
}
