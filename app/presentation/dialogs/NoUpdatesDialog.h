#pragma once

#include "app/presentation/dialogs/DesktopDialog.h"

// Tells that the running version is the newest, naming it.
class NoUpdatesDialog : public DesktopDialog {
    Q_OBJECT
public:
    explicit NoUpdatesDialog(QString currentVersion, QWidget* parent = nullptr);

    QString currentVersion() const { return _currentVersion; }

protected:
    void retranslate() override;

private:
    QString _currentVersion;
};
