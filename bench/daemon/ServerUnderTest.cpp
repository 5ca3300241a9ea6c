/*
 * Keeps one server process alive for as long as its object exists. Construction prepares a
 * temporary home with a config file naming a free port, forks the program and returns only once
 * answers() holds; destruction asks the process to stop, reaps it and deletes the home. The kind
 * decides how readiness is detected and how the stop is requested, and _pid links the fork to the
 * CPU reading and the shutdown.
 */
#include "bench/daemon/ServerUnderTest.h"

#include "contract/DaemonFiles.h"
#include "contract/LogLines.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace halvane::bench {

namespace {

// Binding to port 0 makes the kernel pick an unused port, which getsockname then reads back. The
// socket is closed so that the server can bind the port itself.
int freePort() {
    int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    // Turning IPV6_V6ONLY off makes the bind cover IPv4 as well, which connectLoopback uses.
    int no = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin6_port);
}

// A file that can't be opened reads as empty, so answers() can poll for a log that doesn't exist
// yet.
std::string readFile(const std::string& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

int connectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    ::close(fd);
    return -1;
}

void sendStop(int port) {
    int fd = connectLoopback(port);
    if (fd < 0)
        return;
    ::send(fd, contract::stopMessage().data(), contract::stopMessage().size(), MSG_NOSIGNAL);
    ::close(fd);
}

} // namespace

ServerUnderTest::ServerUnderTest(Kind kind, const std::string& program, const std::vector<int>& cpus,
                                 const std::vector<std::string>& floorArguments)
    : _kind(kind) {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvane-bench.XXXXXX").string();
    _home = ::mkdtemp(pattern.data());
    _port = freePort();
    std::filesystem::create_directories(contract::homeDirectory(_home));
    // The unnamed stream is destroyed at the end of this statement, so the config is flushed and
    // closed before the fork.
    std::ofstream(contract::configFilePath(_home)) << "{\"port\": " << _port << "}";

    std::string homeVariable = "HOME=" + _home;
    std::vector<std::string> words{program};
    if (kind == Kind::floor) {
        words.push_back(std::to_string(_port));
        words.insert(words.end(), floorArguments.begin(), floorArguments.end());
    }
    // These pointers refer into `words`, which must not change from here until execve.
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    char* envp[] = {homeVariable.data(), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    _pid = ::fork();
    if (_pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : cpus)
            CPU_SET(cpu, &set);
        // An empty list keeps the inherited affinity; a mask set here survives execve.
        if (!cpus.empty())
            ::sched_setaffinity(0, sizeof set, &set);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::execve(arguments[0], arguments.data(), envp);
        ::_exit(127);
    }
    // 500 tries 10 ms apart give the server about 5 seconds.
    for (int i = 0; i < 500; ++i) {
        if (answers())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error(program + " did not start");
}

bool ServerUnderTest::answers() const {
    if (_kind == Kind::daemon)
        return readFile(contract::logFilePath(_home, "")).find(contract::kWaitingLine) != std::string::npos;
    int fd = connectLoopback(_port);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

ServerUnderTest::~ServerUnderTest() {
    if (_kind == Kind::daemon)
        sendStop(_port);
    else
        ::kill(_pid, SIGTERM);
    // Waits about 3 seconds (300 × 10 ms) before SIGKILL. Setting _pid to -1 records that the
    // child is reaped, so the kill below is skipped.
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(_pid, nullptr, WNOHANG) == _pid) {
            _pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (_pid > 0) {
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
    }
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_home, ignored);
}

double ServerUnderTest::cpuSeconds() const {
    std::string stat = readFile("/proc/" + std::to_string(_pid) + "/stat");
    // The command name may itself contain spaces or parentheses, so the split starts after the
    // last ')': "42 (a b) S 1" leaves "S 1", with S as field 3.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    // After the command: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            user = std::stoull(field);
        if (index == 15)
            system = std::stoull(field);
    }
    // Both values are in clock ticks: at 100 ticks a second, 250 user and 50 system give 3.0
    // seconds.
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

} // namespace halvane::bench
