/*
 * Holds the start-up facts in plain variables without locking, so the setters must have finished
 * before another thread reads them.
 */
#include "app/core/StartupFlags.h"

namespace startup {

namespace {
bool minimized = false;
bool anotherUsersCopy = false;
int ownInstancePort = 0;
} // namespace

bool startMinimized() {
    return minimized;
}

void setStartMinimized(bool value) {
    minimized = value;
}

bool anotherUsersCopyRuns() {
    return anotherUsersCopy;
}

void setAnotherUsersCopyRuns(bool value) {
    anotherUsersCopy = value;
}

int instancePort() {
    return ownInstancePort;
}

void setInstancePort(int port) {
    ownInstancePort = port;
}

} // namespace startup
