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
    // Returns false with `error` set when the program could not be started.
    virtual bool startAndForget(const QString& program, const QStringList& arguments, QString* error = nullptr) = 0;
    // Starts a child that outlives us, in `workingDirectory`, with no standard streams.
    virtual bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                               QString* error = nullptr) = 0;
    // As startDetached, and tells the child's process id, or why it could not be started.
    // Runners that cannot tell the id (fakes) answer 0.
    virtual Result<qint64> startDetachedWithPid(const QString& program, const QStringList& arguments,
                                                const QString& workingDirectory) {
        QString error;
        if (!startDetached(program, arguments, workingDirectory, &error))
            return Failure{error};
        return qint64(0);
    }
};

class QtProcessRunner : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions options = {}) override;
    bool startAndForget(const QString& program, const QStringList& arguments, QString* error = nullptr) override;
    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                       QString* error = nullptr) override;
    Result<qint64> startDetachedWithPid(const QString& program, const QStringList& arguments,
                                        const QString& workingDirectory) override;
};
