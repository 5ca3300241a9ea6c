/*
 * Prints the reason of a failed save to the console and nothing after a successful one.
 */
#include "host/WarnIfNotSaved.h"

#include "platform/ConsoleOutput.h"

namespace host {

void warnIfNotSaved(const Result<void>& saved) {
    if (!saved)
        console::printLine(
            QStringLiteral("⚠️ Could not save whether to start hidden: %1").arg(saved.reason()));
}

} // namespace host
