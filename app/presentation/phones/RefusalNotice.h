#pragma once

#include "contract/Protocol.h"

#include <QColor>
#include <QString>
#include <QWidget>

class AppTheme;
class BannerButton;
class QBoxLayout;
class QLabel;

// The card in the window's bottom right corner, over the end of the log, after a phone that is
// not allowed asked for a power action: "192.168.1.99 asked to shut down this computer", that
// nothing was done, and Allow and Ignore. Allow only lets the phone act from now on: it asks
// again. Texts are plain text.
class RefusalNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr int kMargin = 14;
    static constexpr int kCornerRadius = 14;
    static constexpr int kBadgeSize = 36;
    static constexpr int kIconSize = 20;

    explicit RefusalNotice(QWidget* parent = nullptr);

    // The surface tinted with the error colour, behind the texts and buttons.
    static QColor background(const AppTheme& theme);

    void setRefusal(const QString& address, contract::PowerAction action);
    const QString& address() const { return _address; }
    contract::PowerAction action() const { return _action; }

    // The height at kWidth with the texts and fonts in force.
    int preferredHeight();

    QString titleText() const;
    QString detailText() const;
    BannerButton* allowButton() const { return _allow; }
    BannerButton* ignoreButton() const { return _ignore; }

Q_SIGNALS:
    void allowClicked(const QString& address);
    void ignoreClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void restyle();
    void fitButtons();

    QString _address;
    contract::PowerAction _action = contract::PowerAction::shutdown;
    QLabel* _badge;
    QLabel* _title;
    QLabel* _detail;
    BannerButton* _allow;
    BannerButton* _ignore;
    QBoxLayout* _buttons;
};
