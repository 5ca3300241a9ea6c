#pragma once

#include "app/services/update/UpdateInfo.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class LocalizationService;
class SettingsService;
class UrlOpener;
class QWidget;

// What the home screen's start-up checks use, handed over by the start-up composition from the
// registry. A missing piece turns its check off.
struct HomeServices {
    // The last failed translation load.
    LocalizationService* localization = nullptr;
    // The migration notice flag.
    SettingsService* settings = nullptr;
    // The update check (UpdateService::checkForUpdates): none when it failed.
    std::function<QCoro::Task<std::optional<UpdateInfo>>()> checkForUpdates;
    // The error report of a failed translation load, made in `context`; the error text as it
    // stands when not given.
    std::function<QString(const QString& error, QWidget* context)> errorReport;
    QString supportEmail;
    // Opened by the update dialog's download button; empty opens nothing.
    QUrl downloadPage;
    UrlOpener* urlOpener = nullptr;
};
