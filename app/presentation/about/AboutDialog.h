#pragma once

#include "app/presentation/dialogs/DesktopDialog.h"

// The application menu's About box: the product's name, the running version and the licence.
// Opened on the overlay like every dialog: `(new AboutDialog(bundleVersion()))->open(window)`.
class AboutDialog : public DesktopDialog {
    Q_OBJECT
public:
    static inline const QString kProductName = QStringLiteral("Halvane Desktop");

    explicit AboutDialog(QString version, QWidget* parent = nullptr);

    QString version() const { return _version; }
    QString contentText() const override;

protected:
    void retranslate() override;

private:
    QString _version;
    QLabel* _versionLabel;
    QLabel* _licenceLabel;
};
