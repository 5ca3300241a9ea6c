#pragma once

#include <QMetaType>
#include <QString>

#include <chrono>

// One line of the server log shown to the user. Immutable; no level or kind.
class LogEntry {
public:
    using Clock = std::chrono::system_clock;

    LogEntry() = default;
    LogEntry(Clock::time_point timestamp, QString message)
        : _timestamp(timestamp)
        , _message(std::move(message)) {}

    // An entry made now.
    static LogEntry now(QString message) { return LogEntry(Clock::now(), std::move(message)); }

    Clock::time_point timestamp() const { return _timestamp; }
    const QString& message() const { return _message; }
    // Local HH:MM:SS of the timestamp.
    QString formattedTime() const;

    bool operator==(const LogEntry&) const = default;

private:
    Clock::time_point _timestamp{};
    QString _message;
};

Q_DECLARE_METATYPE(LogEntry)
