#pragma once

#include "app/state/Bloc.h"
#include "app/state/settings/OnChangePort.h"
#include "app/state/settings/OnChangeTheme.h"
#include "app/state/settings/OnLoadSettings.h"
#include "app/state/settings/SettingsEvent.h"
#include "app/state/settings/SettingsState.h"

class SettingsService;
class ThemeService;

// The state machine behind the theme the application frame applies and the port the port
// selector shows. A screen sends `add(OnChangeTheme(ThemeMode::dark))` or `add(OnChangePort(9000))`,
// reads `state()` and redraws on `stateChanged`. Loading until `OnLoadSettings` is handled.
class SettingsBloc : public Bloc<SettingsState, SettingsEvent> {
    Q_OBJECT
public:
    SettingsBloc(SettingsService& settingsService, ThemeService& themeService, QObject* parent = nullptr);

Q_SIGNALS:
    // Each new state, in a later turn of the event loop; nothing after `close`.
    void stateChanged(const SettingsState& state);

protected:
    void emitState(const SettingsState& state) override;

private:
    void handleLoadSettings();
    QCoro::Task<void> handleChangeTheme(OnChangeTheme event);
    QCoro::Task<void> handleChangePort(OnChangePort event);

    SettingsService& _settingsService;
    ThemeService& _themeService;
};
