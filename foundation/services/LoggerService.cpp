/*
 * Turns each `log` call into one line of text and hands it to a replaceable sink. The constructor
 * decides once whether a sink is installed and whether its lines carry colour; `setSink` can
 * change both later. While a sink is present, `log` takes the current time, has `formatLine` build
 * the text and passes the result on.
 */
#include "foundation/services/LoggerService.h"

#include <QCoreApplication>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// ANSI foreground colours: blue, green, yellow and red, with cyan for a value outside the enum.
const char* colourCode(LogLevel level) {
    switch (level) {
    case LogLevel::info:
        return "34";
    case LogLevel::success:
        return "32";
    case LogLevel::warning:
        return "33";
    case LogLevel::error:
        return "31";
    }
    return "36";
}

void writeToStandardError(const QString& line) {
    // The newline joins the text first, so the whole line goes out in a single write.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

// Development builds always write; a release build when this process was started verbose.
bool writesByDefault() {
#ifndef NDEBUG
    return true;
#else
    // `arguments()` needs an application object; a logger built before one exists can be made
    // verbose only through the environment.
    return LoggerService::verboseRequested(QCoreApplication::instance() ? QCoreApplication::arguments()
                                                                        : QStringList(),
                                           qEnvironmentVariable("HALVANE_VERBOSE"));
#endif
}

} // namespace

QString logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::info:
        return QStringLiteral("INFO");
    case LogLevel::success:
        return QStringLiteral("SUCCESS");
    case LogLevel::warning:
        return QStringLiteral("WARNING");
    case LogLevel::error:
        return QStringLiteral("ERROR");
    }
    return QStringLiteral("UNKNOWN");
}

LoggerService::LoggerService(QObject* parent)
    : QObject(parent) {
    if (writesByDefault()) {
        _sink = writeToStandardError;
        // Output redirected to a file or pipe gets no escape codes.
        _colour = isatty(STDERR_FILENO) == 1;
    }
}

bool LoggerService::verboseRequested(const QStringList& arguments, const QString& variable) {
    return arguments.contains(QStringLiteral("--verbose")) || variable == QStringLiteral("1") ||
           variable == QStringLiteral("true");
}

void LoggerService::log(const QString& message, const QString& tag, LogLevel level) {
    // Calling an empty `std::function` throws, so this check must stay ahead of the call; it also
    // spares the formatting.
    if (!_sink)
        return;
    _sink(formatLine(message, tag, level, std::chrono::system_clock::now(), _colour));
}

QCoro::Task<void> LoggerService::init() {
    log(QStringLiteral("✅ Logger Service initialized"), QStringLiteral("Logger Service"), LogLevel::success);
    co_return;
}

LoggerService::Sink LoggerService::setSink(Sink sink, bool colour) {
    _colour = colour;
    // After the swap the parameter holds the old sink. The old colour flag is not returned, so a
    // caller putting the sink back must pass it again.
    std::swap(sink, _sink);
    return sink;
}

QString LoggerService::localIsoTimestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto sinceEpoch = when.time_since_epoch();
    // The cast truncates towards zero: 0.25 s before the epoch gives 0 seconds and -250000
    // microseconds, which the borrow below turns into second -1 and 750000.
    const auto secs = duration_cast<seconds>(sinceEpoch);
    auto micros = duration_cast<microseconds>(sinceEpoch - secs).count();
    std::time_t t = static_cast<std::time_t>(secs.count());
    if (micros < 0) { // before the epoch: borrow a second so the fraction stays positive
        micros += 1000000;
        --t;
    }
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long long>(micros));
    return QString::fromLatin1(buffer);
}

QString LoggerService::formatLine(const QString& message, const QString& tag, LogLevel level,
                                  std::chrono::system_clock::time_point when, bool colour) {
    const QString header = QLatin1Char('[') + localIsoTimestamp(when) + "][" + tag + "][" +
                           logLevelName(level) + QLatin1Char(']');
    if (!colour)
        return header + QLatin1Char(' ') + message;
    // `arg` is applied to the colour prefix alone, before the rest is appended, so a "%1" inside
    // the message survives untouched.
    return QStringLiteral("\x1b[1m\x1b[%1m").arg(QLatin1String(colourCode(level))) + header +
           QStringLiteral("\x1b[0m ") + message + QStringLiteral("\x1b[0m");
}
