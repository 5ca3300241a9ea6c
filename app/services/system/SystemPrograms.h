#pragma once

#include <QString>

// The system programs that install, start and find the daemon. Names go through PATH, as the
// system's own tools expect; tests replace every entry with the absolute path of a recorder
// script so no real service manager or administrator prompt is ever reached.
struct SystemPrograms {
    QString pgrep = QStringLiteral("pgrep");
    QString osascript = QStringLiteral("osascript");
    QString launchctl = QStringLiteral("launchctl");
    QString socketfilterfw = QStringLiteral("/usr/libexec/ApplicationFirewall/socketfilterfw");
    QString pkexec = QStringLiteral("pkexec");
    // The shell pkexec runs: absolute, because the administrator's authorisation names it.
    QString sh = QStringLiteral("/bin/sh");
    QString systemctl = QStringLiteral("systemctl");
    QString cp = QStringLiteral("cp");
    QString chmod = QStringLiteral("chmod");
    QString chown = QStringLiteral("chown");
    QString rm = QStringLiteral("rm");
};
