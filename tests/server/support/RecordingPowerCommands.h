/*
 * Stands in for the power commands by noting each request as a word in call order, so nothing is
 * really shut down.
 */
#pragma once

#include "server/commands/PowerCommands.h"

#include <functional>
#include <string>
#include <vector>

namespace halvane::test {

class RecordingPowerCommands final : public commands::PowerCommands {
public:
    void executeShutdown() override { record("shutdown"); }
    void executeRestart() override { record("restart"); }
    void executeSleep() override { record("sleep"); }

    std::vector<std::string> calls;
    std::function<void(const std::string&)> onCall;

private:
    void record(const std::string& operation) {
        calls.push_back(operation);
        // Runs after the entry is stored, so the callback already finds it in calls.
        if (onCall)
            onCall(operation);
    }
};

} // namespace halvane::test
