// The daemon's floor: the least a server must do to serve the phone protocol's status probe and
// keep subscribed phones with a heartbeat, on one thread with epoll and no library. The
// benchmarks run it beside Halvane Server and print both figures; it is no product.
//
//   halvane_bench_epoll_floor <port> [--power-program <program>]
//                                      listens on 0.0.0.0:<port>, ends on SIGTERM
//
// Status ("ZELK:<v>:status") is answered with "ZELK:online\n" and closed; subscribe with
// "ZELK:ok\n", and the phone then gets "ZELK:heartbeat\n" every second until it goes. The
// heartbeat timer runs only while a phone is subscribed. Anything else closes the connection.
// With --power-program, a subscribed phone's "sleep" starts that program with posix_spawn and is
// answered "ZELK:ok\n" (the benchmarks give it the recorder script, never a real power program);
// without it the floor ignores what a subscribed phone sends.
#include <arpa/inet.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <spawn.h>
#include <string_view>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr std::string_view kOnline = "ZELK:online\n";
constexpr std::string_view kOk = "ZELK:ok\n";
constexpr std::string_view kHeartbeat = "ZELK:heartbeat\n";

enum : std::uint8_t { kFree, kFirstMessage, kSubscribed };

volatile std::sig_atomic_t stopping = 0;

void armHeartbeat(int timer, bool on) {
    itimerspec spec{};
    if (on) {
        spec.it_value.tv_sec = 1;
        spec.it_interval.tv_sec = 1;
    }
    ::timerfd_settime(timer, 0, &spec, nullptr);
}

// Starts `program` with no arguments and forgets it; the kernel reaps it (SIGCHLD ignored).
void spawn(char* program) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGCHLD);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    posix_spawn(&pid, program, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
}

} // namespace

int main(int argc, char** argv) {
    const bool withPower = argc == 4 && std::string_view(argv[2]) == "--power-program";
    if (argc != 2 && !withPower) {
        std::fprintf(stderr, "usage: %s <port> [--power-program <program>]\n", argv[0]);
        return 2;
    }
    char* powerProgram = withPower ? argv[3] : nullptr;
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGCHLD, SIG_IGN);
    struct sigaction onTerm {};
    onTerm.sa_handler = [](int) {
        stopping = 1;
    };
    ::sigaction(SIGTERM, &onTerm, nullptr);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, SOMAXCONN) != 0) {
        std::perror("listen");
        return 1;
    }
    const int poll = ::epoll_create1(EPOLL_CLOEXEC);
    const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener;
    ::epoll_ctl(poll, EPOLL_CTL_ADD, listener, &event);
    event.data.fd = timer;
    ::epoll_ctl(poll, EPOLL_CTL_ADD, timer, &event);

    std::vector<std::uint8_t> state; // by descriptor
    std::vector<int> subscribed;     // descriptors, in no order
    auto close = [&](int fd) {
        if (state[fd] == kSubscribed) {
            for (auto& s : subscribed)
                if (s == fd) {
                    s = subscribed.back();
                    subscribed.pop_back();
                    break;
                }
            if (subscribed.empty())
                armHeartbeat(timer, false);
        }
        state[fd] = kFree;
        ::close(fd);
    };

    std::printf("listening\n");
    std::fflush(stdout);
    epoll_event ready[256];
    char buffer[1024];
    while (!stopping) {
        const int count = ::epoll_wait(poll, ready, 256, -1);
        for (int i = 0; i < count; ++i) {
            const int fd = ready[i].data.fd;
            if (fd == listener) {
                for (int client;
                     (client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                    if (static_cast<std::size_t>(client) >= state.size())
                        state.resize(client + 1024, kFree);
                    state[client] = kFirstMessage;
                    event.data.fd = client;
                    ::epoll_ctl(poll, EPOLL_CTL_ADD, client, &event);
                }
            } else if (fd == timer) {
                std::uint64_t expirations;
                if (::read(timer, &expirations, sizeof expirations) > 0)
                    for (int client : subscribed)
                        ::send(client, kHeartbeat.data(), kHeartbeat.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            } else {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0) {
                    close(fd);
                    continue;
                }
                const std::string_view message(buffer, static_cast<std::size_t>(n));
                if (state[fd] == kSubscribed) {
                    if (powerProgram && message.starts_with("ZELK:") && message.ends_with(":sleep")) {
                        spawn(powerProgram);
                        ::send(fd, kOk.data(), kOk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                    }
                    continue;
                }
                if (message.starts_with("ZELK:") && message.find(":status") != std::string_view::npos) {
                    ::send(fd, kOnline.data(), kOnline.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                    close(fd);
                } else if (message.starts_with("ZELK:") &&
                           message.find(":subscribe") != std::string_view::npos) {
                    ::send(fd, kOk.data(), kOk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                    state[fd] = kSubscribed;
                    subscribed.push_back(fd);
                    if (subscribed.size() == 1)
                        armHeartbeat(timer, true);
                } else {
                    close(fd);
                }
            }
        }
    }
    return 0;
}
