/*
 * Trims and splits received text without copying it: the results are views into the caller's
 * buffer, which must outlive them. trimSpace asks spaceAt for the byte length of one white-space
 * character at an end and removes it, until that end has none. splitFields and
 * hasNewProtocolPrefix take the text as given and do no trimming themselves.
 */
#include "contract/Text.h"

#include "contract/Protocol.h"

#include <array>

namespace contract {

namespace {

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// UTF-8 encodings of the non-ASCII white-space characters: U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
constexpr std::array<std::string_view, 19> kUnicodeSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

// The Latin-1 white-space characters above ASCII: NEL and NO-BREAK SPACE.
constexpr std::array<std::string_view, 2> kLatin1Spaces = {"\x85", "\xA0"};

// Returns the length in bytes of the white-space character at the chosen end, or 0. The text must
// not be empty, because front() or back() is read first. In UTF-8 a trailing C2 A0 gives 2, while
// a lone A0 gives 0.
template <bool kAtFront> std::size_t spaceAt(std::string_view text, TextEncoding encoding) {
    if (isAsciiSpace(kAtFront ? text.front() : text.back()))
        return 1;
    auto check = [&](const auto& spaces) -> std::size_t {
        for (std::string_view space : spaces)
            if (kAtFront ? text.starts_with(space) : text.ends_with(space))
                return space.size();
        return 0;
    };
    return encoding == TextEncoding::utf8 ? check(kUnicodeSpaces) : check(kLatin1Spaces);
}

} // namespace

std::string_view trimSpace(std::string_view text, TextEncoding encoding) {
    while (!text.empty()) {
        std::size_t n = spaceAt<true>(text, encoding);
        if (n == 0)
            break;
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        std::size_t n = spaceAt<false>(text, encoding);
        if (n == 0)
            break;
        text.remove_suffix(n);
    }
    return text;
}

// There is always one field more than there are colons: "a:b:" gives "a", "b" and "", and an empty
// message gives one empty field.
std::vector<std::string_view> splitFields(std::string_view message) {
    std::vector<std::string_view> fields;
    for (;;) {
        std::size_t colon = message.find(':');
        fields.push_back(message.substr(0, colon));
        if (colon == std::string_view::npos)
            return fields;
        message.remove_prefix(colon + 1);
    }
}

bool hasNewProtocolPrefix(std::string_view message) {
    return message.starts_with(kPrefix);
}

} // namespace contract
