#pragma once

#include "tests/server/support/TempDir.h"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace halvane::e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a wait for something that must happen may take before the test calls it a hang. It
// only guards against hangs: sized for a sanitizer build on a loaded two-core machine, so a test
// that reaches it has found wrong behaviour, not a slow machine.
constexpr Clock::duration kHangLimit = 30s;

// Polls until pred holds or the time is up; returns the last result.
bool waitFor(const std::function<bool()>& pred, Clock::duration timeout = kHangLimit);

// A port that is free on IPv4 and IPv6 right now.
int freePort();

// Lets this process hold as many descriptors as the hard limit allows.
void raiseDescriptorLimit();

// The recorder build of the daemon, started as a child with a temporary HOME of its own, standard
// output and error captured in files there, and no other environment than HOME, PATH and what a
// test adds. Killed when the object goes.
class DaemonProcess {
public:
    DaemonProcess();
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    const test::TempDir& home() const { return _home; }
    void setEnvironment(const std::string& name, const std::string& value);
    // The descriptor the daemon's standard output goes to instead of the capture file.
    void setStdout(int fd) { _stdoutFd = fd; }
    // Starts the daemon with its standard output closed.
    void closeStandardOutput() { _closeStandardOutput = true; }

    // More members for the configuration file `start` writes, each with a leading comma.
    void setConfigMembers(std::string members) { _configMembers = std::move(members); }
    // Writes {"port": N} with a free port and starts the daemon; tries another port when that one
    // was taken in the meantime. Returns when the daemon is waiting for connections.
    void start();
    // Starts the daemon with the configuration as it is, without waiting.
    void launch();
    bool waitUntilListening();

    int port() const { return _port; }
    pid_t pid() const { return _pid; }
    void signal(int signal) const;
    // The exit status, or nothing when the daemon still runs after the timeout.
    std::optional<int> waitForExit(Clock::duration timeout = kHangLimit);
    bool running();

    std::string standardOutput() const { return _home.read("stdout.txt"); }
    std::string standardError() const { return _home.read("stderr.txt"); }
    std::string logText() const { return _home.read(".halvane/Halvane Server.log"); }
    // The log's messages without time stamps.
    std::vector<std::string> log() const;
    // The messages logged after this run's "Waiting for connections...".
    std::vector<std::string> logSinceStart() const;
    bool waitForLogLine(const std::string& message, Clock::duration timeout = kHangLimit) const;
    // What the recorder script wrote: one line per started power program.
    std::vector<std::string> powerCommands() const;
    int descriptorCount() const;

private:
    long listeningLines() const;

    test::TempDir _home;
    std::vector<std::string> _environment;
    std::string _configMembers;
    int _stdoutFd = -1;
    bool _closeStandardOutput = false;
    int _port = 0;
    pid_t _pid = -1;
    std::optional<int> _status;
    long _listeningLinesBefore = 0;
};

// A phone: a TCP client that splits what it receives into lines and counts heartbeats.
class Client {
public:
    // Connects to host (an IPv4 or IPv6 literal) on port, from source when one is given.
    Client(int port, const std::string& host = "127.0.0.1", const std::string& source = "");
    ~Client();
    Client(Client&& other) noexcept;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void send(std::string_view bytes);
    // The next line that is not a heartbeat, with its line feed; empty on time-out or end.
    std::string nextReply(Clock::duration timeout = kHangLimit);
    // Everything that arrives until the daemon closes the connection; nothing when it does not.
    std::optional<std::string> readUntilClosed(Clock::duration timeout = kHangLimit);
    // Reads whatever arrives for the given time.
    void pump(Clock::duration duration);
    // Waits until the daemon has read everything sent so far: none of it waits in this side's
    // send queue or in the daemon's receive queue. False when it still waits at the time limit.
    bool waitUntilDaemonRead(Clock::duration timeout = kHangLimit);
    bool waitForHeartbeats(int count, Clock::duration timeout = kHangLimit);
    int heartbeats() const { return _heartbeats; }
    bool closed() const { return _closed; }
    // Closes with a reset instead of an orderly end, as a phone that drops off the network would
    // look once its packets stop arriving.
    void reset();
    void close();
    int fd() const { return _fd; }

private:
    // Reads once, waiting at most until the deadline; false when nothing came.
    bool readSome(Clock::time_point deadline);
    // Moves complete lines out of the buffer: heartbeats are counted, replies queued.
    void sortLines();

    int _fd = -1;
    std::string _buffer;
    std::deque<std::string> _replies;
    int _heartbeats = 0;
    bool _closed = false;
};

} // namespace halvane::e2e
