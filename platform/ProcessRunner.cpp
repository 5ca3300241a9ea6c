/*
 * Runs child programs, either awaited or detached. `run` is a coroutine that starts a child,
 * awaits its end up to an optional limit and hands back output, exit code and any error in one
 * ProcessResult. The detached starts share one helper, which gives the child null standard streams
 * and answers with its process id or a Failure.
 */
#include "platform/ProcessRunner.h"

#include <QCoroProcess>
#include <QProcess>

// The parameters come by value because the coroutine's frame must own them while it is suspended;
// references could dangle by then.
QCoro::Task<ProcessResult> QtProcessRunner::run(QString program, QStringList arguments, ProcessOptions options) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
    if (options.environment)
        process.setProcessEnvironment(*options.environment);
    process.setStandardInputFile(QProcess::nullDevice());

    ProcessResult result;
    // Any negative limit becomes -1, which waits without end: -5 gives -1, 3000 stays 3000.
    const auto waitLimit = options.timeout.count() < 0 ? std::chrono::milliseconds(-1) : options.timeout;
    // The start itself is a fork and exec, quick enough to wait for here; waiting for it through
    // the event loop never ends when the program does not exist.
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        result.errorString = process.errorString();
        co_return result;
    }
    result.started = true;
    if (!co_await qCoro(process).waitForFinished(waitLimit)) {
        // Read before the kill, since a killed process counts as crashed and that replaces the
        // error text.
        result.errorString = process.errorString();
        process.kill();
        process.waitForFinished(1000);
    }
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    // A child that the kill ended comes back with started true, crashed true and exit code -1,
    // along with what it printed until then; one that exits with 3 gives crashed false and 3.
    result.exitCode = result.crashed ? -1 : process.exitCode();
    co_return result;
}

namespace {

Result<qint64> launchDetached(const QString& program, const QStringList& arguments,
                              const QString& workingDirectory) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // A detached start double-forks, so the child is never left as our zombie.
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return Failure{process.errorString()};
    return pid;
}

// Passes a failure on with its reason and turns any process id into plain success.
Result<void> withoutPid(const Result<qint64>& started) {
    if (!started)
        return started.failure();
    return {};
}

} // namespace

Result<void> QtProcessRunner::startAndForget(const QString& program, const QStringList& arguments) {
    return withoutPid(launchDetached(program, arguments, {}));
}

Result<void> QtProcessRunner::startDetached(const QString& program, const QStringList& arguments,
                                            const QString& workingDirectory) {
    return withoutPid(launchDetached(program, arguments, workingDirectory));
}

Result<qint64> QtProcessRunner::startDetachedWithPid(const QString& program, const QStringList& arguments,
                                                     const QString& workingDirectory) {
    return launchDetached(program, arguments, workingDirectory);
}
