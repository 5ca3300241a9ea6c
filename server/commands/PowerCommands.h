#pragma once

namespace commands {

// The three power operations the protocol handlers call after replying and logging. They return
// at once and report nothing back.
class PowerCommands {
public:
    virtual ~PowerCommands() = default;

    virtual void ExecuteShutdown() = 0;
    virtual void ExecuteRestart() = 0;
    virtual void ExecuteSleep() = 0;
};

} // namespace commands
