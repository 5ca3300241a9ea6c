// Load generator for Halvane Server beside its floor, over loopback only. Each round starts the
// recorder build of the daemon and the benchmark's own epoll server (halvane_bench_epoll_floor)
// by turns, each pinned to the same CPUs, after a warm-up pair whose figures are dropped, and
// prints both figures with their ratio (median and p90):
//   idle     wake-ups (voluntary context switches) at rest, with no phone and with one subscribed
//   probes   status probes per second with N concurrent probers
//   clients  N subscribed clients held open: resident memory, CPU use, and how far apart the
//            heartbeats of one tick arrive
//   power    a subscribed phone's "sleep" to the power program's start, one command at a time
// Usage: halvane_daemon_load [idle|probes|clients|power|all] [--rounds 3] [--idle-seconds 10]
//                            [--probers 16] [--probe-seconds 3] [--clients 10000] [--ticks 5]
//                            [--commands 300] [--daemon-cpus 6,7] [--threads 4]
//                            [--daemon <recorder build>]
// Power commands reach only the recorder script: this build's recorder build of the daemon, whose
// power programs are all the recorder, and the floor, which is given the recorder as its power
// program. --daemon runs another recorder build of the daemon (an older one, to compare) in place
// of this build's, for every phase but power, which refuses it.
#include "bench/daemon/ServerUnderTest.h"
#include "bench/support/Comparison.h"
#include "bench/support/ProcessFigures.h"
#include "contract/Protocol.h"
#include "server/server/Awaitable.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <linux/net_tstamp.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using asio::ip::tcp;
using halvane::bench::Comparison;
using halvane::bench::ServerUnderTest;
using server::nothrow;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// CPU 0 tends to take the machine's interrupts; the servers get the last two instead.
std::vector<int> lastTwoCpus() {
    int cpus = static_cast<int>(std::thread::hardware_concurrency());
    return cpus >= 4 ? std::vector<int>{cpus - 2, cpus - 1} : std::vector<int>{};
}

struct Options {
    bool idle = true;
    bool probes = true;
    bool clients = true;
    bool power = true;
    int rounds = 3;
    int idleSeconds = 10;
    int probers = 16;
    double probeSeconds = 3;
    int clientCount = 10000;
    int ticks = 5;
    int commands = 300;
    std::vector<int> serverCpus = lastTwoCpus();
    int threads = 4;
    std::string daemon = HALVANE_RECORDER_DAEMON;
};

Options parse(int argc, char** argv) {
    Options options;
    int first = 1;
    if (argc > 1 && argv[1][0] != '-') {
        std::string phase = argv[1];
        options.idle = phase == "idle" || phase == "all";
        options.probes = phase == "probes" || phase == "all";
        options.clients = phase == "clients" || phase == "all";
        options.power = phase == "power" || phase == "all";
        first = 2;
    }
    for (int i = first; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        std::string value = argv[i + 1];
        if (name == "--rounds")
            options.rounds = std::stoi(value);
        else if (name == "--idle-seconds")
            options.idleSeconds = std::stoi(value);
        else if (name == "--probers")
            options.probers = std::stoi(value);
        else if (name == "--probe-seconds")
            options.probeSeconds = std::stod(value);
        else if (name == "--clients")
            options.clientCount = std::stoi(value);
        else if (name == "--ticks")
            options.ticks = std::stoi(value);
        else if (name == "--commands")
            options.commands = std::stoi(value);
        else if (name == "--threads")
            options.threads = std::stoi(value);
        else if (name == "--daemon")
            options.daemon = value;
        else if (name == "--daemon-cpus") {
            options.serverCpus.clear();
            for (std::size_t start = 0; start < value.size();) {
                std::size_t comma = value.find(',', start);
                options.serverCpus.push_back(std::stoi(value.substr(start, comma - start)));
                start = comma == std::string::npos ? value.size() : comma + 1;
            }
        }
    }
    return options;
}

