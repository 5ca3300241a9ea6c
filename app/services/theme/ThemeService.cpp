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
    if (stored == QLatin1String("dark"))
        return ThemeMode::dark;
    if (stored == QLatin1String("system"))
        return ThemeMode::system;
    return ThemeMode::light;
}

QCoro::Task<void> ThemeService::setThemeMode(ThemeMode mode) {
    if (mode == themeMode())
        co_return;
    const QString value = themeModeName(mode);
    _preferences.setString(kThemeModeKey, value);
    _logger.log(QStringLiteral("🎨 Theme changed to: %1").arg(value), tag, LogLevel::info);
}
