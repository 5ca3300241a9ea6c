#pragma once

#include "foundation/controls/PressableControl.h"
#include "foundation/theme/TextStyle.h"

// A store of the mobile-app popup: its brand icon and its name (a literal), outlined. Disabled
// when the store's address is not configured.
class StoreButton : public PressableControl {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr int kIconSize = 20;
    static constexpr int kPadding = 8;

    StoreButton(QString iconName, QString label, QWidget* parent = nullptr);

    QString label() const { return _label; }
    QString labelText() const override { return _label; }
    QString iconName() const { return _iconName; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static TextStyle labelStyle();

    QString _iconName;
    QString _label;
};
