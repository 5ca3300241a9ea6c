#pragma once

#include "platform/OsForm.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace host {

struct ProgramCall {
    QString program; // an absolute path
    QStringList arguments;
};

// The programs behind the host's system operations in one OS's form. The shipped binary uses
// the fixed table of the system it runs on; tests build one that points at recorder scripts.
struct SystemPrograms {
    ProgramCall shutdown; // waited for; a failure carries the program's standard error
    ProgramCall restart;
    ProgramCall sleep; // started, not waited for
    // Started once, shortly after the main window's set-up, so that the first power command
    // does not wait for System Events to launch. Its outcome is of no interest.
    std::optional<ProgramCall> warmUp;

    // The System Events scripts through osascript and "/usr/bin/pmset" "sleepnow".
    static SystemPrograms macOSForm(const QString& osascript = QStringLiteral("/usr/bin/osascript"),
                                    const QString& pmset = QStringLiteral("/usr/bin/pmset"));
    // systemctl poweroff, reboot and suspend.
    static SystemPrograms linuxForm(const QString& systemctl = QStringLiteral("/usr/bin/systemctl"));
    // The fixed table of `form`.
    static SystemPrograms forForm(OsForm form);
};

} // namespace host
