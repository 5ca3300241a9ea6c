#include "server/commands/ChildReaper.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/wait.h>
#include <system_error>
#include <thread>

namespace commands {

namespace {

constexpr std::chrono::milliseconds kPollInterval{50};

// True when the child has ended (and is reaped now) or is not ours to wait for.
bool reaped(pid_t pid) {
    for (;;) {
        pid_t result = ::waitpid(pid, nullptr, WNOHANG);
        if (result < 0 && errno == EINTR)
            continue;
        return result != 0;
    }
}

} // namespace

struct ChildReaper::State {
    std::mutex mu;
    std::vector<pid_t> children;
    bool threadRunning = false;

    // Under mu: drops the children that have ended.
    void reapEnded() { std::erase_if(children, reaped); }
};

ChildReaper::ChildReaper()
    : _state(std::make_shared<State>()) {}

// The thread keeps the state and reaps on until the last child has ended.
ChildReaper::~ChildReaper() = default;

void ChildReaper::add(pid_t pid) {
    std::lock_guard lock(_state->mu);
    _state->children.push_back(pid);
    if (_state->threadRunning)
        return;
    try {
        std::thread(reapWhileAny, _state).detach();
        _state->threadRunning = true;
    } catch (const std::system_error&) {
        // No thread now: the children are reaped when running() or the next add() looks.
    }
}

bool ChildReaper::running(pid_t pid) {
    std::lock_guard lock(_state->mu);
    _state->reapEnded();
    return std::ranges::find(_state->children, pid) != _state->children.end();
}

void ChildReaper::reapWhileAny(std::shared_ptr<State> state) {
    std::unique_lock lock(state->mu);
    for (;;) {
        state->reapEnded();
        if (state->children.empty())
            break;
        lock.unlock();
        std::this_thread::sleep_for(kPollInterval);
        lock.lock();
    }
    state->threadRunning = false;
}

} // namespace commands
