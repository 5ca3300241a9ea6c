#include "app/services/standalone/SystemdServiceManager.h"

#include "app/core/ContractText.h"
#include "app/services/system/ShellQuoting.h"
#include "contract/DaemonFiles.h"

#include <QFileInfo>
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

// `text` as a JavaScript string literal (polkit's rules are JavaScript).
QString javaScriptString(const QString& text) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            quoted += u'\\' + QString(c);
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            quoted += c;
    }
    return quoted + u'"';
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

bool SystemdServiceManager::isAvailable() const {
    return QFileInfo(_systemRoot + QStringLiteral("/run/systemd/system")).isDir();
}

ProgramCall SystemdServiceManager::startCall(RequestedBy requestedBy) const {
    // systemctl lets polkit ask the desktop's agent for a password unless told not to.
    if (requestedBy == RequestedBy::person)
        return {_programs.systemctl, {QStringLiteral("start"), unitName()}};
    return {_programs.systemctl, {QStringLiteral("--no-ask-password"), QStringLiteral("start"), unitName()}};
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
    // writes and writes the log the application follows. That folder is all it may write.
    const QString dataDirectory = contractText(contract::homeDirectory(home.toStdString()));
    const QString writable =
        dataDirectory.isEmpty()
            ? QString()
            : QStringLiteral("ReadWritePaths=-%1\n").arg(unitQuoted(dataDirectory, false));
    return QStringLiteral(
               "[Unit]\n"
               "Description=Halvane Server\n"
               "After=network.target\n"
               // A daemon that cannot listen (its port taken) is given up after five tries.
               "StartLimitIntervalSec=60\n"
               "StartLimitBurst=5\n"
               "\n"
               "[Service]\n"
               "Type=exec\n"
               "ExecStart=%1\n"
               "Environment=%2\n"
               "StandardOutput=append:%3\n"
               "StandardError=append:%4\n"
               // A stop message or SIGTERM ends it with 0: only a crash or a kill brings it back.
               "Restart=on-failure\n"
               "RestartSec=2\n"
               "UMask=0022\n"
               "\n"
               // A root process that serves the network: it needs to write its folder, hand what it
               // creates there to the user (chown), listen on the chosen port (a low one too), and
               // ask systemd and logind over their sockets in /run to power off, restart or suspend.
               "CapabilityBoundingSet=CAP_SYS_BOOT CAP_CHOWN CAP_DAC_OVERRIDE CAP_NET_BIND_SERVICE\n"
               "NoNewPrivileges=yes\n"
               "ProtectSystem=strict\n"
               // Read-only, not hidden: the log folder and the bundle may both live in a home.
               "ProtectHome=read-only\n"
               "%5"
               "PrivateTmp=yes\n"
               "PrivateDevices=yes\n"
               "PrivateMounts=yes\n"
               "ProtectKernelTunables=yes\n"
               "ProtectKernelModules=yes\n"
               "ProtectKernelLogs=yes\n"
               "ProtectControlGroups=yes\n"
               "ProtectClock=yes\n"
               "ProtectHostname=yes\n"
               "ProtectProc=invisible\n"
               "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6\n"
               "RestrictNamespaces=yes\n"
               "RestrictRealtime=yes\n"
               "RestrictSUIDSGID=yes\n"
               "LockPersonality=yes\n"
               "MemoryDenyWriteExecute=yes\n"
               "SystemCallArchitectures=native\n"
               "SystemCallFilter=@system-service\n"
               "SystemCallErrorNumber=EPERM\n"
               "\n"
               "[Install]\n"
               "WantedBy=multi-user.target\n")
        .arg(execStart(serverPath), unitQuoted(QStringLiteral("HOME=") + home, false), standardOutPath,
             standardErrorPath, writable);
}

QString SystemdServiceManager::polkitRuleFileName() {
    return QStringLiteral("50-") + daemonLabel + QStringLiteral(".rules");
}

QString SystemdServiceManager::polkitRulePath() const {
    return _systemRoot + polkitRulesDirectory + u'/' + polkitRuleFileName();
}

QString SystemdServiceManager::polkitRuleText(const QString& user) {
    return QStringLiteral(
               "// Installed with %1: the user who installed the Halvane server may start, stop and\n"
               "// restart it without a password, as the application does on a new port.\n"
               "polkit.addRule(function (action, subject) {\n"
               "    if (action.id === \"org.freedesktop.systemd1.manage-units\" &&\n"
               "        action.lookup(\"unit\") === %2 &&\n"
               "        subject.user === %3) {\n"
               "        var verb = action.lookup(\"verb\");\n"
               "        if (verb === \"start\" || verb === \"stop\" || verb === \"restart\")\n"
               "            return polkit.Result.YES;\n"
               "    }\n"
               "});\n")
        .arg(unitName(), javaScriptString(unitName()), javaScriptString(user));
}

QList<StagedFile> SystemdServiceManager::companionFiles(const QString& user) const {
    if (user.isEmpty())
        return {};
    return {{polkitRuleFileName(), polkitRuleText(user).toUtf8()}};
}

QString SystemdServiceManager::installShellCommand(const QString& temporaryDefinition) const {
    const QString unit = shellQuoted(definitionPath());
    const QString stagedRule =
        shellQuoted(QFileInfo(temporaryDefinition).path() + u'/' + polkitRuleFileName());
    const QString rule = shellQuoted(polkitRulePath());
    const QString systemctl = shellProgram(_programs.systemctl);
    const QString cp = shellProgram(_programs.cp);
    const QString chmod = shellProgram(_programs.chmod);
    const QString chown = shellProgram(_programs.chown);
    const QStringList steps{
        QStringLiteral("%1 %2 %3").arg(cp, shellQuoted(temporaryDefinition), unit),
        QStringLiteral("%1 644 %2").arg(chmod, unit),
        QStringLiteral("%1 root:root %2").arg(chown, unit),
        // Only a polkit that reads JavaScript rules has this folder; an older one asks instead.
        QStringLiteral("{ [ ! -f %1 ] || [ ! -d %2 ] || { %3 %1 %4 && %5 644 %4 && %6 root:root %4; }; }")
            .arg(stagedRule, shellQuoted(_systemRoot + polkitRulesDirectory), cp, rule, chmod, chown),
        QStringLiteral("%1 daemon-reload").arg(systemctl),
        // Started here, in the one privileged step: the unit's daemon is the only one, and a
        // later `systemctl start` by the user needs polkit's consent.
        QStringLiteral("%1 enable --now %2").arg(systemctl, unitName()),
    };
    // A unit that could not be started must not stay behind: every later start would go to it.
    const QString undo =
        QStringLiteral("{ %1 disable --now %2 2>/dev/null; %3 -f %4 %5; %1 daemon-reload; exit 1; }")
            .arg(systemctl, unitName(), shellProgram(_programs.rm), unit, rule);
    return steps.join(QStringLiteral(" && ")) + QStringLiteral(" || ") + undo;
}

ProgramCall SystemdServiceManager::installCall(const QString& temporaryDefinition, const QString&) const {
    return {_programs.pkexec, {_programs.sh, QStringLiteral("-c"), installShellCommand(temporaryDefinition)}};
}
