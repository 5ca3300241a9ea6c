#include "server/logging/Logger.h"

#include "contract/DaemonFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

namespace logging {

namespace {

// A pipe takes this much at once when it reports room at all.
constexpr std::size_t kConsoleChunk = 4096;

// Whether fd takes at least a chunk now.
bool hasRoom(int fd) {
    for (;;) {
        pollfd ready{fd, POLLOUT, 0};
        int polled = ::poll(&ready, 1, 0);
        if (polled < 0 && errno == EINTR)
            continue;
        return polled > 0 && (ready.revents & POLLOUT);
    }
}

// Writes until done or fd refuses; returns how much was written (write errors are ignored).
// Without waiting, it writes only what fd takes at once: a pipe nobody reads must not hold the
// daemon up.
std::size_t writeOut(int fd, std::string_view text, bool wait) {
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t chunk = text.size() - done;
        if (!wait) {
            if (!hasRoom(fd))
                break;
            chunk = std::min(chunk, kConsoleChunk);
        }
        ssize_t written = ::write(fd, text.data() + done, chunk);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
    return done;
}

std::size_t writeAll(int fd, std::string_view text) {
    return writeOut(fd, text, true);
}

std::size_t writeWithoutWaiting(int fd, std::string_view text) {
    return writeOut(fd, text, false);
}

// Writes text, first ending a line that an earlier write left unfinished. Keeps midLine true while
// the last byte that reached the file is not a line feed.
template <typename Write> void writeKeepingLines(int fd, std::string_view text, bool& midLine, Write write) {
    std::string joined;
    if (midLine) {
        joined = "\n";
        joined += text;
        text = joined;
    }
    std::size_t written = write(fd, text);
    if (written > 0)
        midLine = text[written - 1] != '\n';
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

const std::string kFileName(contract::kLogFileName);
const std::string kRotatedFileName = kFileName + ".1";

} // namespace

Logger::Logger(Environment environment, int consoleFd, int errorFd, LogFileOptions options)
    : _environment(std::move(environment))
    , _consoleFd(consoleFd)
    , _errorFd(errorFd)
    , _options(std::move(options)) {}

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
    std::string path = logFilePath();
    makeDirectories(dir.substr(0, dir.rfind('/')));
    bool created = ::mkdir(dir.c_str(), 0755) == 0;

    // The daemon usually runs as root and the directory sits in a user's home: a link planted in
    // place of the directory or the file would send network text into whatever file it names.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return reportOpenFailure(path, std::strerror(errno));

    std::lock_guard lock(_mu);
    _dirFd = dirFd;
    struct stat home {};
    bool inHome = _environment.programData.empty();
    if (inHome && _options.asRoot && ::stat(_environment.home.c_str(), &home) == 0 && home.st_uid != 0)
        _homeOwner = HomeOwner{home.st_uid, home.st_gid};
    if (created)
        handToHomeOwner(_dirFd);
    if (auto reason = openFileInDirectory())
        reportOpenFailure(path, *reason);
}

std::optional<std::string> Logger::openFileInDirectory() {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::openat(_dirFd, kFileName.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
    bool created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = ::openat(_dirFd, kFileName.c_str(), kFlags);
    if (fd < 0)
        return std::strerror(errno);

    struct stat info {};
    std::optional<std::string> refused;
    if (::fstat(fd, &info) != 0)
        refused = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        refused = "not a regular file";
    else if (info.st_nlink != 1)
        refused = "the file has more than one link";
    else if (info.st_uid != 0 && info.st_uid != ::geteuid() &&
             !(_homeOwner && info.st_uid == _homeOwner->uid))
        refused = "the file belongs to another user";
    if (refused) {
        ::close(fd);
        return refused;
    }
    if (created)
        handToHomeOwner(fd);
    _logFile = fd;
    _fileSize = static_cast<std::uint64_t>(info.st_size);
    char last = '\n';
    _fileMidLine = info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
    return std::nullopt;
}

// Only what this logger has just created, and only from root to the home's owner.
void Logger::handToHomeOwner(int fd) {
    if (_homeOwner)
        _options.changeOwner(fd, _homeOwner->uid, _homeOwner->gid);
}

void Logger::rotate() {
    if (::renameat(_dirFd, kFileName.c_str(), _dirFd, kRotatedFileName.c_str()) != 0) {
        // Cannot move it aside: start the file again rather than let it grow without end.
        if (::ftruncate(_logFile, 0) == 0) {
            _fileSize = 0;
            _fileMidLine = false;
        }
        return;
    }
    ::close(_logFile);
    _logFile = -1;
    if (auto reason = openFileInDirectory())
        writeWithoutWaiting(_errorFd,
                            "⚠️ Could not open log file: open " + logFilePath() + ": " + *reason + "\n");
}

void Logger::reportOpenFailure(const std::string& path, const std::string& reason) {
    writeWithoutWaiting(_errorFd, "⚠️ Could not open log file: open " + path + ": " + reason + "\n");
}

void Logger::print(std::string_view text) {
    std::lock_guard lock(_mu);
    writeConsole(text);
}

void Logger::writeConsole(std::string_view text) {
    writeKeepingLines(_consoleFd, text, _consoleMidLine, writeWithoutWaiting);
}

void Logger::writeFile(std::string_view line) {
    if (_logFile >= 0 && _fileSize > 0 && _fileSize + line.size() > _options.maxSize)
        rotate();
    if (_logFile < 0)
        return;
    writeKeepingLines(_logFile, line, _fileMidLine, [this](int fd, std::string_view text) {
        std::size_t written = writeAll(fd, text);
        _fileSize += written;
        return written;
    });
}

void Logger::writeLine(const std::string& message, bool keepLocked) {
    _mu.lock();
    std::string line = timestamp() + " " + message + "\n";
    writeConsole(line);
    writeFile(line);
    if (!keepLocked)
        _mu.unlock();
}

void Logger::logPeerLine(std::string_view line) {
    bool allowed = false;
    {
        std::lock_guard lock(_budgetMu);
        allowed = _peerBudget.take(_options.now());
    }
    summarisePeerLinesLeftOut(false);
    if (allowed)
        writeLine(std::string(line), false);
}

void Logger::summarisePeerLinesLeftOut(bool ending) {
    unsigned leftOut = 0;
    {
        std::lock_guard lock(_budgetMu);
        leftOut = _peerBudget.takeLeftOut(_options.now(), ending);
    }
    if (leftOut)
        writeLine(contract::allPeersDroppedLinesLine(leftOut), false);
}

void Logger::close() {
    summarisePeerLinesLeftOut(true);
    std::lock_guard lock(_mu);
    if (_logFile >= 0)
        ::close(_logFile);
    if (_dirFd >= 0)
        ::close(_dirFd);
    _logFile = -1;
    _dirFd = -1;
}

std::unique_ptr<Logger> newLogger(Environment environment) {
    auto logger = std::make_unique<Logger>(std::move(environment));
    logger->openLogFile();
    return logger;
}

} // namespace logging
