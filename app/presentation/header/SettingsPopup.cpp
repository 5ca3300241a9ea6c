/*
 * Builds a column of settings sections and passes each choice on to the service or callback that
 * carries it out. Theme and language choices take effect at once, while the login switch and the
 * update check wait for a service in a coroutine. The popup can be closed or destroyed during such
 * a wait, so each coroutine holds a QPointer and looks at it, and at isClosed(), before it touches
 * a member again. The counter and the two flags keep overlapping operations from undoing or
 * repeating one another.
 */
#include "app/presentation/header/SettingsPopup.h"

#include "app/core/AppModeService.h"
#include "app/core/GuardedLaunch.h"
#include "app/presentation/dialogs/NoUpdatesDialog.h"
#include "app/presentation/dialogs/UpdateDialog.h"
#include "app/presentation/header/DelaySection.h"
#include "app/presentation/header/LanguageButton.h"
#include "app/presentation/header/SectionTitle.h"
#include "app/presentation/header/ThemeSegment.h"
#include "app/presentation/header/ToggleSwitch.h"
#include "app/presentation/header/UpdateRow.h"
#include "app/presentation/overlay/Overlay.h"
#include "app/services/autostart/AutoStartService.h"
#include "app/services/update/UpdateService.h"
#include "foundation/locales/AppLocales.h"
#include "foundation/locales/LocalizationFacility.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

SettingsPopup::SettingsPopup(HeaderServices services, ThemeMode themeMode, ThemeCallback onThemeChosen,
                             QWidget* parent)
    : PopupCard(kWidth, parent)
    , _services(std::move(services))
    , _onThemeChosen(std::move(onThemeChosen))
    , _selectedThemeMode(themeMode)
    , _isStandalone(_services.appMode && _services.appMode->isStandalone()) {
    // Must come before makeStartupSection(), which gives the switch this value as its first state.
    // readOpensAtLogin() at the end corrects it if the refreshed value differs.
    if (_services.autoStart)
        _guiAutoStart = _services.autoStart->opensAtLogin();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding - 4);
    // Dividers part the sections: a small gap either side keeps the whole list in the window's
    // height, update row included.
    column->setSpacing(8);
    column->addWidget(makeThemeSection());
    column->addWidget(makeDivider());
    column->addWidget(makeLanguageSection());
    column->addWidget(makeDivider());
    _delaySection = new DelaySection(_services.settings, _isStandalone, this);
    column->addWidget(_delaySection);
    if (_services.autoStart) {
        column->addWidget(makeDivider());
        column->addWidget(makeStartupSection());
    }
    column->addWidget(makeDivider());
    _updateRow = new UpdateRow(this);
    // Without an update service at all (pictures, tests) the check reports no updates.
    _updateRow->setAvailable(!_services.updates || _services.updates->isConfigured());
    connect(_updateRow, &PressableControl::clicked, this, [this] { launchGuarded(checkForUpdates()); });
    column->addWidget(_updateRow);

    // The startup label is created without text and gets it here, after every section exists.
    retranslate();
    readOpensAtLogin();
}

// Shows the last known state first and the refreshed one when it arrives, so opening the popup
// does not wait for the service.
void SettingsPopup::readOpensAtLogin() {
    AutoStartService* autoStart = _services.autoStart;
    if (!autoStart)
        return;
    // The entry may have changed since the last look (removed by hand, say).
    launchGuarded([self = QPointer<SettingsPopup>(this), autoStart]() -> QCoro::Task<void> {
        co_await autoStart->refreshOpensAtLogin();
        // A change made during the wait is newer than this read, so the read is dropped and
        // requestGuiAutoStart() sets the final state. The null check has to come first, as the
        // other two use the popup.
        if (!self || self->isClosed() || self->_changingOpensAtLogin > 0)
            co_return;
        self->_guiAutoStart = autoStart->opensAtLogin();
        if (self->_autoStartSwitch)
            self->_autoStartSwitch->setChecked(self->_guiAutoStart);
    });
}

