#pragma once

#include "foundation/controls/PressableControl.h"

#include <QVariantAnimation>

// The settings popup's update line: an update icon, the translated "header.updates" and a
// chevron at the right, replaced by a small spinner while a check runs. The whole row is one
// button that does not react while checking. In a build without an update source it only says
// that update checks are not set up, and is no button. A label too long for one line wraps, and
// the row grows with it.
class UpdateRow : public PressableControl {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr int kIconSize = 18;
    static constexpr int kGap = 8;
    static constexpr int kVerticalPadding = 8;

    explicit UpdateRow(QWidget* parent = nullptr);

    bool isChecking() const { return _checking; }
    void setChecking(bool checking);
    bool isAvailable() const { return _available; }
    void setAvailable(bool available);
    bool acceptsPresses() const override;

    QString labelText() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    QRect textArea(int width, int height) const;

    bool _checking = false;
    bool _available = true;
    QVariantAnimation _spin;
};
