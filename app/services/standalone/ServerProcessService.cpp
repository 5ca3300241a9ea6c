#include "app/services/standalone/ServerProcessService.h"

#include "app/core/AppModeService.h"
#include "app/services/standalone/ServiceManager.h"
#include "contract/ConfigFile.h"
#include "contract/Protocol.h"
#include "contract/ServerConfig.h"
#include "foundation/services/LoggerService.h"
#include "platform/ProcessRunner.h"
#include "platform/SocketReads.h"

#include <QCoroAbstractSocket>
#include <QCoroTimer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

const QString tag = QStringLiteral("ServerProcessService");
constexpr std::chrono::milliseconds stopConnectTimeout{3000};
constexpr std::chrono::milliseconds stopLinger{500};
constexpr std::chrono::milliseconds checkSettleInterval{10};
constexpr std::chrono::milliseconds probeConnectTimeout{1000};
constexpr std::chrono::milliseconds probeReplyTimeout{3000};
constexpr std::chrono::milliseconds minimumProbeWait{200};

// The port in the daemon's configuration, read by the daemon's own parser.
int portFromConfig(const QByteArray& json) {
    const auto config = contract::ServerConfig::parse(std::string_view(json.constData(), json.size()));
    return config ? config->listenPort() : contract::kDefaultPort;
}

// Whether a server answers the old protocol's status word on host:port. That word leaves no line
// in the daemon's log, so the check can run with every tick. Touches nothing of the service: it
// may finish after the service is gone.
QCoro::Task<bool> answersStatusProbe(QString host, int port,
                                     std::chrono::milliseconds replyTimeout = probeReplyTimeout) {
    const QByteArray question = contractBytes(contract::kLegacyStatusWord);
    const QByteArray answer = contractBytes(contract::kLegacyOnlineReply);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(host), quint16(port));
    if (!co_await qCoro(socket).waitForConnected(probeConnectTimeout))
        co_return false;
    socket.write(question);
    QByteArray reply;
    while (reply.size() < answer.size() && co_await waitForBytes(socket, replyTimeout))
        reply += socket.readAll();
    reply += socket.readAll();
    socket.abort();
    co_return reply == answer;
}

} // namespace

ServerProcessService::Options ServerProcessService::Options::forExecutable(const QString& executablePath,
                                                                           const QString& home,
                                                                           const QString& programData) {
    Options options;
    options.serverPath = serverPathFor(executablePath);
    options.logFilePath = logFilePathFor(options.serverPath, home, programData);
    options.daemonConfigPath = QString::fromStdString(contract::configFilePath(home.toStdString()));
    return options;
}

