#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace logging {
class Logger;
}

namespace server {

class PeerPolicy;

// Keeps the daemon's allowed peers in line with "allowed_peers" of its configuration file. The
// first look reads the file (at start); later looks (before each power command) read it again
// when its identity (device, inode, size, modification time) has changed. The application
// replaces the file whole, so a change always shows as a new inode. The port is read at start
// only.
//
// What each read logs: every entry that is not an address, then how many addresses are allowed,
// or, once a list has gone away, that every peer may send commands again. A later read logs only
// when the outcome changed. A file that went away lets everyone act again; an invalid file
// changes nothing after the start (the start has logged it already, with the port).
class ConfigWatch {
public:
    ConfigWatch(std::string path, logging::Logger& logger, PeerPolicy& peers);

    // Reads the file if it is the first look or the file changed; true when it read it. Sessions
    // on several threads may look at once: one reads, the others wait for its outcome.
    bool check();

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modifiedSeconds = 0;
        long modifiedNanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };

    std::optional<Stamp> stamp() const;
    void read(bool first);

    std::mutex _mu;
    std::string _path;
    logging::Logger& _logger;
    PeerPolicy& _peers;
    bool _looked = false;
    std::optional<Stamp> _stamp; // none: no file
    std::vector<std::string> _skipped;
};

} // namespace server
