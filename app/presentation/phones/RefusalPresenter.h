#pragma once

#include "contract/Protocol.h"

#include <QObject>
#include <QPointer>
#include <QString>

class PhonesService;
class RefusalNotice;
class QWidget;

// Shows the window's notice when a phone that is not allowed asked for a power action: a card in
// the bottom right corner of `anchor`, for the latest such phone. Allow lets the phone act from
// now on (it asks again); Ignore closes the notice, and so does allowing the phone elsewhere. The
// window is not brought forward: a stranger's attempts must not pull it up again and again.
class RefusalPresenter : public QObject {
    Q_OBJECT
public:
    RefusalPresenter(PhonesService& phones, QWidget* anchor, QObject* parent = nullptr);
    ~RefusalPresenter() override;

    // None while no notice is shown.
    RefusalNotice* notice() const;

    void show(const QString& address, contract::PowerAction action);
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    PhonesService& _phones;
    QPointer<QWidget> _anchor;
    QPointer<RefusalNotice> _notice;
};
