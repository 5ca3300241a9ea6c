#pragma once

#include "contract/Protocol.h"

#include <cstddef>
#include <string>
#include <string_view>

// The log lines both servers write, without the daemon's time stamp. {ip} is the peer address
// text; {version}, {command} and {message} come from the peer and are quoted through peerText
// (PeerText.h): control characters escaped, at most 100 characters.
//
//   statusCheckLine(ip)                   "[STATUS] Check from {ip}"
//   deviceConnectedLine(ip, version)      "[+] Device connected: {ip} (app v{version})"
//   deviceDisconnectedLine(ip)            "[-] Device disconnected: {ip}"
//   powerRequestLine(command, ip, legacy) "[POWER] SHUTDOWN requested by {ip}" (+ " (legacy)")
//   unknownCommandLine(command, ip)       "[?] Unknown command \"{command}\" from {ip}"
//   listeningLine(port)                   "Listening on port {port}"
//   loadedPortLine(port)                  "📋 Loaded port {port} from config"
//   invalidConfigLine()                   "⚠️ Invalid config file, using default port 8081"
//   droppedLinesLine(count, ip)           "[!] {count} more log lines from {ip} left out (over 10 a second)"
//   allPeersDroppedLinesLine(count)       "[!] {count} more log lines left out (over 100 a second
//                                         from all devices)"
//   refusedLine(command, ip)              "[!] SHUTDOWN refused for {ip} (not allowed)"
//   allowedPeersLine(count)               "📋 Loaded allowed peers from config: {count}"
//   everyPeerAllowedLine()                "📋 No allowed peers in config: every peer may send commands"
//   skippedPeerLine(entry)                "⚠️ Skipped allowed peer \"{entry}\": not an IP address"
//   peersUnchangedLine()                  "⚠️ Invalid config file, allowed peers unchanged"
//   kBannerLine, kWaitingLine, kStopRequestedLine
//   kLogLinesPerSecond                    what one connection may make a server log in a second
//   kAllPeersLogLinesPerSecond            what all connections together may make the daemon log in a
//                                         second
namespace contract {

inline constexpr std::string_view kBannerLine = "=== Halvane Server ===";
inline constexpr std::string_view kWaitingLine = "Waiting for connections...";
inline constexpr std::string_view kStopRequestedLine = "Stop requested via TCP";
inline constexpr unsigned kLogLinesPerSecond = 10;
inline constexpr unsigned kAllPeersLogLinesPerSecond = 100;

std::string statusCheckLine(std::string_view ip);
std::string deviceConnectedLine(std::string_view ip, std::string_view version);
std::string deviceDisconnectedLine(std::string_view ip);
std::string powerRequestLine(const PowerCommand& command, std::string_view ip, bool legacy);
std::string unknownCommandLine(std::string_view command, std::string_view ip);
std::string listeningLine(int port);
std::string loadedPortLine(long long port);
std::string invalidConfigLine();
std::string droppedLinesLine(unsigned count, std::string_view ip);
std::string allPeersDroppedLinesLine(unsigned count);
std::string refusedLine(const PowerCommand& command, std::string_view ip);
std::string allowedPeersLine(std::size_t count);
std::string everyPeerAllowedLine();
std::string skippedPeerLine(std::string_view entry);
std::string peersUnchangedLine();

} // namespace contract
