/*
 * Starts programs as child processes with posix_spawn. run() builds the argument array, takes the
 * child's descriptors and signal state from a SpawnSettings, and returns the process id or an
 * error text without waiting for the child to end.
 */
#include "server/commands/Commands.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace commands {

namespace {

// Owns the two spawn structures from constructor to destructor. It cannot be copied, since a copy
// would destroy them twice, and it must live until the spawn call has returned.
class SpawnSettings {
public:
    SpawnSettings() {
        posix_spawn_file_actions_init(&_actions);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            posix_spawn_file_actions_addopen(&_actions, fd, "/dev/null",
                                             fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);

        posix_spawnattr_init(&_attributes);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef __APPLE__
        flags |= POSIX_SPAWN_CLOEXEC_DEFAULT; // the listener and client sockets stay with the daemon
#else
        // File actions run in the order added, so the null device is on 0 to 2 before everything
        // from 3 up is closed.
        posix_spawn_file_actions_addclosefrom_np(&_actions, STDERR_FILENO + 1);
#endif
        posix_spawnattr_setflags(&_attributes, flags);
        // The signal mask is inherited through exec, so the child is given an empty one with
        // nothing blocked.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&_attributes, &none);
        // The daemon ignores SIGPIPE; the child starts with the usual dispositions.
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGPIPE, SIGINT, SIGTERM})
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&_attributes, &defaults);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&_actions);
        posix_spawnattr_destroy(&_attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    const posix_spawn_file_actions_t* actions() const {
        return &_actions;
    }
    const posix_spawnattr_t* attributes() const {
        return &_attributes;
    }

private:
    posix_spawn_file_actions_t _actions;
    posix_spawnattr_t _attributes;
};

} // namespace

bool isRoot() {
    return ::getuid() == 0;
}

Started run(const Program& program) {
    // The pointers borrow from program, which outlives the call; the array must end in a null
    // pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.name.c_str()));
    for (const auto& arg : program.args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    SpawnSettings settings;
    pid_t pid = 0;
    bool searchPath = program.name.find('/') == std::string::npos;
    int error =
        searchPath
            ? posix_spawnp(&pid, argv[0], settings.actions(), settings.attributes(), argv.data(), environ)
            : posix_spawn(&pid, argv[0], settings.actions(), settings.attributes(), argv.data(), environ);
    // The spawn calls return the error number itself rather than setting errno.
    if (error != 0)
        return {-1, program.name + ": " + std::strerror(error)};
    return {pid, {}};
}

} // namespace commands