// Loopback offers all of 127/8. Spreading connections over many source addresses keeps a new
// connection from meeting the server's TIME_WAIT entry of an earlier one with the same ports.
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

// Figures of every round, by side.
struct Figures {
    Comparison idleWakeUps{
        "wake-ups at rest over the idle time, no phone (voluntary context switches)", {}, {}};
    Comparison phoneWakeUps{"wake-ups over the idle time with one subscribed phone", {}, {}};
    Comparison probesPerSecond{"status probes per second", {}, {}};
    Comparison probeCpu{"CPU while probed (% of one core)", {}, {}};
    Comparison heldMemory{"resident memory holding the clients (MB)", {}, {}};
    Comparison heldCpu{"CPU holding the clients (% of one core)", {}, {}};
    Comparison spread{"heartbeat spread within one tick: last arrival after the first, as the kernel "
                      "received them (ms)",
                      {},
                      {}};
    Comparison readSpread{"  the same as the generator read them (its own waits included) (ms)", {}, {}};
    Comparison powerLatency{"a subscribed phone's sleep to the power program's start (ms)", {}, {}};

    std::vector<double>& of(Comparison& comparison, bool product) {
        return product ? comparison.product : comparison.floor;
    }
};

// --- idle --------------------------------------------------------------------------------------

void measureIdle(const Options& options, ServerUnderTest& server, Figures* figures, bool product) {
    std::this_thread::sleep_for(1s); // past the start-up's own work
    auto before = halvane::bench::WakeUps::of(server.pid());
    std::this_thread::sleep_for(std::chrono::seconds(options.idleSeconds));
    auto atRest = halvane::bench::WakeUps::of(server.pid()).since(before);

    asio::io_context io;
    tcp::socket phone(io);
    phone.connect(
        tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(server.port())));
    asio::write(phone, asio::buffer(std::string_view("ZELK:bench:subscribe")));
    char reply[16];
    phone.read_some(asio::buffer(reply)); // "ZELK:ok\n"
    before = halvane::bench::WakeUps::of(server.pid());
    std::this_thread::sleep_for(std::chrono::seconds(options.idleSeconds));
    auto withPhone = halvane::bench::WakeUps::of(server.pid()).since(before);
    std::printf("    idle %d s: %lld wake-ups with no phone, %lld with one\n", options.idleSeconds, atRest,
                withPhone);
    if (figures) {
        figures->of(figures->idleWakeUps, product).push_back(static_cast<double>(atRest));
        figures->of(figures->phoneWakeUps, product).push_back(static_cast<double>(withPhone));
    }
}

// --- probes ------------------------------------------------------------------------------------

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
        // back at once; the server has already closed its end.
        std::error_code ignored;
        socket.set_option(asio::socket_base::linger(true, 0), ignored);
    }
}

void measureProbes(const Options& options, ServerUnderTest& server, Figures* figures, bool product) {
    int port = server.port();
    double cpuBefore = server.cpuSeconds();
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
    double perSecond = static_cast<double>(answered) / seconds;
    double cpu = (server.cpuSeconds() - cpuBefore) / seconds * 100.0;
    std::printf("    probes: %ld answered in %.1f s (%.0f a second), %ld failed; CPU %.0f %% of one core\n",
                answered.load(), seconds, perSecond, failed.load(), cpu);
    if (figures) {
        figures->of(figures->probesPerSecond, product).push_back(perSecond);
        figures->of(figures->probeCpu, product).push_back(cpu);
    }
}

// --- clients -----------------------------------------------------------------------------------

// A heartbeat's arrival, in nanoseconds: when the kernel received it (the socket's software
// receive timestamp), and when the generator read it. Only the first is the server's doing: the
// second adds the generator's own wait for a CPU and its threads.
struct Arrival {
    std::int64_t received = 0;
    std::int64_t read = 0;
};

struct Subscriber {
    std::vector<Arrival> heartbeats; // while recording
    bool subscribed = false;
};