ServerProcessService::ServerProcessService(LoggerService& logger, ProcessRunner& processRunner,
                                           ServiceManager& serviceManager, Options options, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _processRunner(processRunner)
    , _serviceManager(serviceManager)
    , _options(std::move(options)) {
    _monitorTimer.setInterval(_options.monitorInterval);
    connect(&_monitorTimer, &QTimer::timeout, this, &ServerProcessService::onMonitorTick);
}

QString ServerProcessService::serverPathFor(const QString& executablePath) {
    if (const QString bundled = AppModeService::macOSServerPath(executablePath); !bundled.isEmpty())
        return bundled;
    return QFileInfo(executablePath).absolutePath() + u'/' + processName;
}

QString ServerProcessService::logFilePathFor(const QString& serverPath, const QString& home,
                                             const QString& programData) {
    const std::string daemonLog = contract::logFilePath(home.toStdString(), programData.toStdString());
    if (!daemonLog.empty())
        return QString::fromStdString(daemonLog);
    // The daemon writes no file then; beside it is where a user would look.
    return QFileInfo(serverPath).absolutePath() + u'/' + contractText(contract::kLogFileName);
}

QCoro::Task<void> ServerProcessService::init() {
    co_await checkServerStatus();
    _logger.log(QStringLiteral("✅ ServerProcessService initialized"), tag, LogLevel::success);
}

// --- start and stop ---------------------------------------------------------------------------

QCoro::Task<void> ServerProcessService::startServer(RequestedBy requestedBy) {
    const quint64 operation = ++_operations;
    if (_status == ServerStatus::running || _status == ServerStatus::starting) {
        addLog(QStringLiteral("Server is already running"));
        co_return;
    }
    if (co_await findDaemon() == Presence::answering) {
        noteRunningPort();
        setStatus(ServerStatus::running);
        addLog(QStringLiteral("Server already running externally"));
        _logger.log(QStringLiteral("🔍 Server already running externally"), tag, LogLevel::info);
        startLogFileMonitoring();
        co_return;
    }

    setStatus(ServerStatus::starting);
    addLog(QStringLiteral("Starting server..."));
    _logger.log(QStringLiteral("🚀 Starting server on port %1...").arg(_port), tag, LogLevel::info);
    Result<void> started;
    try {
        // Not co_await inside ?: — g++ 12 miscompiles it.
        if (_serviceManager.definitionExists())
            started = co_await startViaServiceManager(requestedBy);
        else
            started = co_await startViaProcess(operation);
    } catch (const std::exception& unexpected) {
        started = Failure{QString::fromUtf8(unexpected.what())};
    }
    if (!started) {
        addLog(QStringLiteral("Error starting server: %1").arg(started.reason()));
        setStatus(ServerStatus::error);
        _logger.log(QStringLiteral("❌ Error starting server: %1").arg(started.reason()), tag,
                    LogLevel::error);
    }
}

QCoro::Task<void> ServerProcessService::confirmServiceStart() {
    const quint64 operation = ++_operations;
    setStatus(ServerStatus::starting);
    addLog(QStringLiteral("Starting server..."));
    _logger.log(QStringLiteral("🚀 Starting server on port %1...").arg(_port), tag, LogLevel::info);
    _runningPort = daemonConfigPort();
    co_await confirmStartedByServiceManager(operation);
}

QCoro::Task<Result<void>> ServerProcessService::startViaServiceManager(RequestedBy requestedBy) {
    const quint64 operation = _operations;
    // The daemon reads its port from the configuration as it starts.
    _runningPort = daemonConfigPort();
    const ProgramCall start = _serviceManager.startCall(requestedBy);
    const ProcessResult launched = co_await _processRunner.run(start.program, start.arguments);
    if (!launched.started)
        co_return Failure{launched.errorString};
    const QString manager = _serviceManager.name();
    if (launched.crashed || launched.exitCode != 0) {
        // Mostly polkit refusing a user without an administrator's consent.
        const QString said = QString::fromUtf8(launched.standardError).trimmed().section(u'\n', 0, 0);
        const QString why = said.isEmpty() ? QStringLiteral("exit code %1").arg(launched.exitCode) : said;
        const ProgramCall asked = _serviceManager.startCall(RequestedBy::person);
        const QString command =
            QStringLiteral("sudo %1 %2").arg(QFileInfo(asked.program).fileName(), asked.arguments.join(u' '));
        // Only a start the person asked for may show a password prompt.
        const QString orPressStart = requestedBy == RequestedBy::person
                                         ? QString()
                                         : QStringLiteral(", or press Start to be asked for a password");
        setStatus(ServerStatus::error);
        addLog(
            QStringLiteral("%1 refused to start the server (%2). Start it as an administrator with \"%3\"%4.")
                .arg(manager, why, command, orPressStart));
        _logger.log(QStringLiteral("❌ %1 refused to start the server: %2").arg(manager, why), tag,
                    LogLevel::error);
        co_return {};
    }
    co_await confirmStartedByServiceManager(operation);
    co_return {};
}

QCoro::Task<void> ServerProcessService::confirmStartedByServiceManager(quint64 operation) {
    QPointer<ServerProcessService> alive(this);
    const bool answering = co_await waitUntilAnswering(*_runningPort);
    // A stop while we waited has settled the status.
    if (!alive || operation != _operations)
        co_return;
    const QString manager = _serviceManager.name();
    if (answering) {
        setStatus(ServerStatus::running);
        addLog(QStringLiteral("Server started via %1").arg(manager));
        _logger.log(QStringLiteral("✅ Server started via %1").arg(manager), tag, LogLevel::success);
        startLogFileMonitoring();
    } else {
        setStatus(ServerStatus::error);
        addLog(QStringLiteral("Failed to start server via %1").arg(manager));
    }
}

QCoro::Task<Result<void>> ServerProcessService::startViaProcess(quint64 operation) {
    const QString path = _options.serverPath;
    if (!QFileInfo(path).isFile()) {
        addLog(QStringLiteral("Server not found at: %1").arg(path));
        setStatus(ServerStatus::error);
        _logger.log(QStringLiteral("❌ Server not found at %1").arg(path), tag, LogLevel::error);
        co_return {};
    }
    const int port = daemonConfigPort();
    _runningPort = port;
    // The child inherits our environment, HOME included, so it reads the configuration we wrote
    // and writes the log we follow.
    const Result<qint64> pid = _processRunner.startDetachedWithPid(path, {}, QFileInfo(path).absolutePath());
    if (!pid)
        co_return Failure{pid.reason()};
    QPointer<ServerProcessService> alive(this);
    const bool answering = co_await waitUntilAnswering(port);
    if (!alive || operation != _operations)
        co_return {};
    if (!answering) {
        // Mostly the port taken by another program: the daemon then ends at once.
        setStatus(ServerStatus::error);
        addLog(QStringLiteral("Server did not answer on port %1").arg(port));
        _logger.log(QStringLiteral("❌ Server did not answer on port %1 (PID: %2)").arg(port).arg(*pid), tag,
                    LogLevel::error);
        co_return {};
    }
    setStatus(ServerStatus::running);
    addLog(QStringLiteral("Server started on port %1").arg(_port));
    _logger.log(QStringLiteral("✅ Server started (PID: %1)").arg(*pid), tag, LogLevel::success);
    startLogFileMonitoring();
    co_return {};
}

QCoro::Task<void> ServerProcessService::stopServer() {
    ++_operations;
    stopLogFileMonitoring();
    if (!co_await isProcessRunning()) {
        _runningPort.reset();
        setStatus(ServerStatus::stopped);
        addLog(QStringLiteral("Server is not running"));
        co_return;
    }

    setStatus(ServerStatus::stopping);
    addLog(QStringLiteral("Stopping server..."));
    _logger.log(QStringLiteral("⏹️ Stopping server..."), tag, LogLevel::info);
    try {
        // Where the daemon listens, not where the next start will have it listen.
        co_await sendStopCommand(_runningPort.value_or(_port));
        _runningPort.reset();
        setStatus(ServerStatus::stopped);
        addLog(QStringLiteral("Server stopped"));
        _logger.log(QStringLiteral("✅ Server stopped"), tag, LogLevel::success);
    } catch (const std::exception& failure) {
        _logger.log(QStringLiteral("⚠️ Error stopping server: %1").arg(QString::fromUtf8(failure.what())),
                    tag, LogLevel::warning);
        setStatus(ServerStatus::error);
    }
}

QCoro::Task<void> ServerProcessService::sendStopCommand(int port) {
    // Never through the service manager and never a kill: the daemon ends itself in order.
    const QByteArray stopMessage = QByteArray::fromStdString(contract::stopMessage());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(_options.daemonHost), quint16(port));
    QString failure;
    if (!co_await qCoro(socket).waitForConnected(stopConnectTimeout)) {
        failure = socket.errorString();
    } else if (socket.write(stopMessage) != stopMessage.size()) {
        failure = socket.errorString();
    } else {
        socket.flush();
        co_await QCoro::sleepFor(stopLinger);
    }
    socket.abort();
    if (!failure.isEmpty())
        _logger.log(QStringLiteral("⚠️ Could not send stop command: %1").arg(failure), tag,
                    LogLevel::warning);
}

