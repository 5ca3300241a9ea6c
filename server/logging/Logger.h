#pragma once

#include "server/logging/Environment.h"
#include "server/logging/Format.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>

namespace logging {

// The daemon's file logger: every line goes to standard output and, when it could be opened, to
// the log file (contract::logFilePath), prefixed with the local time. One lock keeps lines whole and in
// order.
class Logger {
public:
    explicit Logger(Environment environment, int consoleFd = STDOUT_FILENO, int errorFd = STDERR_FILENO);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void openLogFile();
    std::string getLogDir() const;
    std::string logFilePath() const;

    template <typename... Args> void log(std::string_view format, const Args&... args) {
        writeLine(formatMessage(format, {toText(args)...}), false);
    }

    // Logs the message as it is, without formatting.
    void logMessage(std::string_view message) { writeLine(std::string(message), false); }

    // Logs the process's last line: the lock is never released again, so nothing can follow it.
    template <typename... Args> void logFinal(std::string_view format, const Args&... args) {
        writeLine(formatMessage(format, {toText(args)...}), true);
    }

    // Writes text to standard output only, never into the log file.
    void print(std::string_view text);

    void close();

private:
    void writeLine(const std::string& message, bool keepLocked);

    Environment _environment;
    int _consoleFd;
    int _errorFd;
    std::mutex _mu;
    int _logFile = -1;
};

// Makes a logger for the daemon's environment and opens its log file.
std::unique_ptr<Logger> newLogger(Environment environment = Environment::fromProcess());

} // namespace logging
