/*
 * Shows a one-button notice whose message label starts without text and is filled by retranslate,
 * first at construction and again on each later call.
 */
#include "app/presentation/dialogs/MigrationDialog.h"

#include "foundation/locales/Translate.h"

MigrationDialog::MigrationDialog(QWidget* parent)
    : DesktopDialog("info", Text::fromKey("migration.dialog_title"), makeMessageLabel(),
                    Text::fromKey("migration.acknowledge"), std::nullopt, parent) {
    retranslate();
}

void MigrationDialog::retranslate() {
    DesktopDialog::retranslate();
    if (auto* label = qobject_cast<QLabel*>(content()))
        label->setText(locales::text("migration.dialog_message"));
}
