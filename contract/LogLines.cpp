/*
 * Builds the servers' log lines as strings and leaves writing them to the caller. Versions,
 * command words and skipped config entries pass through peerText, while addresses and the texts of
 * a PowerCommand are inserted as given. PeerLogLine::parse reads five of these lines back by their
 * fixed words, so a change of wording must be made there too.
 */
#include "contract/LogLines.h"

#include "contract/DaemonFiles.h"
#include "contract/PeerText.h"

#include <initializer_list>

namespace contract {

namespace {

// The parts are only views: temporaries from peerText and std::to_string live until the end of the
// calling expression, and by then their text has been copied into line.
std::string concat(std::initializer_list<std::string_view> parts) {
    std::string line;
    for (auto part : parts)
        line += part;
    return line;
}

} // namespace

std::string statusCheckLine(std::string_view ip) {
    return concat({"[STATUS] Check from ", ip});
}

std::string deviceConnectedLine(std::string_view ip, std::string_view version) {
    return concat({"[+] Device connected: ", ip, " (app v", peerText(version), ")"});
}

std::string deviceDisconnectedLine(std::string_view ip) {
    return concat({"[-] Device disconnected: ", ip});
}

std::string powerRequestLine(const PowerCommand& command, std::string_view ip, bool legacy) {
    // requestLine already ends in "requested by ", so the address follows directly. The legacy
    // mark must stay last, because the parser strips it from the end.
    return concat({command.requestLine, ip, legacy ? " (legacy)" : ""});
}

std::string unknownCommandLine(std::string_view command, std::string_view ip) {
    // peerText leaves quotation marks as they are, so the command may contain the words that
    // follow it; the address stays last so that it can still be found.
    return concat({"[?] Unknown command \"", peerText(command), "\" from ", ip});
}

std::string listeningLine(int port) {
    return "Listening on port " + std::to_string(port);
}

std::string loadedPortLine(long long port) {
    // long long holds whatever ServerConfig::port can, including values outside the port range.
    return "📋 Loaded port " + std::to_string(port) + " from config";
}

std::string invalidConfigLine() {
    return "⚠️ Invalid config file, using default port " + std::to_string(kDefaultPort);
}

std::string allPeersDroppedLinesLine(unsigned count) {
    return concat({"[!] ", std::to_string(count), " more log lines left out (over ",
                   std::to_string(kAllPeersLogLinesPerSecond), " a second from all devices)"});
}

std::string droppedLinesLine(unsigned count, std::string_view ip) {
    return concat({"[!] ", std::to_string(count), " more log lines from ", ip, " left out (over ",
                   std::to_string(kLogLinesPerSecond), " a second)"});
}

std::string refusedLine(const PowerCommand& command, std::string_view ip) {
    return concat({"[!] ", command.logName, " refused for ", ip, " (not allowed)"});
}

std::string allowedPeersLine(std::size_t count) {
    return "📋 Loaded allowed peers from config: " + std::to_string(count);
}

std::string everyPeerAllowedLine() {
    return "📋 No allowed peers in config: every peer may send commands";
}

std::string skippedPeerLine(std::string_view entry) {
    return concat({"⚠️ Skipped allowed peer \"", peerText(entry), "\": not an IP address"});
}

std::string peersUnchangedLine() {
    return "⚠️ Invalid config file, allowed peers unchanged";
}

} // namespace contract
