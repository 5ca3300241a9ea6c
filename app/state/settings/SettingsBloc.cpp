/*
 * Turns settings events into new states and writes to the services. Loading reads both stored
 * values without suspending, while the two change handlers are coroutines that publish first and
 * then await the save.
 */
#include "app/state/settings/SettingsBloc.h"

#include "app/services/settings/SettingsService.h"
#include "app/services/theme/ThemeService.h"

#include <stdexcept>

SettingsBloc::SettingsBloc(SettingsService& settingsService, ThemeService& themeService, QObject* parent)
    : Bloc(SettingsState(), parent)
    , _settingsService(settingsService)
    , _themeService(themeService) {
    on<OnLoadSettings>([this](const OnLoadSettings&) { handleLoadSettings(); });
    on<OnChangeTheme>([this](const OnChangeTheme& event) { return handleChangeTheme(event); });
    on<OnChangePort>([this](const OnChangePort& event) { return handleChangePort(event); });
}

void SettingsBloc::emitState(const SettingsState& state) {
    Q_EMIT stateChanged(state);
}

void SettingsBloc::handleLoadSettings() {
    // Both values and the end of loading go out in one state, so no listener sees loading finished
    // with the defaults still in place.
    publish(state().copyWith(
        {.themeMode = _themeService.themeMode(), .port = _settingsService.port(), .isLoading = false}));
}

// The screen follows the choice at once; a failed write leaves it shown but not stored, and
// goes to the error handler.
QCoro::Task<void> SettingsBloc::handleChangeTheme(OnChangeTheme event) {
    publish(state().copyWith({.themeMode = event.themeMode()}));
    if (const Result<void> saved = co_await _themeService.setThemeMode(event.themeMode()); !saved)
        throw std::runtime_error(saved.reason().toStdString());
}

// Takes the event by value so the coroutine owns it across the await. A failed save throws after
// the new port is already published, so the state keeps showing it. This handler makes no call to
// the server; moving that is the work of ServerBloc's `OnSetPort`.
QCoro::Task<void> SettingsBloc::handleChangePort(OnChangePort event) {
    publish(state().copyWith({.port = event.port()}));
    if (const Result<void> saved = co_await _settingsService.setPort(event.port()); !saved)
        throw std::runtime_error(saved.reason().toStdString());
}