// The line has no parent here; the layout it is added to gives it one.
QWidget* SettingsPopup::makeDivider() {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    const auto paint = [line] {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, AppTheme::current().colors().outlineVariant);
        line->setPalette(palette);
    };
    paint();
    // With the line as context the connection ends when the line is destroyed, so the captured
    // pointer is not used after that.
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, line, paint);
    return line;
}

QWidget* SettingsPopup::makeThemeSection() {
    auto* section = new QWidget(this);
    auto* row = new QHBoxLayout(section);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the title the spare width and keeps the segment at the row's far end.
    row->addWidget(new SectionTitle(QStringLiteral("palette"), "settings.theme"), 1);
    _themeSegment = new ThemeSegment(_selectedThemeMode, section);
    connect(_themeSegment, &ThemeSegment::modeChosen, this, &SettingsPopup::chooseTheme);
    row->addWidget(_themeSegment);
    return section;
}

QWidget* SettingsPopup::makeLanguageSection() {
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new SectionTitle(QStringLiteral("globe"), "settings.language"));
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    const QList<AppLocale>& languages = AppLocales::all();
    for (int i = 0; i < languages.size(); ++i) {
        auto* button = new LanguageButton(languages[i], section);
        const QString locale = languages[i].locale;
        connect(button, &PressableControl::clicked, this, [this, locale] { chooseLanguage(locale); });
        // Fills row by row: with three to a row, index 4 lands in row 1, column 1.
        grid->addWidget(button, i / kLanguagesPerRow, i % kLanguagesPerRow);
        _languageButtons.append(button);
    }
    // Equal stretch shares the spare width evenly, also when the last row is not full.
    for (int column = 0; column < kLanguagesPerRow; ++column)
        grid->setColumnStretch(column, 1);
    column->addLayout(grid);
    highlightCurrentLanguage();
    return section;
}

QWidget* SettingsPopup::makeStartupSection() {
    // One switch: a row like the theme's, its wrapped label in place of a title.
    auto* section = new QWidget(this);
    auto* row = new QHBoxLayout(section);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* icon = new QLabel(section);
    icon->setFixedSize(SectionTitle::kIconSize, SectionTitle::kIconSize);
    row->addWidget(icon);
    _openOnLoginLabel = new QLabel(section);
    _openOnLoginLabel->setWordWrap(true);
    row->addWidget(_openOnLoginLabel, 1);
    _autoStartSwitch = new ToggleSwitch(section);
    _autoStartSwitch->setChecked(_guiAutoStart);
    connect(_autoStartSwitch, &ToggleSwitch::toggleRequested, this, &SettingsPopup::requestGuiAutoStart);
    row->addWidget(_autoStartSwitch);
    const auto paint = [this, icon] {
        const AppTheme& theme = AppTheme::current();
        icon->setPixmap(Icons::pixmap(QStringLiteral("launch"), theme.colors().primary,
                                      SectionTitle::kIconSize, icon->devicePixelRatioF()));
        _openOnLoginLabel->setFont(theme.text().bodyMedium.font(font()));
        QPalette palette = _openOnLoginLabel->palette();
        palette.setColor(QPalette::WindowText, theme.colors().onSurface);
        _openOnLoginLabel->setPalette(palette);
    };
    paint();
    // The section is the context because the lambda uses widgets inside it; the connection must
    // not outlive them.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, section, paint);
    return section;
}

void SettingsPopup::retranslate() {
    // Null when there is no auto-start service, as the startup section is then not built.
    if (_openOnLoginLabel)
        _openOnLoginLabel->setText(locales::text("settings.open_on_login"));
    highlightCurrentLanguage();
    if (_updateRow)
        _updateRow->update();
}

QString SettingsPopup::currentLanguageKey() const {
    return AppLocales::keyByLocale(_services.localization ? _services.localization->locale() : QString());
}

void SettingsPopup::highlightCurrentLanguage() {
    const QString current = currentLanguageKey();
    // Compares every button, so the old highlight is cleared in the same pass that sets the new
    // one.
    for (LanguageButton* button : _languageButtons)
        button->setCurrent(button->language().key == current);
}

