#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace halvane::test {

inline bool hasTimestamp(const std::string& line) {
    static const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
    return std::regex_search(line, stamp);
}

// The messages of a daemon log, without their time stamps. A physical line without a time stamp
// continues the previous message (network text may contain line feeds).
inline std::vector<std::string> logMessages(const std::string& text) {
    std::vector<std::string> messages;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (hasTimestamp(line) || messages.empty())
            messages.push_back(hasTimestamp(line) ? line.substr(20) : line);
        else
            messages.back() += "\n" + line;
    }
    return messages;
}

} // namespace halvane::test
