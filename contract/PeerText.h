#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text from a peer, made safe to quote in a log line: peerText(text) escapes every control
// character below 0x20 ("\r", "\n", "\t", else "\x1b" style), and the C1 controls, the Unicode line
// and paragraph separators and the direction controls ("\u2028" style), so a peer can neither start
// a line of its own nor turn the text beside it around; and it keeps at most kPeerTextLimit characters (UTF-8
// code points; a stray byte counts as one), marking a cut with "…".
namespace contract {

inline constexpr std::size_t kPeerTextLimit = 100;
inline constexpr std::string_view kEllipsis = "…";

std::string peerText(std::string_view text);

} // namespace contract
