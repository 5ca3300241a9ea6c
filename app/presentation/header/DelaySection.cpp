/*
 * Joins a title, a DelaySegment and, in standalone mode, a note into one settings section. The
 * segment starts from the stored delay, and a click travels back through delayChosen to the
 * SettingsService. The note is the only part restyled here; the segment repaints itself on theme
 * and language changes.
 */
#include "app/presentation/header/DelaySection.h"

#include "app/presentation/header/DelaySegment.h"
#include "app/presentation/header/SectionTitle.h"
#include "app/services/settings/SettingsService.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <vector>

DelaySection::DelaySection(SettingsService* settings, bool standalone, QWidget* parent)
    : QWidget(parent)
    , _settings(settings) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new SectionTitle(QStringLiteral("timer"), "delay.setting"));
    const auto& choices = SettingsService::powerDelayChoices;
    // Without a settings service the segment starts at 0 seconds, which it labels as off.
    _segment = new DelaySegment(std::vector<std::chrono::seconds>(choices.begin(), choices.end()),
                                settings ? settings->powerDelay() : std::chrono::seconds(0), this);
    column->addWidget(_segment);
    if (standalone) {
        // Disabling the segment both fades it and stops clicks, so the stored delay can't change
        // from here in standalone mode.
        _segment->setEnabled(false);
        _note = new QLabel(this);
        _note->setWordWrap(true);
        _note->setTextFormat(Qt::PlainText);
        column->addWidget(_note);
    }
    connect(_segment, &DelaySegment::delayChosen, this, [this](std::chrono::seconds delay) {
        // Without the service the knob still moves to the clicked option, but nothing is stored.
        if (_settings)
            _settings->setPowerDelay(delay);
    });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, &DelaySection::restyle);
    // The note gets its first font, colour and text here, so this has to follow its creation.
    restyle();
}

void DelaySection::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        restyle();
    QWidget::changeEvent(event);
}

// Runs on each theme or language change; outside standalone mode there is no note and it returns
// at once.
void DelaySection::restyle() {
    if (!_note)
        return;
    const AppTheme& theme = AppTheme::current();
    _note->setFont(theme.text().bodySmall.font(font()));
    QPalette palette = _note->palette();
    palette.setColor(QPalette::WindowText, theme.colors().onSurfaceVariant);
    _note->setPalette(palette);
    _note->setText(locales::text("delay.standalone_note"));
}
