/*
 * Keeps the theme choice in the preferences alone: nothing is cached here, so a read goes to the
 * store and a change is compared with what the store holds at that moment.
 */
#include "app/services/theme/ThemeService.h"

#include "foundation/services/LoggerService.h"
#include "platform/PreferencesStore.h"

namespace {

const QString tag = QStringLiteral("ThemeService");

} // namespace

ThemeService::ThemeService(LoggerService& logger, PreferencesStore& preferences, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _preferences(preferences) {}

QCoro::Task<void> ThemeService::init() {
    _logger.log(QStringLiteral("✅ ThemeService initialized"), tag, LogLevel::success);
    co_return;
}

ThemeMode ThemeService::themeMode() const {
    const QString stored = _preferences.getString(kThemeModeKey).value_or(QString());
    // The match is exact and case-sensitive, so a stored "Dark" reads as light.
    if (stored == QLatin1String("dark"))
        return ThemeMode::dark;
    if (stored == QLatin1String("system"))
        return ThemeMode::system;
    return ThemeMode::light;
}

QCoro::Task<Result<void>> ThemeService::setThemeMode(ThemeMode mode) {
    // A missing or unknown value reads as light, so choosing light then succeeds without writing
    // anything, and the stored text stays as it was.
    if (mode == themeMode())
        co_return {};
    const QString value = themeModeName(mode);
    if (const Result<void> saved = _preferences.setString(kThemeModeKey, value); !saved)
        co_return Failure{QStringLiteral("The theme %1 could not be saved: %2").arg(value, saved.reason())};
    _logger.log(QStringLiteral("🎨 Theme changed to: %1").arg(value), tag, LogLevel::info);
    co_return {};
}
