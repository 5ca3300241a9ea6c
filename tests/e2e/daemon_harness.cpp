/*
 * Runs the daemon as a child process and talks to it over TCP, so that tests can judge it purely
 * from the outside. DaemonProcess writes the configuration, spawns the program and learns what it
 * is doing from the files it leaves in its temporary HOME. Environment, standard output and extra
 * configuration members must be set before the start, which is when they are read. Client collects
 * received bytes in one buffer, from which complete lines become queued replies or heartbeat
 * counts. Waits poll against a steady-clock deadline, so a silent daemon leads to a failed wait
 * instead of a stuck test.
 */
#include "tests/e2e/daemon_harness.h"

#include "tests/server/support/LogLines.h"
#include "tests/support/FreePort.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace halvane::e2e {

namespace {

sockaddr_storage socketAddress(const std::string& host, int port, socklen_t& length) {
    sockaddr_storage address{};
    if (host.find(':') != std::string::npos) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, host.c_str(), &v4->sin_addr);
        length = sizeof(sockaddr_in);
    }
    return address;
}

// Reads errno, so it has to be called before another library call can overwrite the error.
std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// The bytes the socket from `localPort` to `remotePort` has received and its program has not read
// yet, from the kernel's table of this network namespace's TCP sockets; nothing when there is
// no such socket.
std::optional<unsigned long> receiveQueue(int localPort, int remotePort) {
    // Both tables are needed: a connection accepted on an IPv6 socket is listed in tcp6 even when
    // the peer came over IPv4.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            // "sl: local:port remote:port state tx_queue:rx_queue ...", numbers in hexadecimal.
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues;
            if (!(fields >> slot >> local >> remote >> state >> queues))
                continue;
            // For "0100007F:1F91" this takes "1F91" and returns 8081.
            const auto port = [](const std::string& address) {
                return std::stoi(address.substr(address.rfind(':') + 1), nullptr, 16);
            };
            // Only the ports are compared. A listening socket has remote port 0 and so never
            // matches a connected client. A queue field of "00000000:00000064" yields 100 unread
            // bytes.
            if (port(local) == localPort && port(remote) == remotePort)
                return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
        }
    }
    return std::nullopt;
}

} // namespace

