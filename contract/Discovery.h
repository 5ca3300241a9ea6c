#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How Halvane announces itself with DNS-SD (multicast DNS, so it reaches the local network only),
// the same from the application and from the daemon.
//
//   kCommandServiceType        "_halvane._tcp": the phones' port, TXT version and mode
//   kWebServiceType            "_http._tcp": the web remote's port while it is on
//   serviceInstanceName(name)  "Halvane on {name}", cut to fit one DNS label
//   alternativeServiceName     "{name} (2)" when the name is taken
//   thisComputerName()         the host name's first label
//   txtRecordData(entries)     the TXT record's bytes
//   announcedLine, notAnnouncedLine   what the daemon logs about it
namespace contract {

inline constexpr std::string_view kCommandServiceType = "_halvane._tcp";
inline constexpr std::string_view kWebServiceType = "_http._tcp";
inline constexpr std::string_view kInAppMode = "inapp";
inline constexpr std::string_view kStandaloneMode = "standalone";
// A DNS label, and so a service's instance name, holds at most 63 bytes.
inline constexpr std::size_t kMaxLabelBytes = 63;

// "Halvane on {computer}", cut at a character boundary to fit one DNS label; "Halvane" when the
// computer has no name.
std::string serviceInstanceName(std::string_view computerName);

// "{name} ({number})", the name to ask for when another service holds name; cut like
// serviceInstanceName.
std::string alternativeServiceName(std::string_view name, int number);

// The first label of a host name: "studio" of "studio.example.org" and of "studio.local".
std::string computerNameFromHostName(std::string_view hostName);
// This computer's name from its host name; empty when the system has none.
std::string thisComputerName();

using TxtEntries = std::vector<std::pair<std::string, std::string>>;
// The command service's TXT entries: version={version}, mode={mode}.
TxtEntries commandServiceTxt(std::string_view version, std::string_view mode);
// The TXT record's bytes: each "key=value" after one byte with its length. An entry longer than
// 255 bytes is left out; no entries give the one empty string a TXT record must hold.
std::string txtRecordData(const TxtEntries& entries);

// "📣 Announced on the local network as \"{name}\" ({type}, port {port})"
std::string announcedLine(std::string_view name, std::string_view type, int port);
// "⚠️ Not announced on the local network: {reason}"
std::string notAnnouncedLine(std::string_view reason);

} // namespace contract
