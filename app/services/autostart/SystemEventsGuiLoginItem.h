#pragma once

#include "app/services/autostart/GuiLoginItem.h"
#include "platform/ProcessRunner.h"

// The macOS form: a login item of System Events, added, found and removed through `osascript`.
class SystemEventsGuiLoginItem : public GuiLoginItem {
public:
    // The name under which System Events lists the application.
    static inline const QString itemName = QStringLiteral("Halvane Desktop");

    // `bundlePath` empty: the application does not run from a bundle, there is nothing to add.
    SystemEventsGuiLoginItem(ProcessRunner& processRunner, QString bundlePath, SystemPrograms programs = {});

    // The path up to and including the last ".app" followed by "/"; empty outside a bundle.
    static QString macOSAppBundlePath(const QString& executablePath);

    QCoro::Task<bool> exists() override;
    // Adds the item hidden; true once `osascript` has run, whatever it answered.
    QCoro::Task<Result<bool>> add() override;
    // Succeeds once `osascript` has run, whatever it answered.
    QCoro::Task<Result<void>> remove() override;

private:
    QCoro::Task<ProcessResult> runScript(QString script);

    ProcessRunner& _processRunner;
    QString _bundlePath;
    SystemPrograms _programs;
};
