#include "contract/PeerText.h"

#include <algorithm>

namespace contract {

namespace {

bool isContinuationByte(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Continuation bytes a UTF-8 lead byte announces.
int continuationsAfter(unsigned char c) {
    return c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
}

void appendEscaped(std::string& out, unsigned char c) {
    constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
    case '\r':
        out += "\\r";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
}

} // namespace

std::string peerText(std::string_view text) {
    std::string out;
    out.reserve(std::min(text.size(), kPeerTextLimit * 2));
    std::size_t characters = 0;
    int pending = 0; // continuation bytes still expected for the current character
    for (char byte : text) {
        auto c = static_cast<unsigned char>(byte);
        if (pending > 0 && isContinuationByte(c)) {
            --pending;
        } else {
            if (characters == kPeerTextLimit) {
                out += kEllipsis;
                return out;
            }
            ++characters;
            pending = continuationsAfter(c);
        }
        if (c < 0x20)
            appendEscaped(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

} // namespace contract
