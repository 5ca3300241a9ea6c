/*
 * Compares the file's current stamp with the last one seen, rereads the file when they differ and
 * hands the resulting list to the shared PeerPolicy. The mutex is held across the whole look, so
 * the stamp, the skipped entries and the policy change together.
 */
#include "server/server/ConfigWatch.h"

#include "contract/ConfigFile.h"
#include "contract/LogLines.h"
#include "contract/ServerConfig.h"
#include "server/logging/Logger.h"
#include "server/server/PeerPolicy.h"

#include <sys/stat.h>

namespace server {

ConfigWatch::ConfigWatch(std::string path, logging::Logger& logger, PeerPolicy& peers)
    : _path(std::move(path))
    , _logger(logger)
    , _peers(peers) {}

std::optional<ConfigWatch::Stamp> ConfigWatch::stamp() const {
    struct stat status {};
    if (::stat(_path.c_str(), &status) != 0)
        return std::nullopt;
#ifdef __APPLE__
    const auto& modified = status.st_mtimespec;
#else
    const auto& modified = status.st_mtim;
#endif
    return Stamp{status.st_dev, status.st_ino, status.st_size, static_cast<long long>(modified.tv_sec),
                 static_cast<long>(modified.tv_nsec)};
}

bool ConfigWatch::check() {
    std::lock_guard lock(_mu);
    // Taken before the read, so a change made while reading is seen at the next look.
    std::optional<Stamp> now = stamp();
    // Two empty stamps compare equal, so a file that stays missing is read on the first look only.
    if (_looked && now == _stamp)
        return false;
    const bool first = !_looked;
    _looked = true;
    // Kept even if the file proves invalid, so the same bad file is not read and logged again at
    // each look.
    _stamp = now;
    read(first);
    return true;
}

void ConfigWatch::read(bool first) {
    contract::ConfigFile file = contract::readConfigFile(_path);
    contract::AllowedPeers peers;
    std::vector<std::string> skipped;
    // A missing file leaves both values empty and so replaces an earlier list; an invalid one
    // returns before the policy is touched.
    if (file.status != contract::ConfigFile::Status::missing) {
        std::optional<contract::ServerConfig> config;
        if (file.status == contract::ConfigFile::Status::read)
            config = contract::ServerConfig::parse(file.text);
        if (!config) {
            if (!first)
                _logger.logMessage(contract::peersUnchangedLine());
            return;
        }
        peers = config->peers();
        skipped = std::move(config->skippedPeers);
    }
    const bool changed = peers != _peers.get() || skipped != _skipped;
    if (first ? peers.restricts() : changed) {
        for (const std::string& entry : skipped)
            _logger.logMessage(contract::skippedPeerLine(entry));
        _logger.logMessage(peers.restricts() ? contract::allowedPeersLine(peers.addresses().size())
                                             : contract::everyPeerAllowedLine());
    }
    _skipped = std::move(skipped);
    _peers.set(std::move(peers));
}

} // namespace server
