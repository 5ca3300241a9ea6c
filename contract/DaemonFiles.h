#pragma once

#include "contract/Generated.h"

#include <string>
#include <string_view>

// Where the daemon "Halvane Server" keeps its files, and how it is found and stopped. The daemon
// and the application both follow these rules; nothing else restates them.
//
//   kDefaultPort                      8081
//   kDaemonName                       "Halvane Server" (the executable's file name; Generated.h)
//   kDaemonBundleDir                  "Contents/Resources/server" (relative to the .app directory)
//   kConfigFileName, configFilePath   {home}/.halvane/server_config.json; "" without a home
//   kLogFileName, logDirectory,       {programData}/Halvane when programData is not empty, else
//   logFilePath                       {home}/.halvane; "" when neither gives a directory
//   stopMessage()                     "ZELK:<project version>:stop_server", no line feed
namespace contract {

inline constexpr int kDefaultPort = 8081;
inline constexpr int kLowestPort = 1;
inline constexpr int kHighestPort = 65535;

inline constexpr std::string_view kDaemonBundleDir = "Contents/Resources/server";

inline constexpr std::string_view kHomeDirName = ".halvane";
inline constexpr std::string_view kProgramDataDirName = "Halvane";
inline constexpr std::string_view kConfigFileName = "server_config.json";
inline constexpr std::string_view kLogFileName = "Halvane Server.log";

// {home}/.halvane, or "" without a home.
std::string homeDirectory(std::string_view home);
std::string configFilePath(std::string_view home);
std::string logDirectory(std::string_view home, std::string_view programData);
std::string logFilePath(std::string_view home, std::string_view programData);

// True for a port the daemon listens on; any other configured value means kDefaultPort.
constexpr bool isValidPort(long long port) {
    return port >= kLowestPort && port <= kHighestPort;
}

// What the application sends to 127.0.0.1 on the daemon's port to stop it.
std::string stopMessage();

} // namespace contract