bool waitFor(const std::function<bool()>& pred, Clock::duration timeout) {
    auto deadline = Clock::now() + timeout;
    while (!pred()) {
        // The condition gets one last look after the deadline, so a change that came in just
        // before time ran out still counts.
        if (Clock::now() >= deadline)
            return pred();
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The port is found, not reserved: another process can take it before the daemon listens, which is
// why start retries.
int freePort() {
    const int port = test::freeLoopbackPort();
    if (port == 0)
        throw systemError("no free port");
    return port;
}

void raiseDescriptorLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Raising the soft limit up to the hard one needs no privilege. A daemon spawned afterwards
    // inherits the raised limit.
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

DaemonProcess::DaemonProcess() {
    _environment = {"HOME=" + _home.path().string(), "PATH=/usr/bin:/bin"};
}

DaemonProcess::~DaemonProcess() {
    // Both checks matter: kill with pid -1 would signal every process this user may signal, and
    // after the exit status has been collected the number may belong to another process. The
    // waitpid that follows keeps the killed child from staying a zombie.
    if (_pid > 0 && !_status) {
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
    }
}

void DaemonProcess::setEnvironment(const std::string& name, const std::string& value) {
    // Appends without looking for an earlier entry of the same name.
    _environment.push_back(name + "=" + value);
}

void DaemonProcess::start() {
    // Each attempt takes a new port, at most five times. Only "Address already in use" leads to
    // another try; any other early exit ends the loop, and the exception carries the daemon's own
    // error text.
    for (int attempt = 0; attempt < 5; ++attempt) {
        _port = freePort();
        _home.write(".halvane/server_config.json",
                    "{\"port\": " + std::to_string(_port) + _configMembers + "}");
        // A failed attempt may have left lines in the log, and the daemon appends to it, so each
        // attempt begins without the file.
        std::filesystem::remove(_home.path() / ".halvane/Halvane Server.log");
        launch();
        if (waitUntilListening())
            return;
        if (standardError().find("Address already in use") == std::string::npos)
            break;
    }
    throw std::runtime_error("the daemon did not start: " + standardError());
}

void DaemonProcess::launch() {
    // The child carries out these actions in the order they were added, before the program runs.
    // Closing standard output takes precedence over a given descriptor, and the capture file is
    // the default.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (_closeStandardOutput)
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    else if (_stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, _stdoutFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (_home / "stdout.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (_home / "stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // These pointers lead into the strings of _environment, which therefore must not change until
    // the spawn is done. The list has to end with a null pointer.
    std::vector<char*> environment;
    for (auto& entry : _environment)
        environment.push_back(entry.data());
    environment.push_back(nullptr);
    std::string program = HALVANE_RECORDER_DAEMON;
    char* argv[] = {program.data(), nullptr};

    // A status left from an earlier run would make running() report the new process as ended.
    _status.reset();
    // Counted before the spawn, because a fast child could log its line first; that line would
    // then be part of the old count and the log would never seem to grow.
    _listeningLinesBefore = listeningLines();
    int error = posix_spawn(&_pid, program.c_str(), &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno, so systemError would not fit
    // here.
    if (error != 0)
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
}

long DaemonProcess::listeningLines() const {
    auto messages = log();
    return std::count(messages.begin(), messages.end(), "Waiting for connections...");
}

// Readiness can show up in either place: the log serves when standard output is closed or
// redirected, and the capture file serves when the log is elsewhere or cannot be opened. The log
// must have gained a line, since it may hold those of earlier runs. An exit ends the wait early
// and gives false.
bool DaemonProcess::waitUntilListening() {
    waitFor([&] {
        return !running() || standardOutput().find("Waiting for connections...") != std::string::npos ||
               listeningLines() > _listeningLinesBefore;
    });
    return running();
}

void DaemonProcess::signal(int signal) const {
    ::kill(_pid, signal);
}

bool DaemonProcess::running() {
    if (_status)
        return false;
    int status = 0;
    // With WNOHANG the call returns 0 while the child runs. An ended child can be collected only
    // once, so its status is kept and later calls answer from it.
    if (::waitpid(_pid, &status, WNOHANG) != _pid)
        return true;
    // An exit code is kept as it is and a signal is added to 128, as shells do: death by SIGKILL
    // (9) gives 137.
    _status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

std::optional<int> DaemonProcess::waitForExit(Clock::duration timeout) {
    // The predicate does the work: running() fills _status when it finds the child ended, and
    // otherwise _status stays empty.
    waitFor([&] { return !running(); }, timeout);
    return _status;
}

std::vector<std::string> DaemonProcess::log() const {
    return test::logMessages(logText());
}

std::vector<std::string> DaemonProcess::logSinceStart() const {
    auto messages = log();
    // Searching backwards finds the latest start, and base() points just past the match, so that
    // line itself is left out. With W for the waiting line, the log A, W, B, W, C gives only C.
    auto start = std::find(messages.rbegin(), messages.rend(), "Waiting for connections...");
    if (start == messages.rend())
        return {};
    return {start.base(), messages.end()};
}

bool DaemonProcess::waitForLogLine(const std::string& message, Clock::duration timeout) const {
    return waitFor(
        [&] {
            // The whole message must be equal, and the search covers the whole log, including
            // earlier runs.
            auto messages = log();
            return std::find(messages.begin(), messages.end(), message) != messages.end();
        },
        timeout);
}

std::vector<std::string> DaemonProcess::powerCommands() const {
    std::vector<std::string> lines;
    std::string text = _home.read("power-commands.log");
    // Only text ending in a line feed counts, so a line still being written is not reported in
    // part: "a\nb\nc" gives a and b.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

int DaemonProcess::descriptorCount() const {
    int count = 0;
    std::error_code error;
    // Each entry in this directory is one open descriptor. If the process is gone the iterator
    // reports an error instead of throwing, and the count stays 0.
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(_pid) + "/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

Client::Client(int port, const std::string& host, const std::string& source) {
    socklen_t length = 0;
    auto address = socketAddress(host, port, length);
    // Close-on-exec keeps the socket out of daemons spawned later; an inherited copy would hold
    // the connection open after this client closes it.
    _fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_fd < 0)
        throw systemError("socket");
    if (!source.empty()) {
        socklen_t sourceLength = 0;
        // Port 0 lets the kernel choose the source port, so only the address is fixed.
        auto from = socketAddress(source, 0, sourceLength);
        if (::bind(_fd, reinterpret_cast<sockaddr*>(&from), sourceLength) != 0)
            throw systemError("bind " + source);
    }
    if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
        throw systemError("connect " + host + " port " + std::to_string(port));
}

Client::~Client() {
    close();
}

// Leaves -1 behind so that the moved-from object closes nothing. Tests that keep clients in a
// growing vector depend on this.
Client::Client(Client&& other) noexcept
    : _fd(std::exchange(other._fd, -1))
    , _buffer(std::move(other._buffer))
    , _replies(std::move(other._replies))
    , _heartbeats(other._heartbeats)
    , _closed(other._closed) {}

void Client::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a broken connection into an error and thus an exception, where
        // SIGPIPE would end the test program. One call may take only part of the bytes, hence the
        // loop.
        ssize_t sent = ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0)
            throw systemError("send");
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

bool Client::readSome(Clock::time_point deadline) {
    if (_closed)
        return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd ready{_fd, POLLIN, 0};
    // A negative time-out would make poll wait forever, so a deadline already passed is clamped to
    // 0, which still picks up data that is there.
    if (::poll(&ready, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0)
        return false;
    char chunk[4096];
    ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
    // An orderly end (0) and an error such as a reset (-1) both count as closed. Since a time-out
    // returns false as well, callers look at _closed to tell them apart.
    if (n <= 0) {
        _closed = true;
        return false;
    }
    _buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

void Client::sortLines() {
    // An incomplete last line stays in the buffer for the next read:
    // "ZELK:ok\nZELK:heartbeat\nZELK:o" queues one reply, counts one heartbeat and keeps "ZELK:o".
    for (auto end = _buffer.find('\n'); end != std::string::npos; end = _buffer.find('\n')) {
        std::string line = _buffer.substr(0, end + 1);
        _buffer.erase(0, end + 1);
        if (line == "ZELK:heartbeat\n")
            ++_heartbeats;
        else
            _replies.push_back(std::move(line));
    }
}

std::string Client::nextReply(Clock::duration timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        sortLines();
        if (!_replies.empty()) {
            std::string reply = std::move(_replies.front());
            _replies.pop_front();
            return reply;
        }
        // A false without a close or a passed deadline, as from an interrupted poll, just leads to
        // another round.
        if (!readSome(deadline) && (Clock::now() >= deadline || _closed))
            return "";
    }
}

std::optional<std::string> Client::readUntilClosed(Clock::duration timeout) {
    auto deadline = Clock::now() + timeout;
    while (!_closed && Clock::now() < deadline)
        readSome(deadline);
    if (!_closed)
        return std::nullopt;
    // Hands out the raw buffer, unsorted: heartbeats are included, but lines that an earlier
    // nextReply or pump moved out are not. An empty string means closed without data, unlike
    // nullopt.
    return std::exchange(_buffer, {});
}

void Client::pump(Clock::duration duration) {
    auto deadline = Clock::now() + duration;
    while (Clock::now() < deadline && !_closed) {
        readSome(deadline);
        sortLines();
    }
}

bool Client::waitUntilDaemonRead(Clock::duration timeout) {
    sockaddr_storage self{}, peer{};
    socklen_t selfLength = sizeof self, peerLength = sizeof peer;
    if (::getsockname(_fd, reinterpret_cast<sockaddr*>(&self), &selfLength) != 0 ||
        ::getpeername(_fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return false;
    return waitFor(
        [&] {
            int unsent = 0;
            // SIOCOUTQ counts bytes the peer has not yet acknowledged, so it must reach 0 first;
            // after that they are in the daemon's receive queue or already read. The ports are
            // swapped because the row wanted is the daemon's end. A missing row gives nullopt,
            // which does not equal 0.
            return ::ioctl(_fd, SIOCOUTQ, &unsent) == 0 && unsent == 0 &&
                   receiveQueue(portOf(peer), portOf(self)) == 0ul;
        },
        timeout);
}

bool Client::waitForHeartbeats(int count, Clock::duration timeout) {
    auto deadline = Clock::now() + timeout;
    // The count runs over the client's whole life, so heartbeats seen earlier count towards it.
    while (_heartbeats < count && Clock::now() < deadline && !_closed) {
        readSome(deadline);
        sortLines();
    }
    return _heartbeats >= count;
}

void Client::reset() {
    // Lingering for zero seconds makes close drop unsent data and send a reset.
    linger abortive{1, 0};
    ::setsockopt(_fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    close();
}

void Client::close() {
    if (_fd >= 0)
        ::close(_fd);
    // Makes a second close do nothing, as when the destructor follows reset.
    _fd = -1;
}

} // namespace halvane::e2e
