#pragma once

#include <QString>

// Where the command server runs: inside the application, or in the separate daemon.
enum class OperationMode { embedded, standalone };

// "embedded" or "standalone", as log lines show it.
inline QString operationModeName(OperationMode mode) {
    return mode == OperationMode::standalone ? QStringLiteral("standalone") : QStringLiteral("embedded");
}
