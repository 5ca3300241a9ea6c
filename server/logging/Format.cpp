/*
 * Fills directives from left to right, whatever their letter, so %d and %s act alike; surplus
 * arguments are ignored.
 */
#include "server/logging/Format.h"

namespace logging {

std::string formatMessage(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(format.size() + 32);
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // A percent sign ending the format is copied as it is.
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        char verb = format[++i];
        if (verb == '%') {
            out += '%';
        } else if (next != args.end()) {
            out += *next++;
        } else {
            // Without an argument, "%d" becomes "%!d(MISSING)".
            out += "%!";
            out += verb;
            out += "(MISSING)";
        }
    }
    return out;
}

} // namespace logging
