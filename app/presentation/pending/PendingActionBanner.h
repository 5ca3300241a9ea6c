#pragma once

#include "app/models/PendingPowerAction.h"

#include <QColor>
#include <QWidget>
#include <optional>

class AppTheme;
class BannerButton;

// The bar across the top of the window while a power action waits: the action's icon, "Shutdown
// in 27 s", who asked (and the action it replaced), a bar of the time left, and Cancel and Now.
// Texts are drawn as plain text, so a peer's name cannot turn into markup.
class PendingActionBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    static constexpr int kProgressHeight = 3;
    static constexpr int kBadgeSize = 40;
    static constexpr int kIconSize = 22;
    static constexpr int kPadding = 20;

    explicit PendingActionBanner(QWidget* parent = nullptr);

    // The surface tinted with the accent, behind the texts and buttons.
    static QColor background(const AppTheme& theme);

    // The action shown; the time left starts at its whole delay.
    void setAction(const PendingPowerAction& action);
    void setTimeLeft(int seconds, double fraction);
    const std::optional<PendingPowerAction>& action() const { return _action; }
    int secondsLeft() const { return _secondsLeft; }

    QString titleText() const;
    QString detailText() const;
    QString iconName() const;
    BannerButton* cancelButton() const { return _cancel; }
    BannerButton* nowButton() const { return _now; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void cancelClicked();
    void nowClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void textsChanged();

    std::optional<PendingPowerAction> _action;
    int _secondsLeft = 0;
    double _fractionLeft = 1;
    BannerButton* _now;
    BannerButton* _cancel;
};
