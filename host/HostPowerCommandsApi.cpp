#include "host/HostPowerCommandsApi.h"

#include "host/AppDelegate.h"
#include "platform/BridgeError.h"
#include "platform/ConsoleOutput.h"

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

// The daemon's words for the same case.
void printAlreadyRunning(const QString& action, const ProgramCall& call) {
    console::printLine(
        QStringLiteral("⏳ %1 is already running (%2), not started again").arg(action, call.program));
}

} // namespace

HostPowerCommandsApi::HostPowerCommandsApi(ProcessRunner& processRunner, SystemPrograms programs)
    : _processRunner(processRunner)
    , _programs(std::move(programs)) {
    _sleepProgram.setStandardInputFile(QProcess::nullDevice());
    _sleepProgram.setStandardOutputFile(QProcess::nullDevice());
    _sleepProgram.setStandardErrorFile(QProcess::nullDevice());
}

// A sleep program still running at our end is our child and ends with us, as QProcess would end
// it, without its warning. pmset and systemctl hand the request over and return at once.
HostPowerCommandsApi::~HostPowerCommandsApi() {
    if (_sleepProgram.state() != QProcess::NotRunning) {
        _sleepProgram.kill();
        _sleepProgram.waitForFinished(1000);
    }
}

QCoro::Task<void> HostPowerCommandsApi::shutdown() {
    return endSession(_programs.shutdown, QStringLiteral("Shutdown"));
}

QCoro::Task<void> HostPowerCommandsApi::restart() {
    return endSession(_programs.restart, QStringLiteral("Restart"));
}

QCoro::Task<void> HostPowerCommandsApi::sleep() {
    const ProgramCall& call = _programs.sleep;
    if (_sleepProgram.state() != QProcess::NotRunning) {
        printAlreadyRunning(QStringLiteral("Sleep"), call);
        co_return;
    }
    _sleepProgram.setProgram(call.program);
    _sleepProgram.setArguments(call.arguments);
    // The start is a fork and exec, quick enough to wait for here. A program that cannot start
    // leaves the state "not running", so the next command tries again.
    _sleepProgram.start();
    if (!_sleepProgram.waitForStarted(-1))
        throw std::system_error(launchError(call.program), call.program.toStdString());
    co_return;
}

QCoro::Task<void> HostPowerCommandsApi::endSession(ProgramCall call, QString action) {
    AppDelegate::allowTermination = true;
    // A slow power program and a phone that repeats itself must not pile up children.
    if (_running.contains(action)) {
        printAlreadyRunning(action, call);
        co_return;
    }
    _running.insert(action);
    const ProcessResult result = co_await _processRunner.run(call.program, call.arguments);
    _running.remove(action);
    if (!result.started || result.crashed || result.exitCode != 0)
        throw BridgeError(QStringLiteral("SCRIPT_ERROR"), failureText(result));
}

} // namespace host
