#pragma once

#include <memory>
#include <mutex>
#include <sys/types.h>
#include <vector>

namespace commands {

// Collects the exit status of the children it is given, so none stays a zombie, with one
// thread for all of them: it looks every 50 ms while any child is left and ends when none is,
// also after the reaper itself is gone. running(pid) tells whether a child given to it has not ended yet.
class ChildReaper {
public:
    ChildReaper();
    ~ChildReaper();
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    void add(pid_t pid);
    bool running(pid_t pid);

private:
    struct State;
    static void reapWhileAny(std::shared_ptr<State> state);

    std::shared_ptr<State> _state;
};

} // namespace commands
