#pragma once

#include <cstddef>
#include <string>

namespace contract {

// The daemon's configuration file read as the superuser may read a file that a user controls:
// only a regular file, opened without blocking (a FIFO cannot stall the reader), at most
// kConfigFileLimit bytes. readConfigFile(path) says which of three things it found:
//   missing  no file, or one that cannot be read (a directory included): the default, silently
//   invalid  something other than a regular file, or too large: the default with the warning
//   read     the text, for ServerConfig::parse
struct ConfigFile {
    enum class Status { missing, invalid, read };

    Status status = Status::missing;
    std::string text;
};

inline constexpr std::size_t kConfigFileLimit = 64 * 1024;

ConfigFile readConfigFile(const std::string& path);

} // namespace contract
