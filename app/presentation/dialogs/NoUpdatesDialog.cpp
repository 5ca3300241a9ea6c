/*
 * Shows the running version in a one-button notice, formatted into the translated sentence each
 * time retranslate runs.
 */
#include "app/presentation/dialogs/NoUpdatesDialog.h"

#include "foundation/locales/Translate.h"

NoUpdatesDialog::NoUpdatesDialog(QString currentVersion, QWidget* parent)
    : DesktopDialog("check_circle", Text::fromKey("update.noUpdates"), makeMessageLabel(),
                    Text::fromKey("update.ok"), std::nullopt, parent)
    , _currentVersion(std::move(currentVersion)) {
    // _currentVersion is initialised after the base class, so the text that needs it is first set
    // here.
    retranslate();
}

void NoUpdatesDialog::retranslate() {
    DesktopDialog::retranslate();
    if (auto* label = qobject_cast<QLabel*>(content()))
        label->setText(locales::text("update.currentVersion", {{"version", _currentVersion}}));
}
