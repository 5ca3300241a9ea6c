#pragma once

#include "app/models/RequestedBy.h"
#include "app/services/system/SystemPrograms.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// One program with its arguments.
struct ProgramCall {
    QString program;
    QStringList arguments;

    bool operator==(const ProgramCall&) const = default;
};

// A file the installation copies into the system, staged first beside the definition.
struct StagedFile {
    QString fileName;
    QByteArray content;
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
    // Whether this service manager runs the system; without it nothing can be installed.
    virtual bool isAvailable() const { return true; }
    // Whether the installation also starts the daemon. Then the application must not start one
    // of its own first: the service's daemon would find the port taken.
    virtual bool installStartsDaemon() const = 0;

    // Asks the service manager to start the installed daemon now; only a start the person asked
    // for may let the service manager ask them for a password.
    virtual ProgramCall startCall(RequestedBy requestedBy = RequestedBy::person) const = 0;
    // The definition that runs `serverPath` at system start with HOME set to `home`.
    virtual QString definitionText(const QString& serverPath, const QString& home) const = 0;
    // What the installation puts into the system besides the definition, for `user`.
    virtual QList<StagedFile> companionFiles(const QString& user) const;
    // Installs the definition written to `temporaryDefinition` (and the companion files staged
    // beside it), behind one administrator prompt; exits non-zero when the prompt is cancelled
    // or a step fails.
    virtual ProgramCall installCall(const QString& temporaryDefinition, const QString& serverPath) const = 0;
};
