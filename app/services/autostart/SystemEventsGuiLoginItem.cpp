/*
 * Manages the macOS login item by building one-line AppleScripts and handing them to `osascript`
 * through `runScript`. A process that could not be started is a failure, or false from `exists`;
 * the exit status is not looked at.
 */
#include "app/services/autostart/SystemEventsGuiLoginItem.h"

#include "app/services/system/ShellQuoting.h"
#include "platform/ProcessRunner.h"

SystemEventsGuiLoginItem::SystemEventsGuiLoginItem(ProcessRunner& processRunner, QString bundlePath,
                                                   SystemPrograms programs)
    : _processRunner(processRunner)
    , _bundlePath(std::move(bundlePath))
    , _programs(std::move(programs)) {}

QString SystemEventsGuiLoginItem::macOSAppBundlePath(const QString& executablePath) {
    // With "/A/X.app/Contents/MacOS/X" the match is at 4, and 4 + 4 characters give "/A/X.app",
    // without the slash. The last match counts, so an application nested in another bundle yields
    // the inner one.
    const int at = executablePath.lastIndexOf(QLatin1String(".app/"));
    return at < 0 ? QString() : executablePath.left(at + int(qstrlen(".app")));
}

QCoro::Task<bool> SystemEventsGuiLoginItem::exists() {
    const ProcessResult result = co_await runScript(
        QStringLiteral(R"(tell application "System Events" to get the name of every login item)"));
    co_return result.started&& QString::fromUtf8(result.standardOutput).contains(itemName);
}

QCoro::Task<Result<bool>> SystemEventsGuiLoginItem::add() {
    if (_bundlePath.isEmpty())
        co_return false;
    // The path goes through `appleScriptString` because it becomes part of the script's source
    // text.
    const QString script =
        QStringLiteral(
            R"(tell application "System Events" to make login item at end with properties {path:%1, hidden:true})")
            .arg(appleScriptString(_bundlePath));
    const ProcessResult result = co_await runScript(script);
    if (!result.started)
        co_return Failure{result.errorString};
    co_return true;
}

QCoro::Task<Result<void>> SystemEventsGuiLoginItem::remove() {
    const ProcessResult result =
        co_await runScript(QStringLiteral(R"(tell application "System Events" to delete login item %1)")
                                .arg(appleScriptString(itemName)));
    if (!result.started)
        co_return Failure{result.errorString};
    co_return {};
}

QCoro::Task<ProcessResult> SystemEventsGuiLoginItem::runScript(QString script) {
    return _processRunner.run(_programs.osascript, {QStringLiteral("-e"), std::move(script)});
}
