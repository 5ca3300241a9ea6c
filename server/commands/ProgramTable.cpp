/*
 * Holds the command lines for the power operations per system, and can wrap a whole table so that
 * another program receives them.
 */
#include "server/commands/ProgramTable.h"

namespace commands {

ProgramTable ProgramTable::forMacOS() {
    // Halting and rebooting directly need superuser rights, so the user rows ask System Events
    // instead.
    return {
        .shutdownAsRoot = {"/sbin/halt", {"-q"}},
        .shutdownAsUser = {"osascript", {"-e", "tell app \"System Events\" to shut down"}},
        .restartAsRoot = {"/sbin/reboot", {}},
        .restartAsUser = {"osascript", {"-e", "tell app \"System Events\" to restart"}},
        .sleep = {"/usr/bin/pmset", {"sleepnow"}},
    };
}

ProgramTable ProgramTable::forLinux() {
    // systemd asks polkit for an ordinary user, so both rows are the same.
    return {
        .shutdownAsRoot = {"systemctl", {"poweroff"}},
        .shutdownAsUser = {"systemctl", {"poweroff"}},
        .restartAsRoot = {"systemctl", {"reboot"}},
        .restartAsUser = {"systemctl", {"reboot"}},
        .sleep = {"systemctl", {"suspend"}},
    };
}

ProgramTable ProgramTable::forThisSystem() {
#ifdef __APPLE__
    return forMacOS();
#else
    return forLinux();
#endif
}

ProgramTable ProgramTable::recordedBy(const std::string& recorder) const {
    auto recorded = [&](const Program& program) {
        // With recorder "rec", {"systemctl", {"poweroff"}} becomes {"rec", {"systemctl",
        // "poweroff"}}.
        Program replacement{recorder, {program.name}};
        replacement.args.insert(replacement.args.end(), program.args.begin(), program.args.end());
        return replacement;
    };
    // These values are positional and share one type, so their order must follow the field order
    // of ProgramTable; a swap would still compile.
    return {recorded(shutdownAsRoot), recorded(shutdownAsUser), recorded(restartAsRoot),
            recorded(restartAsUser), recorded(sleep)};
}

} // namespace commands
