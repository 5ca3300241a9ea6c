#pragma once

#include <span>
#include <string_view>

// The wire protocol's words, as both servers speak them.
//
//   kPrefix                       "ZELK:" (new protocol); kHeartbeat and the k*Reply texts
//   k*Command                     the new protocol's command words
//   PowerAction, PowerCommand     the three power commands: command word, legacy word, the log
//   kPowerCommands                line's opening ("[POWER] SHUTDOWN requested by ") and the
//                                 action's name in the log ("SHUTDOWN")
//   findPowerCommand(command)     the entry for a new-protocol command word, or null
//   findLegacyPowerCommand(word)  the entry for an old-protocol word, or null
//   powerCommandFor(action)       the entry of an action
namespace contract {

inline constexpr std::string_view kPrefix = "ZELK:";

inline constexpr std::string_view kOkReply = "ZELK:ok\n";
inline constexpr std::string_view kOnlineReply = "ZELK:online\n";
inline constexpr std::string_view kHeartbeat = "ZELK:heartbeat\n";
inline constexpr std::string_view kInvalidFormatReply = "ZELK:error:invalid_format\n";
inline constexpr std::string_view kMustSubscribeFirstReply = "ZELK:error:must_subscribe_first\n";
inline constexpr std::string_view kUnknownCommandReply = "ZELK:error:unknown_command\n";
inline constexpr std::string_view kUnauthorizedReply = "ZELK:error:unauthorized\n";

// Old-protocol replies carry neither prefix nor line feed.
inline constexpr std::string_view kLegacyOkReply = "ok";
inline constexpr std::string_view kLegacyOnlineReply = "online";
inline constexpr std::string_view kLegacyUnknownCommandReply = "error:unknown_command";
inline constexpr std::string_view kLegacyUnauthorizedReply = "error:unauthorized";
inline constexpr std::string_view kLegacyStatusWord = "checkServerStatus";

inline constexpr std::string_view kStatusCommand = "status";
inline constexpr std::string_view kSubscribeCommand = "subscribe";
inline constexpr std::string_view kStopServerCommand = "stop_server";

enum class PowerAction { shutdown, restart, sleep };

struct PowerCommand {
    PowerAction action;
    std::string_view command;     // new protocol
    std::string_view legacyWord;  // old protocol
    std::string_view requestLine; // followed by the peer's address (and " (legacy)")
    std::string_view logName;     // the action in other log lines
};

inline constexpr PowerCommand kPowerCommands[] = {
    {PowerAction::shutdown, "shutdown", "Shutdown", "[POWER] SHUTDOWN requested by ", "SHUTDOWN"},
    {PowerAction::restart, "restart", "Restart", "[RESTART] RESTART requested by ", "RESTART"},
    {PowerAction::sleep, "sleep", "Sleep", "[SLEEP] SLEEP requested by ", "SLEEP"},
};

const PowerCommand* findPowerCommand(std::string_view command);
const PowerCommand* findLegacyPowerCommand(std::string_view word);
const PowerCommand& powerCommandFor(PowerAction action);

} // namespace contract
