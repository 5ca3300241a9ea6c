#include "server/logging/Logger.h"

#include "contract/DaemonFiles.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace logging {

namespace {

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // write errors are ignored
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Creates dir and its missing parents with mode 0755; failures show up when the file is opened.
void makeDirectories(const std::string& dir) {
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        std::string part = dir.substr(0, slash);
        if (!part.empty())
            ::mkdir(part.c_str(), 0755);
        if (slash == std::string::npos)
            return;
    }
}

std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return text;
}

} // namespace

Logger::Logger(Environment environment, int consoleFd, int errorFd)
    : _environment(std::move(environment))
    , _consoleFd(consoleFd)
    , _errorFd(errorFd) {}

Logger::~Logger() {
    close();
}

std::string Logger::getLogDir() const {
    return contract::logDirectory(_environment.home, _environment.programData);
}

std::string Logger::logFilePath() const {
    return contract::logFilePath(_environment.home, _environment.programData);
}

void Logger::openLogFile() {
    std::string dir = getLogDir();
    if (dir.empty())
        return;
    makeDirectories(dir);
    std::string path = logFilePath();
    // The daemon usually runs as root and the file sits in a user's home: never follow a link
    // planted there, or its lines would be appended to whatever file the link names.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        writeAll(_errorFd,
                 "⚠️ Could not open log file: open " + path + ": " + std::strerror(errno) + "\n");
        return;
    }
    std::lock_guard lock(_mu);
    _logFile = fd;
}

void Logger::print(std::string_view text) {
    writeAll(_consoleFd, text);
}

void Logger::writeLine(const std::string& message, bool keepLocked) {
    _mu.lock();
    std::string line = timestamp() + " " + message + "\n";
    writeAll(_consoleFd, line);
    if (_logFile >= 0)
        writeAll(_logFile, line);
    if (!keepLocked)
        _mu.unlock();
}

void Logger::close() {
    std::lock_guard lock(_mu);
    if (_logFile >= 0)
        ::close(_logFile);
    _logFile = -1;
}

std::unique_ptr<Logger> newLogger(Environment environment) {
    auto logger = std::make_unique<Logger>(std::move(environment));
    logger->openLogFile();
    return logger;
}

} // namespace logging
