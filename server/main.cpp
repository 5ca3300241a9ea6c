// The daemon. Reads its port from its configuration file, logs to its log file (contract/DaemonFiles.h)
// and serves the phone protocol until a stop request or SIGINT/SIGTERM.
#include "contract/DescriptorLimit.h"
#include "contract/Discovery.h"
#include "contract/Generated.h"
#include "server/commands/ProgramCommands.h"
#include "server/discovery/Announcer.h"
#include "server/logging/Logger.h"
#include "server/server/Server.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

commands::ProgramTable powerPrograms() {
#ifdef HALVANE_RECORDER_PROGRAM
    // The build the tests run: every power program is replaced by a recorder script.
    return commands::ProgramTable::forThisSystem().recordedBy(HALVANE_RECORDER_PROGRAM);
#else
    return commands::ProgramTable::forThisSystem();
#endif
}

// Whether to announce the daemon on the local network. The build the tests run announces only on
// the private DNS-SD service a test names (the D-Bus address of its own Avahi), never on the
// network of the machine that runs the tests.
bool announces() {
#ifdef HALVANE_RECORDER_PROGRAM
    const char* testBus = std::getenv("HALVANE_TEST_DNSSD_BUS");
    if (!testBus || !*testBus)
        return false;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", testBus, 1);
#endif
    return true;
}

// A closed standard descriptor would be reused by the log file or a socket.
void ensureStandardDescriptors() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (::fcntl(fd, F_GETFD) < 0)
            ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
}

// Logs the run's last line and ends the process at once with status 0. The closes that stop()
// posts may not get to run first: _exit closes the listener and every connection, and each
// peer sees the connection end as after an orderly close. A second caller waits on the logger
// until the process has ended.
[[noreturn]] void stopAndExit(server::Server& server, logging::Logger& logger, std::string_view line) {
    logger.logFinal(line); // disconnects caused by Stop must not follow it
    server.stop();
    ::_exit(0);
}

// The stop watcher: SIGINT, SIGTERM or an accepted stop request, whichever comes first.
asio::awaitable<void> watchForStop(asio::signal_set& signals, server::Server& server,
                                   logging::Logger& logger) {
    signals.async_wait([&](std::error_code error, int) {
        if (!error)
            stopAndExit(server, logger, "Received shutdown signal, stopping server...");
    });
    co_await server.stopRequests().wait();
    stopAndExit(server, logger, "Stopping server...");
}

} // namespace

int main() {
    // Before the first line is logged: standard output may be a pipe nobody reads any more, and
    // a write to a peer that has gone must fail instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    ensureStandardDescriptors();
    contract::raiseDescriptorLimit();
    // Avahi's DNS-SD library would print a warning about itself on standard error.
    ::setenv("AVAHI_COMPAT_NOWARN", "1", 0);
    const bool announce = announces();

    auto logger = logging::newLogger();
    asio::io_context io;
    commands::ProgramCommands power(powerPrograms(), *logger);
    auto server = server::newServer(io, *logger, power);

    asio::signal_set signals(io, SIGINT, SIGTERM);
    asio::co_spawn(io, watchForStop(signals, *server, *logger), asio::detached);

    // Posted, so it starts only once the server listens.
    discovery::Announcer announcer(*logger);
    if (announce)
        asio::post(io, [&] {
            announcer.start({.name = contract::serviceInstanceName(contract::thisComputerName()),
                             .port = server->port(),
                             .txt = contract::txtRecordData(contract::commandServiceTxt(
                                 contract::kProjectVersion, contract::kStandaloneMode))});
        });

    if (auto error = server->start()) {
        std::string line = "❌ Server error: " + error->text() + "\n";
        [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
        return 1;
    }
    logger->close();
    return 0;
}
