/*
 * Maps each server status to a fixed word, and to the prefixed form built from it.
 */
#include "app/models/ServerStatus.h"

QString serverStatusName(ServerStatus status) {
    switch (status) {
    case ServerStatus::stopped:
        return QStringLiteral("stopped");
    case ServerStatus::starting:
        return QStringLiteral("starting");
    case ServerStatus::running:
        return QStringLiteral("running");
    case ServerStatus::stopping:
        return QStringLiteral("stopping");
    case ServerStatus::error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enumerators; having no default case lets compilers warn
    // about an unhandled status.
    return QStringLiteral("unknown");
}

QString serverStatusText(ServerStatus status) { return QStringLiteral("ServerStatus.") + serverStatusName(status); }
