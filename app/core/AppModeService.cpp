/*
 * Works out the operation mode from the executable's path and the files around it. init runs the
 * detection, which cuts the path down to the bundle's Contents directory, looks for the marker
 * there and then for the daemon. The daemon's path is kept for serverPath, and a marker without a
 * daemon is logged as a warning.
 */
#include "app/core/AppModeService.h"

#include "foundation/services/LoggerService.h"

#include <QFileInfo>

namespace {

const QString tag = QStringLiteral("AppModeService");

// A directory with the daemon's name does not count as the daemon.
bool isFile(const QString& path) {
    return QFileInfo(path).isFile();
}

} // namespace

AppModeService::AppModeService(LoggerService& logger, QString executablePath, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _executablePath(std::move(executablePath)) {}

QCoro::Task<void> AppModeService::init() {
    _mode = detectMacOS();
    _logger.log(QStringLiteral("✅ AppModeService initialized (mode: %1)").arg(operationModeName(_mode)), tag,
                LogLevel::success);
    co_return;
}

// For example "/Applications/A.app/Contents/MacOS/A" gives "/Applications/A.app/Contents". The
// last match counts, so for a bundle nested in another the inner one is used.
QString AppModeService::macOSContentsDir(const QString& executablePath) {
    const int at = executablePath.lastIndexOf(QLatin1String("/Contents/MacOS/"));
    if (at < 0)
        return {};
    return executablePath.left(at + int(qstrlen("/Contents")));
}

OperationMode AppModeService::detectMacOS() {
    const QString contents = macOSContentsDir(_executablePath);
    if (contents.isEmpty() || !QFileInfo::exists(contents + QLatin1String("/Resources/standalone.mode")))
        return OperationMode::embedded;

    _serverPath = resolveMacOSServerPath(contents);
    if (!_serverPath.isEmpty())
        return OperationMode::standalone;

    _logger.log(
        QStringLiteral("⚠️ Marker file found but server binary missing, falling back to embedded"), tag,
        LogLevel::warning);
    return OperationMode::embedded;
}

QString AppModeService::resolveMacOSServerPath(const QString& contentsDir) const {
    const QString bundled = contentsDir + QLatin1String("/Resources/server/Halvane Server");
    if (isFile(bundled))
        return bundled;

    // Development layout: the daemon is built in <...>/code/apps/server next to the app project.
    // A case-insensitive search keeps the indices of the original text, whose case we keep.
    const QString macOSDir = contentsDir + QLatin1String("/MacOS");
    // For example "/src/Code/out/A.app/Contents/MacOS" matches at 4, so the first 9 characters,
    // "/src/Code", are kept and "/apps/server/Halvane Server" is added. With several such
    // directories the outermost one counts.
    const int code = macOSDir.indexOf(QLatin1String("/code/"), 0, Qt::CaseInsensitive);
    if (code >= 0) {
        const QString development =
            macOSDir.left(code + int(qstrlen("/code"))) + QLatin1String("/apps/server/Halvane Server");
        if (isFile(development))
            return development;
    }
    return {};
}
