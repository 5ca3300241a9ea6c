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

// Characters that start a line in a viewer (C1 controls with NEL, the line and paragraph
// separators) or turn the text around it (the direction marks, embeddings and isolates), so a peer
// could forge an entry or show an address reversed.
bool isUnsafeCodePoint(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

constexpr char kHex[] = "0123456789abcdef";

void appendEscaped(std::string& out, unsigned char c) {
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

void appendEscaped(std::string& out, char32_t c) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(c >> shift) & 0xF];
}

} // namespace

std::string peerText(std::string_view text) {
    std::string out;
    out.reserve(std::min(text.size(), kPeerTextLimit * 2));
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (characters == kPeerTextLimit) {
            out += kEllipsis;
            return out;
        }
        ++characters;
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x20) {
            appendEscaped(out, lead);
            ++i;
            continue;
        }
        // A character is its lead byte and the continuation bytes that follow it, as many as the
        // lead announces; a stray byte stands alone.
        const int announced = continuationsAfter(lead);
        std::size_t length = 1;
        char32_t codePoint = announced == 0 ? lead : lead & (0x3F >> announced);
        while (int(length) <= announced && i + length < text.size() &&
               isContinuationByte(static_cast<unsigned char>(text[i + length]))) {
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + length]) & 0x3F);
            ++length;
        }
        const bool whole = announced > 0 && int(length) == announced + 1;
        if (whole && isUnsafeCodePoint(codePoint))
            appendEscaped(out, codePoint);
        else
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

} // namespace contract