// The mode is stored before the callback runs, so code called from it already reads the new
// selection.
void SettingsPopup::chooseTheme(ThemeMode mode) {
    _selectedThemeMode = mode;
    if (_onThemeChosen)
        _onThemeChosen(mode);
}

// The highlight is not moved here. The language change reaches PopupCard::changeEvent(), which
// calls retranslate(), and that reads the current locale again.
void SettingsPopup::chooseLanguage(const QString& locale) {
    // The facility sends the language change that redraws this popup with everything else.
    if (_services.localization)
        _services.localization->setLocale(locale);
}

void SettingsPopup::requestGuiAutoStart(bool enabled) {
    AutoStartService* autoStart = _services.autoStart;
    if (!autoStart)
        return;
    // No guard: each change runs its own call, and the switch shows what the service reports once
    // the call is over, so a failed change shows the old state again.
    ++_changingOpensAtLogin;
    // A counter and not a flag, because quick toggles can overlap: with two running, the first to
    // end takes it from 2 to 1 and an earlier read stays blocked until the second ends as well.
    launchGuarded([self = QPointer<SettingsPopup>(this), autoStart, enabled]() -> QCoro::Task<void> {
        const bool opens = co_await autoStart->setOpensAtLogin(enabled);
        if (!self)
            co_return;
        // Counted down before the closed check, so every change that returns to a living popup is
        // taken off.
        --self->_changingOpensAtLogin;
        if (self->isClosed())
            co_return;
        // Takes the service's answer and not the requested value, which may differ.
        self->_guiAutoStart = opens;
        if (self->_autoStartSwitch)
            self->_autoStartSwitch->setChecked(self->_guiAutoStart);
    });
}

bool SettingsPopup::isClosed() const {
    // Only an Overlay parent that is closing counts as closed. With another parent, or none, the
    // cast gives null and the popup counts as open.
    const auto* layer = qobject_cast<const Overlay*>(parentWidget());
    return layer && layer->isClosing();
}

// Runs one check at a time and shows its result in a dialog. The row's checking state covers the
// wait, and _updateDialogOpen takes over from there until the dialog finishes.
QCoro::Task<void> SettingsPopup::checkForUpdates() {
    // Without an update source there is no result to claim.
    if (_updateDialogOpen || _checkingForUpdates || !_updateRow->isAvailable())
        co_return;
    // Set before the wait, so a second click meanwhile stops at the guard above.
    _checkingForUpdates = true;
    _updateRow->setChecking(true);

    UpdateService* updates = _services.updates;
    // Needed because the popup may be gone when the wait ends; no member may be read before this
    // pointer has been checked.
    const QPointer<SettingsPopup> self(this);
    // Stays empty when there is no update service, which leads to the no-updates dialog below.
    std::optional<UpdateInfo> info;
    if (updates)
        info = co_await updates->checkForUpdates();
    // Closed meanwhile: the result goes nowhere.
    if (!self || isClosed())
        co_return;

    _checkingForUpdates = false;
    _updateRow->setChecking(false);
    // Set before open(), so there is no moment between the two flags in which another check could
    // start.
    _updateDialogOpen = true;
    DesktopDialog* dialog = nullptr;
    if (!info || !info->hasUpdate())
        dialog = new NoUpdatesDialog(updates ? updates->currentVersion() : QString());
    else
        dialog = new UpdateDialog(info->currentVersion(), info->latestVersion(), _services.downloadPageUrl,
                                  _services.urlOpener);
    // The popup is the context, so a dialog that finishes after the popup is destroyed does not
    // reach the flag.
    connect(dialog, &DesktopDialog::finished, this, [this] { _updateDialogOpen = false; });
    // A dialog that did not open is still owned here, so it is deleted and the flag cleared by
    // hand. Otherwise the flag would block every later check.
    if (!dialog->open(window())) {
        delete dialog;
        _updateDialogOpen = false;
        co_return;
    }
    // Sent only once the dialog has opened, so receivers never get one that was deleted above.
    Q_EMIT updateDialogOpened(dialog);
}
