#pragma once

#include "app/presentation/header/HeaderServices.h"
#include "app/presentation/header/PopupCard.h"
#include "foundation/theme/ThemeMode.h"

#include <QCoroTask>
#include <QList>
#include <functional>

class DelaySection;
class LanguageButton;
class QLabel;
class SectionTitle;
class ThemeSegment;
class ToggleSwitch;
class UpdateRow;

// The settings popup: theme, language, the delay before a power action, the open-at-login
// switch (in both modes) and a manual update check. Made afresh at every opening, so what it
// shows is read then.
class SettingsPopup : public PopupCard {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    static constexpr int kLanguagesPerRow = 3;

    using ThemeCallback = std::function<void(ThemeMode)>;

    SettingsPopup(HeaderServices services, ThemeMode themeMode, ThemeCallback onThemeChosen,
                  QWidget* parent = nullptr);

    ThemeMode selectedThemeMode() const { return _selectedThemeMode; }
    bool isStandalone() const { return _isStandalone; }
    bool guiAutoStart() const { return _guiAutoStart; }
    bool isCheckingForUpdates() const { return _checkingForUpdates; }
    bool isUpdateDialogOpen() const { return _updateDialogOpen; }

    // The language the grid highlights: the row of the current locale, English when none.
    QString currentLanguageKey() const;

    ThemeSegment* themeSegment() const { return _themeSegment; }
    const QList<LanguageButton*>& languageButtons() const { return _languageButtons; }
    // Null without an auto-start service (pictures, tests).
    ToggleSwitch* autoStartSwitch() const { return _autoStartSwitch; }
    UpdateRow* updateRow() const { return _updateRow; }
    DelaySection* delaySection() const { return _delaySection; }

    // What a click on the update row does; awaitable for tests.
    QCoro::Task<void> checkForUpdates();

Q_SIGNALS:
    // An update check's result dialog opened (`dialog` is a DesktopDialog).
    void updateDialogOpened(QWidget* dialog);

protected:
    void retranslate() override;

private:
    QWidget* makeThemeSection();
    QWidget* makeLanguageSection();
    QWidget* makeStartupSection();
    static QWidget* makeDivider();
    void chooseTheme(ThemeMode mode);
    void chooseLanguage(const QString& locale);
    void highlightCurrentLanguage();
    void requestGuiAutoStart(bool enabled);
    void readOpensAtLogin();
    // Gone from the screen, or going: nothing arriving later applies to it.
    bool isClosed() const;

    HeaderServices _services;
    ThemeCallback _onThemeChosen;
    ThemeMode _selectedThemeMode;
    bool _isStandalone = false;
    bool _guiAutoStart = false;
    // Changes of the switch still running: a read started before them must not undo them.
    int _changingOpensAtLogin = 0;
    bool _checkingForUpdates = false;
    bool _updateDialogOpen = false;

    ThemeSegment* _themeSegment = nullptr;
    QList<LanguageButton*> _languageButtons;
    ToggleSwitch* _autoStartSwitch = nullptr;
    QLabel* _openOnLoginLabel = nullptr;
    UpdateRow* _updateRow = nullptr;
    DelaySection* _delaySection = nullptr;
};
