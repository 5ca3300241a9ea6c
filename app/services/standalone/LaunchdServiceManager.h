#pragma once

#include "app/services/standalone/ServiceManager.h"

// The macOS form: a launch daemon property list in /Library/LaunchDaemons, installed through
// `osascript` "do shell script … with administrator privileges" and started with
// `launchctl kickstart system/{label}`.
class LaunchdServiceManager : public ServiceManager {
public:
    explicit LaunchdServiceManager(QString systemRoot = {}, SystemPrograms programs = {});

    QString name() const override;
    QString definitionTitle() const override;
    QString definitionName() const override;
    QString definitionFileName() const override;
    QString definitionPath() const override;
    // `launchctl enable` only allows the daemon; launchd starts it at the next system start.
    bool installStartsDaemon() const override { return false; }
    ProgramCall startCall(RequestedBy requestedBy = RequestedBy::person) const override;
    // The property list: one tag per line, tab-indented, no line end after the last line.
    QString definitionText(const QString& serverPath, const QString& home) const override;
    ProgramCall installCall(const QString& temporaryDefinition, const QString& serverPath) const override;

    // The six install steps joined by "&&", every path one literal shell word.
    QString installShellCommand(const QString& temporaryDefinition, const QString& serverPath) const;

private:
    QString _systemRoot;
    SystemPrograms _programs;
};
