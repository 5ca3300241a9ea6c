#include "app/core/StartupFlags.h"

namespace startup {

namespace {
bool minimized = false;
bool anotherUsersCopy = false;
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

} // namespace startup
