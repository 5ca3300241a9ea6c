#pragma once

#include "app/services/system/SystemPrograms.h"

#include <QString>
#include <QStringList>
#include <memory>

// One program with its arguments.
struct ProgramCall {
    QString program;
    QStringList arguments;

    bool operator==(const ProgramCall&) const = default;
};

// The system's service manager as far as the daemon needs it: where the daemon's definition
// lives, how the daemon is started through it, and how the definition is installed with an
// administrator's consent. The macOS form is a launchd daemon, the Linux form a systemd unit;
// both build everywhere. Paths begin with a system root, empty for the real system, so tests
// install into a temporary tree.
class ServiceManager {
public:
    // One reverse-DNS label names the definition file, the service and every start command.
    static inline const QString daemonLabel = QStringLiteral("com.halvane.server");
    static inline const QString standardOutPath = QStringLiteral("/var/log/halvane-server.stdout.log");
    static inline const QString standardErrorPath = QStringLiteral("/var/log/halvane-server.stderr.log");

    virtual ~ServiceManager() = default;

    // "launchd" or "systemd", as the start's log lines name the service manager.
    virtual QString name() const = 0;
    // "macOS LaunchDaemon" or "Linux systemd unit", as the line after an install names it.
    virtual QString definitionTitle() const = 0;
    // "LaunchDaemon" or "systemd unit", as the failure lines name it.
    virtual QString definitionName() const = 0;
    // "{label}.plist" or "{label}.service".
    virtual QString definitionFileName() const = 0;
    // Where the installed definition lives.
    virtual QString definitionPath() const = 0;
    bool definitionExists() const;

    // Asks the service manager to start the installed daemon now.
    virtual ProgramCall startCall() const = 0;
    // The definition that runs `serverPath` at system start with HOME set to `home`.
    virtual QString definitionText(const QString& serverPath, const QString& home) const = 0;
    // Installs the definition written to `temporaryDefinition`, enables and starts it, behind one
    // administrator prompt; exits non-zero when the prompt is cancelled or a step fails.
    virtual ProgramCall installCall(const QString& temporaryDefinition, const QString& serverPath) const = 0;
};
