#pragma once

#include "app/presentation/dialogs/DesktopDialog.h"

// The one-time notice about the move to the new version.
class MigrationDialog : public DesktopDialog {
    Q_OBJECT
public:
    explicit MigrationDialog(QWidget* parent = nullptr);

protected:
    void retranslate() override;
};
