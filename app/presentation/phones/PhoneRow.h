#pragma once

#include "app/models/SeenPhone.h"

#include <QWidget>

class BannerButton;
class QLabel;
class ZaqTextButton;

// One phone in the Phones view: its address (and "Allowed" when it is), its app version and last
// command, when it was first and last seen; at the right Allow and Forget, or Remove for an
// allowed phone. Every text is plain text: a version or a command comes from the phone.
class PhoneRow : public QWidget {
    Q_OBJECT
public:
    explicit PhoneRow(SeenPhone phone, QWidget* parent = nullptr);

    const SeenPhone& phone() const { return _phone; }
    QString addressText() const;
    // The two lines as they read (their spaces plain).
    QString detailText() const;
    QString timesText() const;
    bool showsAllowed() const;

    // Allow for a phone that is not allowed, Remove for one that is; Forget only for the first.
    BannerButton* allowButton() const { return _allow; }
    BannerButton* removeButton() const { return _remove; }
    ZaqTextButton* forgetButton() const { return _forget; }

    // "2026-03-30 19:50" in local time.
    static QString timeText(SeenPhone::Clock::time_point time);
    // The command as the view names it: translated for a protocol word, quoted otherwise, and
    // marked when it was refused.
    static QString commandText(const SeenPhone& phone);

Q_SIGNALS:
    void allowClicked(const QString& address);
    void removeClicked(const QString& address);
    void forgetClicked(const QString& address);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void restyle();

    SeenPhone _phone;
    QLabel* _address;
    QLabel* _allowedChip;
    QLabel* _detail;
    QLabel* _times;
    BannerButton* _allow = nullptr;
    BannerButton* _remove = nullptr;
    ZaqTextButton* _forget = nullptr;
};
