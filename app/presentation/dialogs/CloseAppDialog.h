#pragma once

#include "app/presentation/dialogs/DesktopDialog.h"

// Asks before the application quits. Its texts and icon depend on the operation mode; only
// "exit.close_anyway" means quit. A click outside it does not close it.
class CloseAppDialog : public DesktopDialog {
    Q_OBJECT
public:
    explicit CloseAppDialog(bool standalone, QWidget* parent = nullptr);

    bool isStandalone() const { return _standalone; }
    // True only for the "exit.close_anyway" button.
    static bool quits(Choice choice) { return choice == Choice::secondary; }
    // Shows the dialog over `window` and answers whether to quit; false with no window.
    static QCoro::Task<bool> ask(QWidget* window, bool standalone);

protected:
    void retranslate() override;

private:
    bool _standalone;
    QLabel* _message;
};
