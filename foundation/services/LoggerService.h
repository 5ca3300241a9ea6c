#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

enum class LogLevel { info, success, warning, error };

// "INFO", "SUCCESS", "WARNING", "ERROR".
QString logLevelName(LogLevel level);

// The application's one diagnostic logger: one coloured console line per call, no state.
// Development builds write to standard error, with colours only when it is a terminal; release
// builds write nowhere unless the person asked for the lines (`verboseRequested`). `log` is
// virtual so tests can record calls.
class LoggerService : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<void(const QString& line)>;

    explicit LoggerService(QObject* parent = nullptr);

    virtual void log(const QString& message, const QString& tag, LogLevel level = LogLevel::info);
    QCoro::Task<void> init();

    // Whether a start asked for the logger's lines in any build: the argument "--verbose", or
    // HALVANE_VERBOSE set to "1" or "true" in the environment.
    static bool verboseRequested(const QStringList& arguments, const QString& variable);

    // Replaces where lines go (none: nowhere), with or without colours. Returns the previous sink.
    Sink setSink(Sink sink, bool colour = true);

    // ESC[1m ESC[<colour>m [timestamp][tag][LEVEL] ESC[0m message ESC[0m; without the escapes
    // when `colour` is false.
    static QString formatLine(const QString& message, const QString& tag, LogLevel level,
                              std::chrono::system_clock::time_point when, bool colour = true);
    // Local ISO 8601 date and time with microseconds and no zone: 2025-03-01T14:05:09.123456.
    static QString localIsoTimestamp(std::chrono::system_clock::time_point when);

private:
    Sink _sink;
    bool _colour = false;
};
