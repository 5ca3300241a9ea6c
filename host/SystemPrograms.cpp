/*
 * Builds the tables of programs for the power actions, one per OS form. Paths are parameters, so a
 * caller can put another program behind the same arguments.
 */
#include "host/SystemPrograms.h"

namespace host {

namespace {

ProgramCall appleScript(const QString& osascript, const QString& source) {
    // The whole script is one list element, spaces and quotes included, because osascript takes it
    // as the single value of -e.
    return {osascript, {QStringLiteral("-e"), source}};
}

} // namespace

SystemPrograms SystemPrograms::macOSForm(const QString& osascript, const QString& pmset) {
    return {
        .shutdown = appleScript(osascript, QStringLiteral("tell application \"System Events\" to shut down")),
        .restart = appleScript(osascript, QStringLiteral("tell application \"System Events\" to restart")),
        .sleep = {pmset, {QStringLiteral("sleepnow")}},
        .warmUp = appleScript(
            osascript, QStringLiteral("tell application \"System Events\" to return name of first process")),
    };
}

// Without a warm-up call the main window schedules no timer for it.
SystemPrograms SystemPrograms::linuxForm(const QString& systemctl) {
    return {
        .shutdown = {systemctl, {QStringLiteral("poweroff")}},
        .restart = {systemctl, {QStringLiteral("reboot")}},
        .sleep = {systemctl, {QStringLiteral("suspend")}},
        .warmUp = std::nullopt,
    };
}

SystemPrograms SystemPrograms::forForm(OsForm form) {
    // Every form other than macOS gets the systemctl table.
    return form == OsForm::macOS ? macOSForm() : linuxForm();
}

} // namespace host
