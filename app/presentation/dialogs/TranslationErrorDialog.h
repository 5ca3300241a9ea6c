#pragma once

#include "app/presentation/dialogs/DesktopDialog.h"

class QPlainTextEdit;

// Tells that a translation file could not be loaded. Its texts are English literals (the
// translations are what failed); it shows the error report in a scrolling box and the contact line.
class TranslationErrorDialog : public DesktopDialog {
    Q_OBJECT
public:
    static constexpr int kReportHeight = 120;
    static constexpr const char* kMessage =
        "A translation file could not be loaded. The app will display untranslated text.";
    static constexpr const char* kContactPrefix = "Contact the developer: ";

    // `report` is the error report made with the dialog's context (with its "App locale:" line).
    // Without a support address the contact line is left out.
    TranslationErrorDialog(QString report, QString supportEmail, QWidget* parent = nullptr);

    QString report() const;
    // Empty when there is no support address.
    QString contactText() const;
    QString contentText() const override;
    QPlainTextEdit* reportBox() const { return _report; }

protected:
    void restyleContent();

private:
    QLabel* _message;
    QPlainTextEdit* _report;
    QLabel* _contact;
};
