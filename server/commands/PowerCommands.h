#pragma once

namespace commands {

// The three power operations the protocol handlers call after replying and logging. They return
// at once and report nothing back.
class PowerCommands {
public:
    virtual ~PowerCommands() = default;

    virtual void executeShutdown() = 0;
    virtual void executeRestart() = 0;
    virtual void executeSleep() = 0;
};

} // namespace commands
