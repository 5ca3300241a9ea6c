#pragma once

#include "app/state/settings/ThemeMode.h"
#include "platform/Result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

class LoggerService;
class PreferencesStore;

// Persists the user's theme mode under "theme_mode" ("system", "light" or "dark").
class ThemeService : public QObject {
    Q_OBJECT
public:
    static inline const QString kThemeModeKey = QStringLiteral("theme_mode");

    ThemeService(LoggerService& logger, PreferencesStore& preferences, QObject* parent = nullptr);

    QCoro::Task<void> init();

    // The stored mode: "dark" and "system" read as such, anything else (also nothing) as light.
    ThemeMode themeMode() const;
    // Stores and logs a mode that differs from the stored one; the stored one again does nothing.
    // Fails, logging nothing, when the preferences cannot be written.
    QCoro::Task<Result<void>> setThemeMode(ThemeMode mode);

private:
    LoggerService& _logger;
    PreferencesStore& _preferences;
};