QCoro::Task<void> ServerProcessService::dispose() {
    stopLogFileMonitoring();
    co_await stopServer();
    // Ticks start status checks without waiting for them; none is left pending when we are done.
    while (_checksInFlight > 0)
        co_await QCoro::sleepFor(checkSettleInterval);
    _closed = true;
}

// --- finding the daemon -----------------------------------------------------------------------

QCoro::Task<bool> ServerProcessService::isProcessRunning() {
    QPointer<ServerProcessService> alive(this);
    const QStringList arguments{QStringLiteral("-x"), processName};
    const ProcessResult check = co_await _processRunner.run(_options.programs.pgrep, arguments);
    if (!check.started) {
        if (alive)
            _logger.log(QStringLiteral("⚠️ Error checking process: %1").arg(check.errorString), tag,
                        LogLevel::warning);
        co_return false;
    }
    co_return !QString::fromUtf8(check.standardOutput).trimmed().isEmpty();
}

QCoro::Task<ServerProcessService::Presence> ServerProcessService::findDaemon() {
    QPointer<ServerProcessService> alive(this);
    const bool processRuns = co_await isProcessRunning();
    if (!alive)
        co_return Presence::absent;
    const int port = expectedPort();
    Presence presence = Presence::absent;
    if (processRuns)
        presence =
            co_await answersStatusProbe(_options.daemonHost, port) ? Presence::answering : Presence::silent;
    if (alive)
        reportSilent(presence, port);
    co_return presence;
}

