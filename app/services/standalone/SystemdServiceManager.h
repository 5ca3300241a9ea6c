#pragma once

#include "app/services/standalone/ServiceManager.h"

// The Linux form: a systemd unit in /etc/systemd/system that starts the daemon at boot,
// installed by `pkexec sh -c …` and started with `systemctl start {label}.service`.
class SystemdServiceManager : public ServiceManager {
public:
    explicit SystemdServiceManager(QString systemRoot = {}, SystemPrograms programs = {});

    QString name() const override;
    QString definitionTitle() const override;
    QString definitionName() const override;
    QString definitionFileName() const override;
    QString definitionPath() const override;
    ProgramCall startCall() const override;
    QString definitionText(const QString& serverPath, const QString& home) const override;
    ProgramCall installCall(const QString& temporaryDefinition, const QString& serverPath) const override;

    // The install steps joined by "&&", every path one literal shell word.
    QString installShellCommand(const QString& temporaryDefinition) const;

    // `text` as one quoted word of a unit file, each character standing for itself; with
    // `dollarExpands` also "$", which the arguments of ExecStart= would take for a variable.
    static QString unitQuoted(const QString& text, bool dollarExpands);

private:
    QString _systemRoot;
    SystemPrograms _programs;
};
