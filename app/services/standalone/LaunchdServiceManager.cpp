/*
 * Builds the texts and program calls that install and start the daemon under launchd; nothing here
 * runs a program or touches a file. The definition text goes into a temporary file named by the
 * caller, and the install call copies that file to the definition path as root. The label ties the
 * pieces together: the file name, the Label key, the enable step and the start call use the same
 * one.
 */
#include "app/services/standalone/LaunchdServiceManager.h"

#include "app/services/system/ShellQuoting.h"

namespace {

// Paths may hold characters that XML reserves: "/A&B" becomes "/A&amp;B", so the property list
// still parses.
QString xmlText(const QString& text) {
    return text.toHtmlEscaped();
}

QString stringElement(const QString& text) {
    return QStringLiteral("<string>%1</string>").arg(xmlText(text));
}

// The key goes in unescaped, so pass only literals free of XML's reserved characters.
QString keyElement(const QString& key) {
    return QStringLiteral("<key>%1</key>").arg(key);
}

} // namespace

LaunchdServiceManager::LaunchdServiceManager(QString systemRoot, SystemPrograms programs)
    : _systemRoot(std::move(systemRoot))
    , _programs(std::move(programs)) {}

QString LaunchdServiceManager::name() const {
    return QStringLiteral("launchd");
}

QString LaunchdServiceManager::definitionTitle() const {
    return QStringLiteral("macOS LaunchDaemon");
}

QString LaunchdServiceManager::definitionName() const {
    return QStringLiteral("LaunchDaemon");
}

QString LaunchdServiceManager::definitionFileName() const {
    return daemonLabel + QStringLiteral(".plist");
}

QString LaunchdServiceManager::definitionPath() const {
    return _systemRoot + QStringLiteral("/Library/LaunchDaemons/") + definitionFileName();
}

// The requester makes no difference here. Without -k, kickstart leaves an instance that already
// runs alone.
ProgramCall LaunchdServiceManager::startCall(RequestedBy) const {
    return {_programs.launchctl, {QStringLiteral("kickstart"), QStringLiteral("system/") + daemonLabel}};
}

// With KeepAlive false launchd does not start the daemon again once it exits, so one that ends
// itself on a stop message stays down.
QString LaunchdServiceManager::definitionText(const QString& serverPath, const QString& home) const {
    const QString tab = QStringLiteral("\t");
    const QStringList lines{
        QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)"),
        QStringLiteral(R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" )"
                       R"("http://www.apple.com/DTDs/PropertyList-1.0.dtd">)"),
        QStringLiteral(R"(<plist version="1.0">)"),
        QStringLiteral("<dict>"),
        tab + keyElement(QStringLiteral("Label")),
        tab + stringElement(daemonLabel),
        tab + keyElement(QStringLiteral("ProgramArguments")),
        tab + QStringLiteral("<array>"),
        tab + tab + stringElement(serverPath),
        tab + QStringLiteral("</array>"),
        tab + keyElement(QStringLiteral("RunAtLoad")),
        tab + QStringLiteral("<true/>"),
        tab + keyElement(QStringLiteral("KeepAlive")),
        tab + QStringLiteral("<false/>"),
        tab + keyElement(QStringLiteral("StandardOutPath")),
        tab + stringElement(standardOutPath),
        tab + keyElement(QStringLiteral("StandardErrorPath")),
        tab + stringElement(standardErrorPath),
        // The daemon reads its configuration and writes its log under HOME: the installing
        // user's, where the application writes the one and follows the other.
        tab + keyElement(QStringLiteral("EnvironmentVariables")),
        tab + QStringLiteral("<dict>"),
        tab + tab + keyElement(QStringLiteral("HOME")),
        tab + tab + stringElement(home),
        tab + QStringLiteral("</dict>"),
        QStringLiteral("</dict>"),
        QStringLiteral("</plist>"),
    };
    return lines.join(u'\n');
}

// The copy comes first because the mode and owner are set on the copied file; launchd rejects a
// definition that others can write or that root does not own. "&&" ends the chain at the first
// failing step, whose exit code becomes that of the whole command. Passing all values to one arg()
// call keeps a path containing "%3" from being filled in again.
QString LaunchdServiceManager::installShellCommand(const QString& temporaryDefinition,
                                                   const QString& serverPath) const {
    const QString plist = shellQuoted(definitionPath());
    const QString server = shellQuoted(serverPath);
    const QString firewall = shellProgram(_programs.socketfilterfw);
    const QStringList steps{
        QStringLiteral("%1 %2 %3").arg(shellProgram(_programs.cp), shellQuoted(temporaryDefinition), plist),
        QStringLiteral("%1 644 %2").arg(shellProgram(_programs.chmod), plist),
        QStringLiteral("%1 root:wheel %2").arg(shellProgram(_programs.chown), plist),
        QStringLiteral("%1 enable system/%2").arg(shellProgram(_programs.launchctl), daemonLabel),
        QStringLiteral("%1 --add %2").arg(firewall, server),
        QStringLiteral("%1 --unblockapp %2").arg(firewall, server),
    };
    return steps.join(QStringLiteral(" && "));
}

// Two layers of quoting, in this order: each path is quoted for the shell, then the finished
// command as an AppleScript string. One script means one request for consent covers all the steps.
ProgramCall LaunchdServiceManager::installCall(const QString& temporaryDefinition,
                                               const QString& serverPath) const {
    const QString script = QStringLiteral("do shell script %1 with administrator privileges")
                               .arg(appleScriptString(installShellCommand(temporaryDefinition, serverPath)));
    return {_programs.osascript, {QStringLiteral("-e"), script}};
}
