/*
 * Composes the daemon's file paths and its stop message as plain strings, without touching the
 * file system. An empty string means no directory, and each function passes it on.
 */
#include "contract/DaemonFiles.h"

#include "contract/Protocol.h"

namespace contract {

namespace {

// The slash is added whatever dir holds, so callers rule out an empty one first: "" would give a
// path at the root.
std::string joined(std::string_view dir, std::string_view name) {
    std::string path(dir);
    path += '/';
    path += name;
    return path;
}

} // namespace

std::string homeDirectory(std::string_view home) {
    return home.empty() ? "" : joined(home, kHomeDirName);
}

std::string configFilePath(std::string_view home) {
    return home.empty() ? "" : joined(homeDirectory(home), kConfigFileName);
}

std::string logDirectory(std::string_view home, std::string_view programData) {
    // Program data wins even when a home is given too.
    if (!programData.empty())
        return joined(programData, kProgramDataDirName);
    return homeDirectory(home);
}

std::string logFilePath(std::string_view home, std::string_view programData) {
    std::string dir = logDirectory(home, programData);
    return dir.empty() ? "" : joined(dir, kLogFileName);
}

std::string stopMessage() {
    std::string message(kPrefix);
    message += kProjectVersion;
    message += ':';
    message += kStopServerCommand;
    return message;
}

} // namespace contract