// The kernel's receive time of what one recvmsg delivered (CLOCK_REALTIME), or 0.
std::int64_t receiveTimestamp(msghdr& message) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPING) {
            timespec stamps[3]; // software, (deprecated), hardware
            std::memcpy(stamps, CMSG_DATA(c), sizeof stamps);
            return std::int64_t{stamps[0].tv_sec} * 1'000'000'000 + stamps[0].tv_nsec;
        }
    return 0;
}

asio::awaitable<void> subscriber(long index, int port, Subscriber& state, std::atomic<int>& subscribed,
                                 std::atomic<bool>& recording, std::atomic<bool>& done) {
    auto executor = co_await asio::this_coro::executor;
    tcp::socket socket(executor);
    if (!co_await connect(socket, index, port))
        co_return;
    const int stamping = SOF_TIMESTAMPING_RX_SOFTWARE | SOF_TIMESTAMPING_SOFTWARE;
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_TIMESTAMPING, &stamping, sizeof stamping);
    co_await asio::async_write(socket, asio::buffer(std::string_view("ZELK:bench:subscribe")), nothrow);
    std::string pending;
    char chunk[256];
    alignas(cmsghdr) char control[256];
    while (!done) {
        auto [error] = co_await socket.async_wait(tcp::socket::wait_read, nothrow);
        if (error)
            co_return;
        for (;;) {
            iovec buffer{chunk, sizeof chunk};
            msghdr message{};
            message.msg_iov = &buffer;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(socket.native_handle(), &message, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n <= 0)
                co_return;
            const Arrival arrival{
                receiveTimestamp(message),
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                    .count()};
            pending.append(chunk, static_cast<std::size_t>(n));
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                std::string_view line(pending.data(), end + 1);
                if (line == contract::kOkReply && !state.subscribed) {
                    state.subscribed = true;
                    ++subscribed;
                } else if (line == contract::kHeartbeat && recording) {
                    state.heartbeats.push_back(arrival);
                }
                pending.erase(0, end + 1);
            }
        }
    }
}

// Heartbeats of one tick arrive together; ticks are a second apart. The spread of each whole
// tick recorded: how long after the first heartbeat the last one arrived, by the given clock.
std::vector<double> spreadsPerTick(const std::vector<Subscriber>& subscribers, int clients,
                                   std::int64_t Arrival::*clock) {
    std::vector<std::int64_t> all;
    for (const auto& s : subscribers)
        for (const Arrival& arrival : s.heartbeats)
            all.push_back(arrival.*clock);
    std::sort(all.begin(), all.end());
    std::vector<double> spreads;
    constexpr std::int64_t kTickGap = 300'000'000; // ns
    for (std::size_t begin = 0; begin < all.size();) {
        std::size_t end = begin + 1;
        while (end < all.size() && all[end] - all[end - 1] < kTickGap)
            ++end;
        // A tick cut by the start or the end of the recording would look tighter than it was.
        if (end - begin == static_cast<std::size_t>(clients) && all[begin] > 0)
            spreads.push_back(static_cast<double>(all[end - 1] - all[begin]) / 1e6);
        begin = end;
    }
    return spreads;
}

