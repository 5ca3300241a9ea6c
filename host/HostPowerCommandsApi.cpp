#include "host/HostPowerCommandsApi.h"

#include "host/AppDelegate.h"
#include "platform/BridgeError.h"

#include <QDebug>
#include <QFileInfo>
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
    if (!_processRunner.startAndForget(call.program, call.arguments))
        throw std::system_error(launchError(call.program), call.program.toStdString());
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
