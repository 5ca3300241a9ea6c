#pragma once

#include "server/discovery/DnsSdLibrary.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace logging {
class Logger;
}

namespace discovery {

// Announces the daemon on the local network as a "_halvane._tcp" service through the system's
// DNS-SD service, and logs whether it did. DNS-SD calls block (Avahi's library waits on D-Bus),
// so the announcement runs on a thread of its own: the daemon serves phones whether the DNS-SD
// service answers, fails or hangs. Where the library or the service is missing it logs that once;
// while it is missing it tries again every retry interval, and logs when that succeeds. The
// record goes when the announcer stops, or with the process.
class Announcer {
public:
    struct Options {
        std::string library = systemDnsSdLibrary();
        std::chrono::milliseconds retryInterval{30000};
        // How long stop() waits for a DNS-SD service that does not answer.
        std::chrono::milliseconds stopWait{2000};
        // Used instead of the library's functions (tests).
        std::optional<DnsSdFunctions> functions;
    };

    struct Service {
        std::string name;
        int port = 0;
        // The TXT record's bytes (contract::txtRecordData).
        std::string txt;
    };

    explicit Announcer(logging::Logger& logger);
    Announcer(logging::Logger& logger, Options options);
    ~Announcer();
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    // Starts announcing; once only.
    void start(Service service);
    // Withdraws the record and ends the thread. A thread held up inside the DNS-SD library is
    // left to end by itself, with nothing more to log.
    void stop();

private:
    struct Shared;

    static void run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> _shared;
    std::thread _thread;
};

} // namespace discovery
