#pragma once

#include <string_view>
#include <vector>

// Message text as both servers cut it up.
//
//   TextEncoding                      how a server turns received bytes into text
//   trimSpace(text, encoding)         drops leading and trailing white space
//   hasNewProtocolPrefix(message)     a trimmed message of the new protocol ("ZELK:" and more)
//   splitFields(message)              the fields between the ":"s, empty ones kept
namespace contract {

enum class TextEncoding {
    utf8,   // the bytes are UTF-8 text (the daemon)
    latin1, // one character per byte (the in-app server)
};

// Removes leading and trailing white space: ASCII blanks and, in UTF-8, the other Unicode
// white-space characters when validly encoded; in Latin-1, the bytes 0x85 and 0xA0. Other bytes
// stay, valid UTF-8 or not.
std::string_view trimSpace(std::string_view text, TextEncoding encoding = TextEncoding::utf8);

// Splits at every ":"; empty fields are kept.
std::vector<std::string_view> splitFields(std::string_view message);

// True for a trimmed message that is long enough to carry the "ZELK:" prefix and carries it.
bool hasNewProtocolPrefix(std::string_view message);

} // namespace contract
