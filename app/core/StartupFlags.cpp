#include "app/core/StartupFlags.h"

namespace startup {

namespace {
bool minimized = false;
}

bool startMinimized() {
    return minimized;
}

void setStartMinimized(bool value) {
    minimized = value;
}

} // namespace startup
