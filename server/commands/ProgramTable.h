#pragma once

#include "server/commands/Program.h"

#include <string>

namespace commands {

// The programs behind the three power operations. There is one table per OS; the one in force is
// chosen by the OS the daemon is built for, and tests build either table explicitly.
struct ProgramTable {
    Program shutdownAsRoot;
    Program shutdownAsUser;
    Program restartAsRoot;
    Program restartAsUser;
    Program sleep;

    static ProgramTable forMacOS();
    static ProgramTable forLinux();
    static ProgramTable forThisSystem();

    // The same table with every program replaced by `recorder`, which then receives the replaced
    // program's name followed by its arguments. Used by the daemon build that tests run.
    ProgramTable recordedBy(const std::string& recorder) const;

    bool operator==(const ProgramTable&) const = default;
};

} // namespace commands
