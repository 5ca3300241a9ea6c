/*
 * Holds the one process-wide notifier, created on first use.
 */
#include "foundation/theme/ThemeNotifier.h"

ThemeNotifier& ThemeNotifier::instance() {
    static ThemeNotifier notifier;
    return notifier;
}
