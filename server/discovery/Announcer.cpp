/*
 * Registers the service with DNS-SD on its own thread and watches the registration until told to
 * stop. start() stores the service, opens a wake pipe and gives the thread a share of the state.
 * run() then registers, waits on the DNS-SD socket and the pipe together, and pauses after a
 * failure before trying again. stop() sets a flag, writes to the pipe and waits a limited time for
 * run() to finish. The mutex guards the two flags; the service is set before the thread exists, so
 * run() reads it without locking.
 */
#include "server/discovery/Announcer.h"

#include "contract/Discovery.h"
#include "server/logging/Logger.h"

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace discovery {

struct Announcer::Shared {
    Shared(logging::Logger& logger, Options options)
        : logger(logger)
        , options(std::move(options)) {}

    // Runs when the last owner lets go, so a thread that stop() left behind can still poll its
    // pipe.
    ~Shared() {
        for (int fd : wake)
            if (fd >= 0)
                ::close(fd);
    }

    // Whether the announcer was asked to stop; logs only while it was not.
    bool stopping() {
        std::lock_guard lock(mutex);
        return stopRequested;
    }

    void log(const std::string& line) {
        if (!stopping())
            logger.logMessage(line);
    }

    // Waits for a stop until the time is up; true when asked to stop.
    bool waitForStop(std::chrono::milliseconds time) {
        // An interrupted poll starts over with the full time, so signals can lengthen the wait but
        // not cut it short.
        pollfd fd{wake[0], POLLIN, 0};
        while (::poll(&fd, 1, static_cast<int>(time.count())) < 0 && errno == EINTR) {
        }
        return stopping();
    }

    logging::Logger& logger;
    const Options options;
    Service service;
    // Written once by stop(): wakes the thread wherever it waits.
    int wake[2] = {-1, -1};
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool stopRequested = false;
    bool finished = false;
};

namespace {

// What the DNS-SD service answered to one registration.
struct Registration {
    enum class State { pending, announced, failed } state = State::pending;
    std::string name;
    DNSServiceErrorType error = kDNSServiceErr_NoError;
};

void DNSSD_API onRegistered(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType error, const char* name,
                            const char*, const char*, void* context) {
    auto& registration = *static_cast<Registration*>(context);
    if (error != kDNSServiceErr_NoError) {
        registration.state = Registration::State::failed;
        registration.error = error;
        return;
    }
    registration.state = Registration::State::announced;
    registration.name = name ? name : "";
}

// Bounds the renaming: the last number tried is 51, and a further conflict is handled as an
// ordinary failure.
constexpr int kMaxRenames = 50;

std::string errorText(DNSServiceErrorType error) {
    return "error " + std::to_string(error);
}

} // namespace

Announcer::Announcer(logging::Logger& logger)
    : Announcer(logger, Options{}) {}

Announcer::Announcer(logging::Logger& logger, Options options)
    : _shared(std::make_shared<Shared>(logger, std::move(options))) {}

Announcer::~Announcer() {
    stop();
}

void Announcer::start(Service service) {
    if (_thread.joinable())
        return;
    _shared->service = std::move(service);
    if (::pipe(_shared->wake) != 0) {
        _shared->log(contract::notAnnouncedLine("no pipe for the announcement's thread"));
        return;
    }
    for (int fd : _shared->wake)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // The thread captures the shared state and not the Announcer, which may be destroyed first.
    _thread = std::thread([shared = _shared] { run(shared); });
}

void Announcer::stop() {
    // Makes a second call harmless, such as the destructor's after an explicit stop(), and covers
    // a start() that got no pipe.
    if (!_thread.joinable())
        return;
    std::unique_lock lock(_shared->mutex);
    _shared->stopRequested = true;
    // The byte is never read, so the pipe stays readable and every later poll on it returns at
    // once.
    [[maybe_unused]] auto written = ::write(_shared->wake[1], "x", 1);
    // The wait releases the mutex, which run() needs to read the flag and to set finished. The
    // predicate also covers a thread that finished earlier.
    if (_shared->finishedChanged.wait_for(lock, _shared->options.stopWait,
                                          [&] { return _shared->finished; })) {
        lock.unlock();
        _thread.join();
    } else {
        // The thread keeps the shared state alive and logs nothing more.
        _thread.detach();
    }
}

void Announcer::run(const std::shared_ptr<Shared>& shared) {
    const Service& service = shared->service;
    DnsSdFunctions functions;
    if (shared->options.functions) {
        functions = *shared->options.functions;
    } else {
        auto loaded = loadDnsSd(shared->options.library);
        if (auto* reason = std::get_if<std::string>(&loaded)) {
            shared->log(contract::notAnnouncedLine(*reason));
        } else {
            functions = std::get<DnsSdFunctions>(loaded);
        }
    }

    // Said once until it is announced again.
    bool failureLogged = false;
    auto logFailure = [&](const std::string& reason) {
        if (!failureLogged)
            shared->log(contract::notAnnouncedLine(reason));
        failureLogged = true;
    };

    const std::string type(contract::kCommandServiceType);
    // A name another service holds is asked for again as "{name} (2)" and so on, as the system's
    // own service does on macOS; Avahi's library reports the conflict instead.
    std::string name = service.name;
    int renames = 0;
    auto renamed = [&](DNSServiceErrorType error) {
        if (error != kDNSServiceErr_NameConflict || renames >= kMaxRenames)
            return false;
        // The first conflict raises renames to 1 and asks for number 2. It builds on service.name,
        // not name, so suffixes do not pile up.
        name = contract::alternativeServiceName(service.name, ++renames + 1);
        return true;
    };
    // Without a loaded library registerService is null, so the loop is skipped and the thread
    // ends.
    while (functions.registerService && !shared->stopping()) {
        DNSServiceRef ref = nullptr;
        Registration registration;
        // The port goes out in network byte order, as DNS-SD expects. The result arrives later
        // through onRegistered, which writes to registration, so that variable must outlive ref.
        DNSServiceErrorType error = functions.registerService(
            &ref, 0, 0, name.c_str(), type.c_str(), nullptr, nullptr,
            htons(static_cast<uint16_t>(service.port)), static_cast<uint16_t>(service.txt.size()),
            service.txt.data(), &onRegistered, &registration);
        if (renamed(error))
            continue;
        if (error != kDNSServiceErr_NoError) {
            logFailure("no DNS-SD service runs (" + errorText(error) + ")");
            shared->waitForStop(shared->options.retryInterval);
            continue;
        }

        bool announced = false;
        pollfd fds[2] = {{functions.socketOf(ref), POLLIN, 0}, {shared->wake[0], POLLIN, 0}};
        while (!shared->stopping()) {
            // No timeout is needed, because either the DNS-SD socket or the wake pipe ends the
            // wait.
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                registration.state = Registration::State::failed;
                registration.error = kDNSServiceErr_Unknown;
            } else if (fds[0].revents != 0) {
                // Any event counts, including a hang-up, so that a lost service surfaces as an
                // error here. onRegistered runs inside this call, on this thread, so registration
                // needs no lock.
                if (DNSServiceErrorType processed = functions.processResult(ref);
                    processed != kDNSServiceErr_NoError) {
                    registration.state = Registration::State::failed;
                    registration.error = processed;
                }
            }
            if (registration.state == Registration::State::announced && !announced) {
                announced = true;
                // A later outage is a new event and gets its own line.
                failureLogged = false;
                shared->log(contract::announcedLine(registration.name, type, service.port));
            }
            if (registration.state == Registration::State::failed)
                break;
        }
        functions.deallocate(ref);
        // Only a name that was never announced is replaced; a conflict after that is logged and
        // retried as a failure. renamed() comes last because it changes the name and the count.
        if (registration.state == Registration::State::failed && !announced && renamed(registration.error))
            continue;
        if (registration.state == Registration::State::failed) {
            logFailure((announced ? "the DNS-SD service stopped (" : "the DNS-SD service refused it (") +
                       errorText(registration.error) + ")");
            shared->waitForStop(shared->options.retryInterval);
        }
    }

    std::lock_guard lock(shared->mutex);
    shared->finished = true;
    shared->finishedChanged.notify_all();
}

} // namespace discovery