QCoro::Task<bool> ServerProcessService::daemonAnswers() {
    co_return co_await findDaemon() == Presence::answering;
}

QCoro::Task<bool> ServerProcessService::waitUntilAnswering(int port) {
    const QString host = _options.daemonHost;
    const std::chrono::milliseconds pollInterval = _options.answerPollInterval;
    const QDeadlineTimer deadline(_options.answerLimit);
    for (;;) {
        // A daemon that takes the connection but stays silent must not hold us past the limit.
        const auto left = std::chrono::milliseconds(deadline.remainingTime());
        if (co_await answersStatusProbe(host, port, std::clamp(left, minimumProbeWait, probeReplyTimeout)))
            co_return true;
        if (deadline.hasExpired())
            co_return false;
        co_await QCoro::sleepFor(pollInterval);
    }
}

void ServerProcessService::reportSilent(Presence presence, int port) {
    if (presence != Presence::silent) {
        _silentPort.reset();
        return;
    }
    if (_silentPort == port)
        return;
    _silentPort = port;
    const QString message = QStringLiteral("A process named \"%1\" runs but does not answer on port %2")
                                .arg(processName)
                                .arg(port);
    addLog(message);
    _logger.log(QStringLiteral("⚠️ ") + message, tag, LogLevel::warning);
}

QCoro::Task<bool> ServerProcessService::checkServerStatus() {
    // Ticks of the log follower start checks without waiting for them, so this object may be
    // gone, or a start or stop may have settled the status, by the time the check answers.
    QPointer<ServerProcessService> alive(this);
    const quint64 operations = _operations;
    ++_checksInFlight;
    const bool running = co_await findDaemon() == Presence::answering;
    if (!alive)
        co_return running;
    --_checksInFlight;
    if (operations != _operations)
        co_return running;

    if (running && _status == ServerStatus::stopped) {
        noteRunningPort();
        setStatus(ServerStatus::running);
        addLog(QStringLiteral("Server detected as running"));
        _logger.log(QStringLiteral("🔍 Server process detected as running"), tag, LogLevel::info);
        startLogFileMonitoring();
    } else if (!running && _status == ServerStatus::running) {
        _runningPort.reset();
        setStatus(ServerStatus::stopped);
        addLog(QStringLiteral("Server is not running"));
        // An installed service comes back by itself after a crash: keep watching for it, and
        // keep reading the log where we were.
        if (!_serviceManager.definitionExists())
            stopLogFileMonitoring();
    }
    co_return running;
}

