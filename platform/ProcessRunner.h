#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

struct ProcessResult {
    bool started = false;   // false: the program could not be started at all
    bool crashed = false;   // ended by a signal
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorString;    // the reason it did not start or did not finish
};

struct ProcessOptions {
    QString workingDirectory;                         // empty: ours
    std::optional<QProcessEnvironment> environment;   // none: ours
    std::chrono::milliseconds timeout{-1};            // -1: wait as long as it takes
};

// Starts child processes. Program names without a slash go through PATH; callers that need a
// fixed absolute program take it from a per-form table that tests point at recorder scripts.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Runs and waits, capturing exit code and both output streams.
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions options = {}) = 0;
    // Starts without waiting; the child gets no standard streams and is never a zombie of ours.
    // Fails with the reason when the program could not be started.
    virtual Result<void> startAndForget(const QString& program, const QStringList& arguments) = 0;
    // Starts a child that outlives us, in `workingDirectory`, with no standard streams.
    virtual Result<void> startDetached(const QString& program, const QStringList& arguments,
                                       const QString& workingDirectory) = 0;
    // As startDetached, and tells the child's process id. Runners that cannot tell the id
    // (fakes) answer 0.
    virtual Result<qint64> startDetachedWithPid(const QString& program, const QStringList& arguments,
                                                const QString& workingDirectory) {
        if (const Result<void> started = startDetached(program, arguments, workingDirectory); !started)
            return started.failure();
        return qint64(0);
    }
};

class QtProcessRunner : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions options = {}) override;
    Result<void> startAndForget(const QString& program, const QStringList& arguments) override;
    Result<void> startDetached(const QString& program, const QStringList& arguments,
                               const QString& workingDirectory) override;
    Result<qint64> startDetachedWithPid(const QString& program, const QStringList& arguments,
                                        const QString& workingDirectory) override;
};
