/*
 * Turns a server log line back into its kind, address and details. PeerLogLine::parse tries the
 * known openings in turn and cuts the matched words off its view of the text. What remains as the
 * address goes through withIp, which turns down the whole line when normalisedAddress does not
 * accept it.
 */
#include "contract/PeerLogLine.h"

#include "contract/AllowedPeers.h"

namespace contract {

namespace {

// These words must equal those in LogLines.cpp byte for byte; after a mismatch the line simply
// parses to nothing.
constexpr std::string_view kStatusOpening = "[STATUS] Check from ";
constexpr std::string_view kConnectedOpening = "[+] Device connected: ";
constexpr std::string_view kVersionOpening = " (app v";
constexpr std::string_view kUnknownOpening = "[?] Unknown command \"";
constexpr std::string_view kUnknownFrom = "\" from ";
constexpr std::string_view kLegacyEnding = " (legacy)";
constexpr std::string_view kRefusedOpening = "[!] ";
constexpr std::string_view kRefusedMiddle = " refused for ";
constexpr std::string_view kRefusedEnding = " (not allowed)";

// Changes text only on a match, so after a failed try the next opening can be tested on the same
// view.
bool consume(std::string_view& text, std::string_view opening) {
    if (!text.starts_with(opening))
        return false;
    text.remove_prefix(opening.size());
    return true;
}

bool consumeEnding(std::string_view& text, std::string_view ending) {
    if (!text.ends_with(ending))
        return false;
    text.remove_suffix(ending.size());
    return true;
}

std::optional<PeerLogLine> withIp(PeerLogLine line, std::string_view ip) {
    std::optional<std::string> address = normalisedAddress(ip);
    if (!address)
        return std::nullopt;
    line.ip = std::move(*address);
    return line;
}

} // namespace

std::optional<PeerLogLine> PeerLogLine::parse(std::string_view text) {
    PeerLogLine line;
    if (consume(text, kStatusOpening)) {
        line.kind = Kind::statusCheck;
        return withIp(std::move(line), text);
    }
    if (consume(text, kConnectedOpening)) {
        // The address has no blank; the version, quoted by the line, may hold anything.
        const auto versionAt = text.find(kVersionOpening);
        if (versionAt == std::string_view::npos || !text.ends_with(')'))
            return std::nullopt;
        line.kind = Kind::connected;
        const std::string_view version = text.substr(versionAt + kVersionOpening.size());
        line.version = std::string(version.substr(0, version.size() - 1));
        return withIp(std::move(line), text.substr(0, versionAt));
    }
    if (consume(text, kUnknownOpening)) {
        // The command may hold the closing words itself; the address is what follows the last.
        const auto fromAt = text.rfind(kUnknownFrom);
        if (fromAt == std::string_view::npos)
            return std::nullopt;
        line.kind = Kind::unknownCommand;
        line.command = std::string(text.substr(0, fromAt));
        return withIp(std::move(line), text.substr(fromAt + kUnknownFrom.size()));
    }
    for (const PowerCommand& power : kPowerCommands) {
        // Each entry needs a fresh view: a RESTART refusal tested against SHUTDOWN has already
        // lost its "[!] " when the name fails to match.
        std::string_view rest = text;
        if (consume(rest, power.requestLine)) {
            line.kind = Kind::powerRequest;
            // Points into the constant table kPowerCommands, so it stays valid after parse returns
            // and when the line is copied.
            line.power = &power;
            // The mark has to go before rest is read as an address.
            line.legacy = consumeEnding(rest, kLegacyEnding);
            return withIp(std::move(line), rest);
        }
        if (consume(rest, kRefusedOpening) && consume(rest, power.logName) && consume(rest, kRefusedMiddle) &&
            consumeEnding(rest, kRefusedEnding)) {
            line.kind = Kind::refused;
            line.power = &power;
            return withIp(std::move(line), rest);
        }
    }
    // The summaries of left out lines also start with "[!] " but end up here, as a count follows
    // instead of a logName.
    return std::nullopt;
}

} // namespace contract
