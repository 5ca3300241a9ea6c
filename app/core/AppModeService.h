#pragma once

#include "app/core/OperationMode.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QObject>
#include <QString>

class LoggerService;

// Decides once, from the files inside the application bundle, whether the command server runs
// inside the application or in the bundled daemon. A bundle that holds the marker
// "Resources/standalone.mode" and a daemon executable runs standalone; anything else embedded.
class AppModeService : public QObject {
    Q_OBJECT
public:
    explicit AppModeService(LoggerService& logger,
                            QString executablePath = QCoreApplication::applicationFilePath(),
                            QObject* parent = nullptr);

    // Detects the mode; until then `mode` reads embedded.
    QCoro::Task<void> init();

    OperationMode mode() const { return _mode; }
    bool isStandalone() const { return _mode == OperationMode::standalone; }
    // The daemon executable that made the mode standalone; empty otherwise.
    QString serverPath() const { return _serverPath; }

    // The executable's path up to and including the last "/Contents" followed by "/MacOS/";
    // empty outside an application bundle.
    static QString macOSContentsDir(const QString& executablePath);

private:
    OperationMode detectMacOS();
    QString resolveMacOSServerPath(const QString& contentsDir) const;

    LoggerService& _logger;
    const QString _executablePath;
    OperationMode _mode = OperationMode::embedded;
    QString _serverPath;
};