void measureClients(const Options& options, ServerUnderTest& server, Figures* figures, bool product) {
    long idleKiB = halvane::bench::residentKiB(server.pid());
    // Phones share no lock: each generator thread polls its own share of them, so the kernel's
    // wake-ups of one tick do not all queue on one poller's lock, as they would on one context.
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<std::thread> drivers;
    for (int i = 0; i < std::max(1, options.threads); ++i) {
        contexts.push_back(std::make_unique<asio::io_context>(1));
        work.push_back(asio::make_work_guard(*contexts.back()));
    }
    for (auto& context : contexts)
        drivers.emplace_back([&io = *context] { io.run(); });
    std::vector<Subscriber> subscribers(static_cast<std::size_t>(options.clientCount));
    std::atomic<int> subscribed{0};
    std::atomic<bool> recording{false};
    std::atomic<bool> done{false};

    auto started = Clock::now();
    constexpr int kBatch = 500;
    for (int first = 0; first < options.clientCount; first += kBatch) {
        int last = std::min(options.clientCount, first + kBatch);
        for (int i = first; i < last; ++i)
            asio::co_spawn(*contexts[static_cast<std::size_t>(i) % contexts.size()],
                           subscriber(1'000'000 + i, server.port(), subscribers[static_cast<std::size_t>(i)],
                                      subscribed, recording, done),
                           asio::detached);
        auto deadline = Clock::now() + 20s;
        while (subscribed < last && Clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
    }
    double connectSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::this_thread::sleep_for(2s); // settle: every client has had a heartbeat

    long heldKiB = halvane::bench::residentKiB(server.pid());
    double cpuBefore = server.cpuSeconds();
    auto windowStart = Clock::now();
    recording = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 * options.ticks + 500));
    recording = false;
    double window = std::chrono::duration<double>(Clock::now() - windowStart).count();
    double cpu = (server.cpuSeconds() - cpuBefore) / window * 100.0;
    int threads = halvane::bench::threadCount(server.pid());

    done = true;
    work.clear();
    for (auto& context : contexts)
        context->stop();
    for (auto& driver : drivers)
        driver.join();

    std::vector<double> spreads = spreadsPerTick(subscribers, subscribed, &Arrival::received);
    std::vector<double> readSpreads = spreadsPerTick(subscribers, subscribed, &Arrival::read);
    std::printf("    clients: %d of %d subscribed in %.1f s; %d threads; %.1f MB idle, %.1f MB holding them "
                "(%.0f bytes a client); CPU %.1f %% of one core; spreads (ms):",
                subscribed.load(), options.clientCount, connectSeconds, threads, idleKiB / 1024.0,
                heldKiB / 1024.0,
                static_cast<double>(heldKiB - idleKiB) * 1024.0 / std::max(1, subscribed.load()), cpu);
    for (double spread : spreads)
        std::printf(" %.0f", spread);
    std::printf("; as read:");
    for (double spread : readSpreads)
        std::printf(" %.0f", spread);
    std::printf("\n");
    if (figures) {
        figures->of(figures->heldMemory, product).push_back(heldKiB / 1024.0);
        figures->of(figures->heldCpu, product).push_back(cpu);
        auto& all = figures->of(figures->spread, product);
        all.insert(all.end(), spreads.begin(), spreads.end());
        auto& read = figures->of(figures->readSpread, product);
        read.insert(read.end(), readSpreads.begin(), readSpreads.end());
    }
}

// --- power -------------------------------------------------------------------------------------

// Whether the process has a child right now, a zombie included: the last command's program has
// not been reaped yet.
bool hasChildren(pid_t pid) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] < '0' || name[0] > '9')
            continue;
        // Read with plain calls: a process that ends meanwhile makes the read fail, not throw.
        const int fd = ::open((entry.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        const std::string_view stat(buffer, static_cast<std::size_t>(n));
        const auto end = stat.rfind(')');
        // After the command: the state, then the parent's id.
        if (end == std::string_view::npos || end + 4 >= stat.size())
            continue;
        if (std::atol(std::string(stat.substr(end + 4)).c_str()) == pid)
            return true;
    }
    return false;
}

