// Load generator for Halvane Server, over loopback only.
//   (a) status probes per second with N concurrent probers;
//   (b) N subscribed clients held open: the daemon's resident memory and CPU use, and how far
//       apart the heartbeats of one tick arrive.
// Usage: halvane_daemon_load [--probers 16] [--probe-seconds 5] [--clients 10000] [--ticks 5]
//                            [--daemon-cpus 6,7] [--threads 4]
#include "bench/daemon/DaemonUnderTest.h"
#include "contract/Protocol.h"
#include "server/server/Awaitable.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

using asio::ip::tcp;
using halvane::bench::DaemonUnderTest;
using server::nothrow;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// CPU 0 tends to take the machine's interrupts; the daemon gets the last two instead.
std::vector<int> lastTwoCpus() {
    int cpus = static_cast<int>(std::thread::hardware_concurrency());
    return cpus >= 4 ? std::vector<int>{cpus - 2, cpus - 1} : std::vector<int>{};
}

struct Options {
    int probers = 16;
    double probeSeconds = 5;
    int clients = 10000;
    int ticks = 5;
    std::vector<int> daemonCpus = lastTwoCpus();
    int threads = 4;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        std::string value = argv[i + 1];
        if (name == "--probers")
            options.probers = std::stoi(value);
        else if (name == "--probe-seconds")
            options.probeSeconds = std::stod(value);
        else if (name == "--clients")
            options.clients = std::stoi(value);
        else if (name == "--ticks")
            options.ticks = std::stoi(value);
        else if (name == "--threads")
            options.threads = std::stoi(value);
        else if (name == "--daemon-cpus") {
            options.daemonCpus.clear();
            for (std::size_t start = 0; start < value.size();) {
                std::size_t comma = value.find(',', start);
                options.daemonCpus.push_back(std::stoi(value.substr(start, comma - start)));
                start = comma == std::string::npos ? value.size() : comma + 1;
            }
        }
    }
    return options;
}

// Loopback offers all of 127/8. Spreading connections over many source addresses keeps a new
// connection from meeting the daemon's TIME_WAIT entry of an earlier one with the same ports.
asio::ip::address_v4 sourceAddress(long index) {
    return asio::ip::make_address_v4("127." + std::to_string(1 + index / 62500 % 250) + "." +
                                     std::to_string(index / 250 % 250) + "." +
                                     std::to_string(1 + index % 250));
}

asio::awaitable<bool> connect(tcp::socket& socket, long index, int port) {
    std::error_code error;
    socket.open(tcp::v4(), error);
    socket.bind(tcp::endpoint(sourceAddress(index), 0), error);
    auto [connectError] =
        co_await socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), nothrow);
    co_return !error && !connectError;
}

void runOn(asio::io_context& io, int threads) {
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i)
        pool.emplace_back([&] { io.run(); });
    io.run();
    for (auto& thread : pool)
        thread.join();
}

// (a) -------------------------------------------------------------------------------------

asio::awaitable<void> prober(int port, Clock::time_point end, std::atomic<long>& connections,
                             std::atomic<long>& answered, std::atomic<long>& failed) {
    auto executor = co_await asio::this_coro::executor;
    while (Clock::now() < end) {
        tcp::socket socket(executor);
        if (!co_await connect(socket, connections++, port)) {
            ++failed;
            continue;
        }
        co_await asio::async_write(socket, asio::buffer(std::string_view("ZELK:bench:status")), nothrow);
        char reply[64];
        std::size_t received = 0;
        for (;;) {
            auto [error, n] = co_await socket.async_read_some(
                asio::buffer(reply + received, sizeof reply - received), nothrow);
            received += n;
            if (error || received == sizeof reply)
                break;
        }
        if (std::string_view(reply, received) == contract::kOnlineReply)
            ++answered;
        else
            ++failed;
        // Closing with a reset leaves no TIME_WAIT entry behind on either side, so ports come
        // back at once; the daemon has already closed its end.
        std::error_code ignored;
        socket.set_option(asio::socket_base::linger(true, 0), ignored);
    }
}

void measureProbes(const Options& options, DaemonUnderTest& daemon) {
    int port = daemon.port();
    double cpuBefore = daemon.cpuSeconds();
    asio::io_context io;
    std::atomic<long> connections{0};
    std::atomic<long> answered{0};
    std::atomic<long> failed{0};
    auto start = Clock::now();
    auto end = start + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(options.probeSeconds));
    for (int i = 0; i < options.probers; ++i)
        asio::co_spawn(io, prober(port, end, connections, answered, failed), asio::detached);
    runOn(io, options.threads);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    double cpu = (daemon.cpuSeconds() - cpuBefore) / seconds * 100.0;
    std::printf("(a) status probes: %d probers, %.1f s: %ld answered (%.0f per second), %ld failed; "
                "daemon CPU %.0f %% of one core\n",
                options.probers, seconds, answered.load(), static_cast<double>(answered) / seconds,
                failed.load(), cpu);
}

// (b) -------------------------------------------------------------------------------------

struct Subscriber {
    std::vector<Clock::time_point> heartbeats; // arrivals while recording
    bool subscribed = false;
};

