#include "app/services/standalone/SystemdServiceManager.h"

#include "app/services/system/ShellQuoting.h"

#include <algorithm>

namespace {

QString unitName() {
    return ServiceManager::daemonLabel + QStringLiteral(".service");
}

// systemd refuses an executable path with these characters in it.
bool executableNameIsSafe(const QString& path) {
    return std::none_of(path.begin(), path.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"\\\"'").contains(c);
    });
}

// The command line of ExecStart=. systemd takes the executable's path as it stands (no "$"
// expansion) but refuses quotes and backslashes in it; such a path reaches the daemon through
// the shell, as an argument, where every character is allowed.
QString execStart(const QString& serverPath) {
    if (executableNameIsSafe(serverPath))
        return SystemdServiceManager::unitQuoted(serverPath, false);
    return QStringLiteral("/bin/sh -c %1 %2")
        .arg(SystemdServiceManager::unitQuoted(QStringLiteral("exec \"$0\""), true),
             SystemdServiceManager::unitQuoted(serverPath, true));
}

} // namespace

SystemdServiceManager::SystemdServiceManager(QString systemRoot, SystemPrograms programs)
    : _systemRoot(std::move(systemRoot))
    , _programs(std::move(programs)) {}

QString SystemdServiceManager::name() const {
    return QStringLiteral("systemd");
}

QString SystemdServiceManager::definitionTitle() const {
    return QStringLiteral("Linux systemd unit");
}

QString SystemdServiceManager::definitionName() const {
    return QStringLiteral("systemd unit");
}

QString SystemdServiceManager::definitionFileName() const {
    return unitName();
}

QString SystemdServiceManager::definitionPath() const {
    return _systemRoot + QStringLiteral("/etc/systemd/system/") + definitionFileName();
}

ProgramCall SystemdServiceManager::startCall() const {
    return {_programs.systemctl, {QStringLiteral("start"), unitName()}};
}

QString SystemdServiceManager::unitQuoted(const QString& text, bool dollarExpands) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            quoted += QStringLiteral("\\\\");
            break;
        case u'"':
            quoted += QStringLiteral("\\\"");
            break;
        case u'%':
            quoted += QStringLiteral("%%");
            break; // would start a specifier
        case u'\n':
            quoted += QStringLiteral("\\n");
            break;
        case u'\t':
            quoted += QStringLiteral("\\t");
            break;
        case u'$':
            quoted += dollarExpands ? QStringLiteral("$$") : QStringLiteral("$");
            break;
        default:
            if (c.unicode() < 0x20)
                quoted += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                quoted += c;
        }
    }
    return quoted + u'"';
}

QString SystemdServiceManager::definitionText(const QString& serverPath, const QString& home) const {
    // HOME is the installing user's: there the daemon reads the configuration the application
    // writes and writes the log the application follows.
    return QStringLiteral("[Unit]\n"
                          "Description=Halvane Server\n"
                          "After=network.target\n"
                          "\n"
                          "[Service]\n"
                          "Type=simple\n"
                          "ExecStart=%1\n"
                          "Environment=%2\n"
                          "StandardOutput=append:%3\n"
                          "StandardError=append:%4\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=multi-user.target\n")
        .arg(execStart(serverPath), unitQuoted(QStringLiteral("HOME=") + home, false), standardOutPath,
             standardErrorPath);
}

QString SystemdServiceManager::installShellCommand(const QString& temporaryDefinition) const {
    const QString unit = shellQuoted(definitionPath());
    const QString systemctl = shellProgram(_programs.systemctl);
    const QStringList steps{
        QStringLiteral("%1 %2 %3").arg(shellProgram(_programs.cp), shellQuoted(temporaryDefinition), unit),
        QStringLiteral("%1 644 %2").arg(shellProgram(_programs.chmod), unit),
        QStringLiteral("%1 root:root %2").arg(shellProgram(_programs.chown), unit),
        QStringLiteral("%1 daemon-reload").arg(systemctl),
        // Started here, in the one privileged step: a later `systemctl start` by the user needs
        // polkit's consent, which a headless session never gets.
        QStringLiteral("%1 enable --now %2").arg(systemctl, unitName()),
    };
    return steps.join(QStringLiteral(" && "));
}

ProgramCall SystemdServiceManager::installCall(const QString& temporaryDefinition, const QString&) const {
    return {_programs.pkexec, {_programs.sh, QStringLiteral("-c"), installShellCommand(temporaryDefinition)}};
}
