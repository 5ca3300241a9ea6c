#pragma once

#include "app/services/standalone/ServiceManager.h"

// The Linux form: a confined systemd unit in /etc/systemd/system that starts the daemon at boot
// and again after a crash, installed, enabled and started by `pkexec sh -c …` in one step, and
// started later with `systemctl start {label}.service`. Beside it a polkit rule lets the user
// who installed it start and stop it without a password, so that only the installation asks.
class SystemdServiceManager : public ServiceManager {
public:
    static inline const QString polkitRulesDirectory = QStringLiteral("/etc/polkit-1/rules.d");

    explicit SystemdServiceManager(QString systemRoot = {}, SystemPrograms programs = {});

    QString name() const override;
    QString definitionTitle() const override;
    QString definitionName() const override;
    QString definitionFileName() const override;
    QString definitionPath() const override;
    // systemd runs the system when /run/systemd/system exists (sd_booted).
    bool isAvailable() const override;
    bool installStartsDaemon() const override { return true; }
    ProgramCall startCall(RequestedBy requestedBy = RequestedBy::person) const override;
    QString definitionText(const QString& serverPath, const QString& home) const override;
    // The polkit rule for `user`; none without a user.
    QList<StagedFile> companionFiles(const QString& user) const override;
    ProgramCall installCall(const QString& temporaryDefinition, const QString& serverPath) const override;

    // "50-com.halvane.server.rules" and where polkit reads it.
    static QString polkitRuleFileName();
    QString polkitRulePath() const;
    static QString polkitRuleText(const QString& user);

    // The install steps joined by "&&", every path one literal shell word; a failed step undoes
    // what the ones before it installed.
    QString installShellCommand(const QString& temporaryDefinition) const;

    // `text` as one quoted word of a unit file, each character standing for itself; with
    // `dollarExpands` also "$", which the arguments of ExecStart= would take for a variable.
    static QString unitQuoted(const QString& text, bool dollarExpands);

private:
    QString _systemRoot;
    SystemPrograms _programs;
};