asio::awaitable<void> subscriber(long index, int port, Subscriber& state, std::atomic<int>& subscribed,
                                 std::atomic<bool>& recording, std::atomic<bool>& done) {
    auto executor = co_await asio::this_coro::executor;
    tcp::socket socket(executor);
    if (!co_await connect(socket, index, port))
        co_return;
    co_await asio::async_write(socket, asio::buffer(std::string_view("ZELK:bench:subscribe")), nothrow);
    std::string pending;
    char chunk[256];
    while (!done) {
        auto [error, n] = co_await socket.async_read_some(asio::buffer(chunk), nothrow);
        if (error)
            co_return;
        auto now = Clock::now();
        pending.append(chunk, n);
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            std::string_view line(pending.data(), end + 1);
            if (line == contract::kOkReply && !state.subscribed) {
                state.subscribed = true;
                ++subscribed;
            } else if (line == contract::kHeartbeat && recording) {
                state.heartbeats.push_back(now);
            }
            pending.erase(0, end + 1);
        }
    }
}

struct TickSpread {
    std::size_t clients;
    double spreadMs;
    double p50Ms;
    double p99Ms;
};

// Heartbeats of one tick arrive together; ticks are a second apart.
std::vector<TickSpread> spreadsPerTick(const std::vector<Subscriber>& subscribers) {
    std::vector<Clock::time_point> all;
    for (const auto& s : subscribers)
        all.insert(all.end(), s.heartbeats.begin(), s.heartbeats.end());
    std::sort(all.begin(), all.end());
    std::vector<TickSpread> ticks;
    for (std::size_t begin = 0; begin < all.size();) {
        std::size_t end = begin + 1;
        while (end < all.size() && all[end] - all[end - 1] < 300ms)
            ++end;
        auto offset = [&](double quantile) {
            std::size_t i = begin + static_cast<std::size_t>(quantile * static_cast<double>(end - begin - 1));
            return std::chrono::duration<double, std::milli>(all[i] - all[begin]).count();
        };
        ticks.push_back({end - begin, offset(1.0), offset(0.5), offset(0.99)});
        begin = end;
    }
    return ticks;
}

void measureSubscribers(const Options& options, DaemonUnderTest& daemon) {
    long idleKiB = daemon.residentKiB();
    asio::io_context io;
    std::vector<Subscriber> subscribers(static_cast<std::size_t>(options.clients));
    std::atomic<int> subscribed{0};
    std::atomic<bool> recording{false};
    std::atomic<bool> done{false};
    auto work = asio::make_work_guard(io);
    std::thread driver([&] { runOn(io, options.threads); });

    auto started = Clock::now();
    constexpr int kBatch = 500;
    for (int first = 0; first < options.clients; first += kBatch) {
        int last = std::min(options.clients, first + kBatch);
        for (int i = first; i < last; ++i)
            asio::co_spawn(io,
                           subscriber(1'000'000 + i, daemon.port(), subscribers[static_cast<std::size_t>(i)],
                                      subscribed, recording, done),
                           asio::detached);
        auto deadline = Clock::now() + 20s;
        while (subscribed < last && Clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
    }
    double connectSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::this_thread::sleep_for(2s); // settle: every client has had a heartbeat

    long heldKiB = daemon.residentKiB();
    double cpuBefore = daemon.cpuSeconds();
    auto windowStart = Clock::now();
    recording = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 * options.ticks + 500));
    recording = false;
    double window = std::chrono::duration<double>(Clock::now() - windowStart).count();
    double cpu = (daemon.cpuSeconds() - cpuBefore) / window * 100.0;
    long afterKiB = daemon.residentKiB();
    int threads = daemon.threads();

    done = true;
    work.reset();
    io.stop();
    driver.join();

    std::printf("(b) %d of %d clients subscribed in %.1f s; daemon threads: %d\n", subscribed.load(),
                options.clients, connectSeconds, threads);
    std::printf(
        "    daemon resident memory: %.1f MB idle, %.1f MB holding the clients (%.1f MB after %d ticks), "
        "%.0f bytes per client\n",
        idleKiB / 1024.0, heldKiB / 1024.0, afterKiB / 1024.0, options.ticks,
        static_cast<double>(heldKiB - idleKiB) * 1024.0 / std::max(1, subscribed.load()));
    std::printf("    daemon CPU: %.1f %% of one core over %.1f s\n", cpu, window);
    for (const auto& tick : spreadsPerTick(subscribers))
        std::printf(
            "    tick: %zu heartbeats, all within %.1f ms of the first (median %.1f ms, 99%% %.1f ms)\n",
            tick.clients, tick.spreadMs, tick.p50Ms, tick.p99Ms);
}

void raiseDescriptorLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// The generator keeps off the daemon's CPUs when the machine has others.
void avoidCpus(const std::vector<int>& taken) {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpus = static_cast<int>(std::thread::hardware_concurrency());
    int free = 0;
    for (int cpu = 0; cpu < cpus; ++cpu)
        if (std::find(taken.begin(), taken.end(), cpu) == taken.end()) {
            CPU_SET(cpu, &set);
            ++free;
        }
    if (free > 0)
        ::sched_setaffinity(0, sizeof set, &set);
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options = parse(argc, argv);
    raiseDescriptorLimit();
    DaemonUnderTest daemon(options.daemonCpus);
    avoidCpus(options.daemonCpus);
    std::printf("daemon pid %d on port %d, pinned to %zu CPU(s); generator: %d threads\n", daemon.pid(),
                daemon.port(), options.daemonCpus.size(), options.threads);
    measureProbes(options, daemon);
    measureSubscribers(options, daemon);
    return 0;
}
