#pragma once

#include "app/core/ContractText.h"
#include "app/models/LogEntry.h"
#include "app/models/RequestedBy.h"
#include "app/models/ServerStatus.h"
#include "app/services/system/SystemPrograms.h"
#include "contract/DaemonFiles.h"
#include "platform/RegularFile.h"
#include "platform/Result.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class LoggerService;
class ProcessRunner;
class ServiceManager;

// Runs the daemon "Halvane Server" in the standalone mode: starts it through the service
// manager when its definition is installed, or as a detached child otherwise; finds it with
// `pgrep` and counts it as running only when it answers a status probe on its port; stops it
// with the stop message on the loopback address; and follows its log file every 2 seconds,
// turning new lines into log entries.
class ServerProcessService : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultPort = contract::kDefaultPort;
    // One read of the log hands on at most this many lines (the window shows no more) from at
    // most this many of its last bytes; what lies before is skipped with one entry that counts
    // it. So the first read of a log of hundreds of megabytes, or a daemon whose log grows faster
    // than anyone can read, costs a bounded piece per tick.
    static constexpr qsizetype maxLinesPerRead = 100;
    static constexpr qint64 maxBytesPerRead = 64 * 1024;
    static inline const QString processName = contractText(contract::kDaemonName);

    struct Options {
        QString serverPath;       // the daemon executable
        QString logFilePath;      // the log file the daemon writes
        QString daemonConfigPath; // the configuration the daemon reads its port from; empty: none
        SystemPrograms programs;
        // Where the daemon answers the status probe and takes the stop message.
        QString daemonHost = QStringLiteral("127.0.0.1");
        std::chrono::milliseconds monitorInterval{2000};
        // How long a daemon just started has to answer, and how often it is asked meanwhile.
        std::chrono::milliseconds answerLimit{5000};
        std::chrono::milliseconds answerPollInterval{100};
        // Empties the log file; a test puts a refusing one here, since we run as the superuser.
        std::function<Result<void>(const QString& path)> truncateLog = truncateFile;

        // The daemon of the running bundle, its log and configuration under `home`.
        static Options forExecutable(const QString& executablePath = QCoreApplication::applicationFilePath(),
                                     const QString& home = qEnvironmentVariable("HOME"),
                                     const QString& programData = qEnvironmentVariable("PROGRAMDATA"));
    };

    ServerProcessService(LoggerService& logger, ProcessRunner& processRunner, ServiceManager& serviceManager,
                         Options options = Options::forExecutable(), QObject* parent = nullptr);

    QCoro::Task<void> init();
    // Neither fails: the outcome shows in the status and the log. A start the person asked for
    // may let the service manager ask them for a password.
    QCoro::Task<void> startServer(RequestedBy requestedBy = RequestedBy::application);
    QCoro::Task<void> stopServer();
    // The installation has just started the daemon through the service manager: waits for it to
    // answer, as after a start through the service manager.
    QCoro::Task<void> confirmServiceStart();
    // Whether the daemon runs and answers; brings a stopped or running status in line with it.
    QCoro::Task<bool> checkServerStatus();
    // Whether the daemon runs and answers, changing nothing.
    QCoro::Task<bool> daemonAnswers();
    // An entry of the application's own among the daemon's.
    void addNotice(const QString& message) { addLog(message); }
    // Empties the daemon's log file; a failure shows as one log entry and the following goes on
    // where it was, so nothing is handed on twice.
    void clearLogs();
    // Stops following the log and the daemon and lets status checks still under way finish;
    // nothing is signalled afterwards.
    QCoro::Task<void> dispose();

    ServerStatus status() const { return _status; }
    int port() const { return _port; }
    void setPort(int port) { _port = port; }
    const ServiceManager& serviceManager() const { return _serviceManager; }

    // The daemon inside the bundle of `executablePath`, or beside it outside a bundle.
    static QString serverPathFor(const QString& executablePath);
    // The log the daemon writes: under `programData` when set, else under `home`; beside the
    // daemon when neither is set.
    static QString logFilePathFor(const QString& serverPath, const QString& home,
                                  const QString& programData = {});
    static Result<void> truncateFile(const QString& path);

Q_SIGNALS:
    // Every status set, also an unchanged one; delivered through the event loop.
    void statusStream(ServerStatus status);
    // One entry per line for the user; delivered through the event loop.
    void logStream(const LogEntry& entry);
    // The same lines with the time the daemon wrote them (the time they were read when a line has
    // none), for those who need to know when a phone spoke; delivered through the event loop.
    void daemonLogLine(const LogEntry& line);

private:
    // A process of the daemon's name may be another user's or a leftover that serves nobody.
    enum class Presence { absent, silent, answering };

    QCoro::Task<bool> isProcessRunning();
    QCoro::Task<Presence> findDaemon();
    QCoro::Task<bool> waitUntilAnswering(int port);
    void reportSilent(Presence presence, int port);
    QCoro::Task<Result<void>> startViaServiceManager(RequestedBy requestedBy);
    QCoro::Task<void> confirmStartedByServiceManager(quint64 operation);
    QCoro::Task<Result<void>> startViaProcess(quint64 operation);
    QCoro::Task<void> sendStopCommand(int port);
    int daemonConfigPort() const;
    // Where the daemon listens: the port it was started or found with, else its configuration's.
    int expectedPort() const;
    void noteRunningPort();

    void startLogFileMonitoring();
    void stopLogFileMonitoring();
    void onMonitorTick();
    void resetReadPosition();
    void readNewLogContent();
    qint64 countLines(QFile& file, qint64 from, qint64 to) const;
    // Hands on the last `maxLinesPerRead` lines of `text`; the rest and `skippedLines` are counted
    // in one entry, except on the first read, whose history is skipped without a word.
    void parseServerOutput(const QString& text, qint64 skippedLines, bool firstRead);

    void setStatus(ServerStatus status);
    void addLog(const QString& message);
    void emitDaemonLine(const LogEntry& line);

    LoggerService& _logger;
    ProcessRunner& _processRunner;
    ServiceManager& _serviceManager;
    const Options _options;

    ServerStatus _status = ServerStatus::stopped;
    int _port = defaultPort;
    // The port the daemon we know of listens on: read from its configuration when we started it
    // or first found it, so a later port change still stops it where it listens.
    std::optional<int> _runningPort;
    // Counts starts and stops, so a status check or a start that began before one does not undo it.
    quint64 _operations = 0;
    // The port on which a process of the daemon's name last did not answer, said once.
    std::optional<int> _silentPort;
    int _checksInFlight = 0;
    bool _closed = false;

    QTimer _monitorTimer;
    // The bytes of the log file handed on, and which file they came from: a file that shrank or
    // was replaced is read again from its start. The decoder keeps a character cut in half by the
    // daemon's write for the next read.
    qint64 _byteOffset = 0;
    std::optional<FileIdentity> _logIdentity;
    QStringDecoder _decoder{QStringDecoder::Utf8};
    // The reason the log file could not be read, said once until it changes.
    QString _logReadFailure;
};
