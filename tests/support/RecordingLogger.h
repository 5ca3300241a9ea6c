/*
 * Stands in for the real logger in tests: log() appends to a public list, which the query methods
 * scan in call order.
 */
#pragma once

#include "foundation/services/LoggerService.h"

#include <QList>

namespace halvane::test {

// A logger that keeps every call, so tests can check messages, tags and levels.
class RecordingLogger : public LoggerService {
public:
    struct Entry {
        QString message;
        QString tag;
        LogLevel level;
    };

    RecordingLogger() { setSink({}); }

    // Does not call the base class, so a message goes nowhere but into entries.
    void log(const QString& message, const QString& tag, LogLevel level = LogLevel::info) override {
        entries.append({message, tag, level});
    }

    QStringList messages() const {
        QStringList out;
        for (const auto& e : entries)
            out << e.message;
        return out;
    }

    // Compares the whole message, not a part of it, and ignores the tag.
    bool contains(const QString& message, LogLevel level) const {
        for (const auto& e : entries)
            if (e.message == message && e.level == level)
                return true;
        return false;
    }

    QList<Entry> entries;
};

} // namespace halvane::test