int ServerProcessService::daemonConfigPort() const {
    if (_options.daemonConfigPath.isEmpty())
        return defaultPort;
    // The daemon's own careful reader: a FIFO or a huge file in its place cannot stall the window.
    const contract::ConfigFile file =
        contract::readConfigFile(QFile::encodeName(_options.daemonConfigPath).toStdString());
    if (file.status != contract::ConfigFile::Status::read)
        return defaultPort;
    return portFromConfig(QByteArray::fromStdString(file.text));
}

int ServerProcessService::expectedPort() const {
    return _runningPort.value_or(daemonConfigPort());
}

void ServerProcessService::noteRunningPort() {
    if (!_runningPort)
        _runningPort = daemonConfigPort();
}

// --- following the log -----------------------------------------------------------------------

void ServerProcessService::startLogFileMonitoring() {
    // Still following (a service that came back after a crash): read on where we were.
    if (_monitorTimer.isActive())
        return;
    resetReadPosition();
    const QString path = _options.logFilePath;
    _logger.log(QStringLiteral("📄 Looking for log file at: %1").arg(path), tag, LogLevel::info);
    // A daemon started a moment ago may not have created its log yet; the ticks pick it up
    // as soon as it is there.
    if (!QFileInfo::exists(path))
        _logger.log(QStringLiteral("⚠️ Log file not found: %1").arg(path), tag, LogLevel::warning);
    _monitorTimer.start();
    _logger.log(QStringLiteral("📄 Started monitoring log file"), tag, LogLevel::info);
}

void ServerProcessService::stopLogFileMonitoring() {
    _monitorTimer.stop();
    resetReadPosition();
}

void ServerProcessService::onMonitorTick() {
    readNewLogContent();
    // Not awaited: a slow `pgrep` may overlap the next tick.
    checkServerStatus();
}

void ServerProcessService::resetReadPosition() {
    _byteOffset = 0;
    _logIdentity.reset();
    _decoder.resetState();
}

void ServerProcessService::readNewLogContent() {
    QFile file;
    const Result<OpenedFile> opened = openRegularFile(file, _options.logFilePath);
    if (!opened) {
        // A log not written yet is no failure; anything else is said once.
        const bool missing = opened.failure().systemError == std::errc::no_such_file_or_directory;
        if (!missing && opened.reason() != _logReadFailure)
            _logger.log(QStringLiteral("⚠️ Error reading log file: %1").arg(opened.reason()), tag,
                        LogLevel::warning);
        _logReadFailure = missing ? QString() : opened.reason();
        return;
    }
    _logReadFailure.clear();

    const bool firstRead = !_logIdentity;
    if (_logIdentity && (*_logIdentity != opened->identity || opened->size < _byteOffset)) {
        // Rotated, moved aside or truncated: the file under this name is new from its start.
        _logger.log(QStringLiteral("📄 Log file was replaced or truncated, reading it from its start"), tag,
                    LogLevel::info);
        _byteOffset = 0;
        _decoder.resetState();
    }
    _logIdentity = opened->identity;
    const qint64 size = opened->size;
    if (size <= _byteOffset)
        return;

    qint64 start = _byteOffset;
    qint64 skippedLines = 0;
    const bool behind = size - start > maxBytesPerRead;
    if (behind) {
        // Only the last piece is read, from its first whole line; the first read of a log skips
        // its history without a word, a follower that fell behind says how much it skipped.
        const qint64 tailStart = size - maxBytesPerRead;
        if (!firstRead)
            skippedLines = countLines(file, start, tailStart);
        start = tailStart;
        _decoder.resetState();
    }
    file.seek(start);
    QByteArray bytes = file.read(size - start);
    _byteOffset = start + bytes.size();
    if (behind) {
        const qsizetype lineEnd = bytes.indexOf('\n');
        if (!firstRead)
            ++skippedLines; // the line the cut went through
        bytes.remove(0, lineEnd < 0 ? bytes.size() : lineEnd + 1);
    }
    const QString fresh = _decoder.decode(bytes);
    if (!fresh.trimmed().isEmpty() || skippedLines > 0)
        parseServerOutput(fresh, skippedLines, firstRead);
}

