#pragma once

#include "contract/LogBudget.h"
#include "contract/LogLines.h"
#include "server/logging/Environment.h"
#include "server/logging/Format.h"
#include "server/logging/LogFileOptions.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace logging {

// The daemon's file logger: every line goes to the log file (contract::logFilePath) when it could
// be opened, and to standard output, prefixed with the local time. One lock keeps lines whole and
// in order. Standard output never holds the daemon up: what it cannot take at once is dropped,
// while the file keeps every line (up to its size limit, past which it moves to "<name>.1").
class Logger {
public:
    explicit Logger(Environment environment, int consoleFd = STDOUT_FILENO, int errorFd = STDERR_FILENO,
                    LogFileOptions options = {});
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Opens the file without following a link, in a directory opened without following a link,
    // and takes it only when it is a regular file with one link owned by the home's owner, the
    // superuser or the daemon's own user.
    void openLogFile();
    std::string getLogDir() const;
    std::string logFilePath() const;

    template <typename... Args> void log(std::string_view format, const Args&... args) {
        writeLine(formatMessage(format, {toText(args)...}), false);
    }

    // Logs the message as it is, without formatting.
    void logMessage(std::string_view message) { writeLine(std::string(message), false); }

    // Logs a line that a peer caused, within the budget all peers share (each connection has a
    // budget of its own as well): many peers together cannot flood the log, nor the window that
    // follows it. Lines over the budget are counted and summed up in one line when a later second
    // begins, or when the logger closes.
    void logPeerLine(std::string_view line);

    // Logs the process's last line: the lock is never released again, so nothing can follow it.
    template <typename... Args> void logFinal(std::string_view format, const Args&... args) {
        summarisePeerLinesLeftOut(true);
        writeLine(formatMessage(format, {toText(args)...}), true);
    }

    // Writes text to standard output only, never into the log file.
    void print(std::string_view text);

    void close();

private:
    struct HomeOwner {
        uid_t uid;
        gid_t gid;
    };

    void writeLine(const std::string& message, bool keepLocked);
    void summarisePeerLinesLeftOut(bool ending);
    void writeConsole(std::string_view text);
    void writeFile(std::string_view line);
    // Opens (creating) the file in _dirFd; the reason it was refused otherwise.
    std::optional<std::string> openFileInDirectory();
    void rotate();
    void handToHomeOwner(int fd);
    void reportOpenFailure(const std::string& path, const std::string& reason);

    Environment _environment;
    int _consoleFd;
    int _errorFd;
    LogFileOptions _options;
    std::mutex _mu;
    int _dirFd = -1;
    int _logFile = -1;
    std::uint64_t _fileSize = 0;
    bool _fileMidLine = false;           // a write gave up inside a line
    bool _consoleMidLine = false;        // standard output dropped the end of a line
    std::optional<HomeOwner> _homeOwner; // set when the directory is in a home owned by another user
    std::mutex _budgetMu;                // apart from _mu: the summary line is written under that
    contract::LogBudget _peerBudget{contract::kAllPeersLogLinesPerSecond};
};

// Makes a logger for the daemon's environment and opens its log file.
std::unique_ptr<Logger> newLogger(Environment environment = Environment::fromProcess());

} // namespace logging
