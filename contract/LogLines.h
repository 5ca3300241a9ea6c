#pragma once

#include "contract/Protocol.h"

#include <string>
#include <string_view>

// The log lines both servers write, without the daemon's time stamp. {ip} is the peer address
// text; {version}, {command} and {message} come from the peer.
//
//   statusCheckLine(ip)                   "[STATUS] Check from {ip}"
//   deviceConnectedLine(ip, version)      "[+] Device connected: {ip} (app v{version})"
//   deviceDisconnectedLine(ip)            "[-] Device disconnected: {ip}"
//   powerRequestLine(command, ip, legacy) "[POWER] SHUTDOWN requested by {ip}" (+ " (legacy)")
//   unknownCommandLine(command, ip)       "[?] Unknown command \"{command}\" from {ip}"
//   listeningLine(port)                   "Listening on port {port}"
//   loadedPortLine(port)                  "📋 Loaded port {port} from config"
//   invalidConfigLine()                   "⚠️ Invalid config file, using default port 8081"
//   kBannerLine, kWaitingLine, kStopRequestedLine
namespace contract {

inline constexpr std::string_view kBannerLine = "=== Halvane Server ===";
inline constexpr std::string_view kWaitingLine = "Waiting for connections...";
inline constexpr std::string_view kStopRequestedLine = "Stop requested via TCP";

std::string statusCheckLine(std::string_view ip);
std::string deviceConnectedLine(std::string_view ip, std::string_view version);
std::string deviceDisconnectedLine(std::string_view ip);
std::string powerRequestLine(const PowerCommand& command, std::string_view ip, bool legacy);
std::string unknownCommandLine(std::string_view command, std::string_view ip);
std::string listeningLine(int port);
std::string loadedPortLine(long long port);
std::string invalidConfigLine();

} // namespace contract