qint64 ServerProcessService::countLines(QFile& file, qint64 from, qint64 to) const {
    constexpr qint64 chunk = 1024 * 1024;
    qint64 lines = 0;
    file.seek(from);
    for (qint64 at = from; at < to;) {
        const QByteArray bytes = file.read(std::min(chunk, to - at));
        if (bytes.isEmpty())
            break;
        lines += bytes.count('\n');
        at += bytes.size();
    }
    return lines;
}

void ServerProcessService::parseServerOutput(const QString& text, qint64 skippedLines, bool firstRead) {
    static const QRegularExpression timestamp(
        QStringLiteral(R"(^[0-9]{4}[/-][0-9]{2}[/-][0-9]{2}\s+[0-9]{2}:[0-9]{2}:[0-9]{2}\s*)"));
    QStringList lines = text.split(u'\n');
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    _logger.log(QStringLiteral("📝 Parsing %1 lines").arg(lines.size()), tag, LogLevel::info);
    if (lines.size() > maxLinesPerRead) {
        skippedLines += lines.size() - maxLinesPerRead;
        lines.remove(0, lines.size() - maxLinesPerRead);
    }
    if (skippedLines > 0 && !firstRead)
        addLog(QStringLiteral("… %1 lines skipped").arg(skippedLines));
    for (const QString& line : std::as_const(lines)) {
        // The file's time stamp gives way to the time the line reached us.
        const QString trimmed = line.trimmed();
        const QRegularExpressionMatch stamp = timestamp.match(trimmed);
        const QString message = QString(trimmed).remove(timestamp).trimmed();
        if (message.isEmpty())
            continue;
        addLog(message);
        const QDateTime written = QDateTime::fromString(stamp.captured().trimmed().replace(u'-', u'/'),
                                                        QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        emitDaemonLine(LogEntry(written.isValid() ? LogEntry::Clock::time_point(std::chrono::milliseconds(
                                                        written.toMSecsSinceEpoch()))
                                                  : LogEntry::Clock::now(),
                                message));
    }
}

void ServerProcessService::emitDaemonLine(const LogEntry& line) {
    if (!_closed)
        QMetaObject::invokeMethod(
            this, [this, line] { Q_EMIT daemonLogLine(line); }, Qt::QueuedConnection);
}

Result<void> ServerProcessService::truncateFile(const QString& path) {
    QFile file(path);
    if (!file.resize(0))
        return Failure{file.errorString()};
    return {};
}

void ServerProcessService::clearLogs() {
    if (QFile::exists(_options.logFilePath)) {
        // Only an emptied file may be read from its start again: the old lines would come back.
        if (const Result<void> cleared = _options.truncateLog(_options.logFilePath); !cleared) {
            addLog(QStringLiteral("Could not clear the server log: %1").arg(cleared.reason()));
            _logger.log(QStringLiteral("⚠️ Could not clear the server log: %1").arg(cleared.reason()),
                        tag, LogLevel::warning);
            return;
        }
    }
    resetReadPosition();
}

// --- streams ----------------------------------------------------------------------------------

void ServerProcessService::setStatus(ServerStatus status) {
    _status = status;
    if (!_closed)
        QMetaObject::invokeMethod(
            this, [this, status] { Q_EMIT statusStream(status); }, Qt::QueuedConnection);
}

void ServerProcessService::addLog(const QString& message) {
    if (_closed)
        return;
    const LogEntry entry = LogEntry::now(message);
    QMetaObject::invokeMethod(
        this, [this, entry] { Q_EMIT logStream(entry); }, Qt::QueuedConnection);
}
