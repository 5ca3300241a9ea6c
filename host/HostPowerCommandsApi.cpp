#include "host/HostPowerCommandsApi.h"

#include "host/AppDelegate.h"
#include "platform/BridgeError.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <signal.h>
#include <system_error>

namespace host {

namespace {

QString failureText(const ProcessResult& result) {
    if (!result.started)
        return result.errorString;
    if (const QString text = QString::fromLocal8Bit(result.standardError).trimmed(); !text.isEmpty())
        return text;
    if (result.crashed)
        return QStringLiteral("ended by a signal");
    return QStringLiteral("exit status %1").arg(result.exitCode);
}

// The runner reports a failed start only as text; the reasons a start fails are these.
std::error_code launchError(const QString& program) {
    const QFileInfo file(program);
    if (!file.exists())
        return std::make_error_code(std::errc::no_such_file_or_directory);
    if (!file.isFile() || !file.isExecutable())
        return std::make_error_code(std::errc::permission_denied);
    return std::make_error_code(std::errc::resource_unavailable_try_again);
}

// Whether the detached process `pid` still runs. It is not our child, so nobody here reaps it;
// a zombie left to a parent that does not reap counts as ended.
bool isRunning(qint64 pid) {
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true; // no /proc (macOS): the signal check is all there is
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state <= 1 || state >= line.size() || line[state] != 'Z';
}

} // namespace

HostPowerCommandsApi::HostPowerCommandsApi(ProcessRunner& processRunner, SystemPrograms programs)
    : _processRunner(processRunner)
    , _programs(std::move(programs)) {}

QCoro::Task<void> HostPowerCommandsApi::shutdown() {
    return endSession(_programs.shutdown, QStringLiteral("Shutdown"));
}

QCoro::Task<void> HostPowerCommandsApi::restart() {
    return endSession(_programs.restart, QStringLiteral("Restart"));
}

QCoro::Task<void> HostPowerCommandsApi::sleep() {
    const ProgramCall& call = _programs.sleep;
    // Started detached and never waited for; while the last one still runs, no second copy.
    if (isRunning(_sleepPid)) {
        qInfo().noquote() << QStringLiteral("Sleep is already running; no second copy started");
        co_return;
    }
    const Result<qint64> started = _processRunner.startDetachedWithPid(call.program, call.arguments, {});
    if (!started)
        throw std::system_error(launchError(call.program), call.program.toStdString());
    _sleepPid = *started;
    co_return;
}

QCoro::Task<void> HostPowerCommandsApi::endSession(ProgramCall call, QString action) {
    AppDelegate::allowTermination = true;
    // A slow power program and a phone that repeats itself must not pile up children.
    if (_running.contains(action)) {
        qInfo().noquote() << QStringLiteral("%1 is already running; no second copy started").arg(action);
        co_return;
    }
    _running.insert(action);
    const ProcessResult result = co_await _processRunner.run(call.program, call.arguments);
    _running.remove(action);
    if (!result.started || result.crashed || result.exitCode != 0)
        throw BridgeError(QStringLiteral("SCRIPT_ERROR"), failureText(result));
}

} // namespace host
