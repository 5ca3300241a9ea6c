#pragma once

#include <string>
#include <vector>

namespace commands {

// A program to start and its arguments, each passed as one argument (no shell).
struct Program {
    std::string name;
    std::vector<std::string> args;

    bool operator==(const Program&) const = default;
};

} // namespace commands