// Commands one after another on one subscribed connection; each is timed from its write until
// the recorder's line lands in $HOME/power-commands.log, and the next waits until the program
// has ended and been reaped (the daemon starts no second copy while one runs).
void measurePower(const Options& options, ServerUnderTest& server, Figures* figures, bool product) {
    const int commands = figures ? std::max(1, options.commands / std::max(1, options.rounds)) : 20;
    const std::filesystem::path record = std::filesystem::path(server.home()) / "power-commands.log";
    asio::io_context io;
    tcp::socket phone(io);
    phone.connect(
        tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(server.port())));
    phone.set_option(tcp::no_delay(true));
    asio::write(phone, asio::buffer(std::string_view("ZELK:bench:subscribe")));
    char reply[64];
    phone.read_some(asio::buffer(reply)); // "ZELK:ok\n"
    phone.non_blocking(true);
    auto recorded = [&] {
        std::error_code error;
        auto size = std::filesystem::file_size(record, error);
        return error ? std::uintmax_t{0} : size;
    };
    std::vector<double> latencies;
    for (int i = 0; i < commands; ++i) {
        const auto before = recorded();
        const auto sent = Clock::now();
        asio::write(phone, asio::buffer(std::string_view("ZELK:bench:sleep")));
        while (recorded() == before && Clock::now() - sent < 5s)
            std::this_thread::sleep_for(50us);
        if (recorded() > before)
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        const auto ending = Clock::now();
        while (hasChildren(server.pid()) && Clock::now() - ending < 5s)
            std::this_thread::sleep_for(200us);
        std::error_code ignored;
        while (phone.read_some(asio::buffer(reply), ignored) > 0) {
        } // the replies, "ZELK:ok\n"
    }
    const auto summary = halvane::bench::summarise(latencies);
    std::printf("    power: %zu of %d commands reached the recorder: median %.2f ms, p90 %.2f ms\n",
                latencies.size(), commands, summary.median, summary.p90);
    if (figures) {
        auto& all = figures->of(figures->powerLatency, product);
        all.insert(all.end(), latencies.begin(), latencies.end());
    }
}

void raiseDescriptorLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// The generator keeps off the servers' CPUs when the machine has others.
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
    if (options.power && options.daemon != HALVANE_RECORDER_DAEMON) {
        // Another build may run real power programs; only this build's recorder build is known not to.
        std::printf("power sends power commands: it runs this build's recorder build only, not %s\n",
                    options.daemon.c_str());
        return 2;
    }
    raiseDescriptorLimit();
    avoidCpus(options.serverCpus);
    std::printf("Halvane Server (recorder build): %s\nfloor: %s\n", options.daemon.c_str(),
                HALVANE_EPOLL_FLOOR);
    std::printf("servers pinned to %zu CPU(s), generator on %d threads; %d rounds after a warm-up; %s\n",
                options.serverCpus.size(), options.threads, options.rounds,
                halvane::bench::machineConditions().c_str());

    Figures figures;
    halvane::bench::alternate(options.rounds, [&](bool product, bool warmUp) {
        std::printf("  %s%s\n", product ? "Halvane Server" : "floor", warmUp ? " (warm-up)" : "");
        std::vector<std::string> floorArguments;
        if (options.power)
            floorArguments = {"--power-program", HALVANE_RECORDER_SCRIPT};
        ServerUnderTest server(product ? ServerUnderTest::Kind::daemon : ServerUnderTest::Kind::floor,
                               product ? options.daemon : std::string(HALVANE_EPOLL_FLOOR),
                               options.serverCpus, floorArguments);
        Figures* kept = warmUp ? nullptr : &figures;
        if (options.idle)
            measureIdle(options, server, kept, product);
        if (options.probes)
            measureProbes(options, server, kept, product);
        if (options.clients)
            measureClients(options, server, kept, product);
        if (options.power)
            measurePower(options, server, kept, product);
    });

    std::printf("\n%s\n", halvane::bench::machineConditions().c_str());
    for (const Comparison* comparison :
         {&figures.idleWakeUps, &figures.phoneWakeUps, &figures.probesPerSecond, &figures.probeCpu,
          &figures.heldMemory, &figures.heldCpu, &figures.spread, &figures.readSpread, &figures.powerLatency})
        if (!comparison->floor.empty() || !comparison->product.empty())
            halvane::bench::print(*comparison);
    return 0;
}
