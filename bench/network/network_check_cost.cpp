// Prints the CPU time that the network monitor's checks cost on this machine: the Linux form
// over the real interfaces, /proc and /sys, as the window runs it every 2 seconds.
//
//   halvane_bench_network [checks]   (default 1000)
#include "app/services/network/NetworkInfoService.h"
#include "app/services/network/VpnService.h"
#include "foundation/services/LoggerService.h"
#include "platform/NetworkInterfaceLister.h"
#include "platform/ProcessRunner.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

// A check must not start processes; stop at once if one tries.
class NoProcesses : public ProcessRunner {
public:
    // There is no co_await or co_return here, so this is an ordinary function: it aborts at the
    // call itself, not when the task is awaited.
    QCoro::Task<ProcessResult> run(QString program, QStringList, ProcessOptions) override {
        std::fprintf(stderr, "a check started %s\n", qPrintable(program));
        std::abort();
    }
    Result<void> startAndForget(const QString&, const QStringList&) override { std::abort(); }
    Result<void> startDetached(const QString&, const QStringList&, const QString&) override { std::abort(); }
};

// Joins whole seconds and microseconds: 2 s and 500000 µs give 2.5.
double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int checks = argc > 1 ? std::atoi(argv[1]) : 1000;
    // atoi gives 0 for text that isn't a number, so that ends here too. Past this point the
    // divisions by `checks` are sound and `info` gets filled at least once.
    if (checks <= 0) {
        std::fprintf(stderr, "usage: %s [checks]\n", argv[0]);
        return 2;
    }

    LoggerService logger;
    logger.setSink({}); // as in a release build
    SystemNetworkInterfaceLister interfaces;
    NoProcesses processes;
    VpnService vpn(logger, interfaces);
    NetworkInfoService service(logger, vpn, interfaces, processes, SystemFileReader(),
                               NetworkInfoService::Form::Linux);

    // The baseline is taken after the services are built, so their construction stays out of the
    // figures. RUSAGE_SELF counts all threads of this process.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto wallStart = std::chrono::steady_clock::now();
    NetworkInfo info;
    // waitFor blocks until the task has finished, so the checks run one after another and never
    // overlap.
    for (int i = 0; i < checks; ++i)
        info = QCoro::waitFor(service.getNetworkInfo());
    const auto wall = std::chrono::steady_clock::now() - wallStart;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);

    const double user = seconds(after.ru_utime) - seconds(before.ru_utime);
    const double system = seconds(after.ru_stime) - seconds(before.ru_stime);
    const double cpu = user + system;
    std::printf("network checks (Linux form, this machine): %d\n", checks);
    // 0.2 s of CPU over 1000 checks prints as 200.0 ms in total and 200.0 us per check.
    std::printf("  CPU time: %.1f ms in total (user %.1f ms, system %.1f ms), %.1f us per check\n", cpu * 1e3,
                user * 1e3, system * 1e3, cpu * 1e6 / checks);
    std::printf("  wall time: %.1f ms\n", std::chrono::duration<double, std::milli>(wall).count());
    // CPU seconds per check, spread over the 2-second interval, as a percentage: 0.2 s over 1000
    // checks gives 0.0100 %.
    std::printf("  every 2 s that is %.4f %% of one core\n", cpu / checks / 2.0 * 100.0);
    // Shows what the checks found, so that a cheap run which found no address can be recognised;
    // "none" replaces an absent value.
    std::printf("  last result: ip=%s mac=%s vpn=%s\n", qPrintable(info.ipAddress().value_or("none")),
                qPrintable(info.macAddress().value_or("none")), info.vpnInfo().isVpnActive() ? "yes" : "no");
    return 0;
}
