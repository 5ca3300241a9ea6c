#pragma once

#include "app/presentation/dialogs/DesktopDialog.h"

// Says that the user guide could not be opened (no program on this system opens it) and shows
// where it is, selectable, so the user can open it by hand.
class GuideNotOpenedDialog : public DesktopDialog {
    Q_OBJECT
public:
    // `location` is the guide's file path or web address.
    explicit GuideNotOpenedDialog(QString location, QWidget* parent = nullptr);

    QString location() const { return _location; }
    QString contentText() const override;

protected:
    void retranslate() override;

private:
    QString _location;
    QLabel* _message = nullptr;
    QLabel* _path = nullptr;
};
