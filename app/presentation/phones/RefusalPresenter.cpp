/*
 * Turns refusals signalled by the phones service into a single card laid over the anchor's window.
 * The first refusal builds the card and later ones refill it until dismiss() drops it, so a null
 * `_notice` means that nothing is shown. Event filters on the window and the anchor call place()
 * again when either moves, resizes or is shown.
 */
#include "app/presentation/phones/RefusalPresenter.h"

#include "app/presentation/overlay/Overlay.h"
#include "app/presentation/phones/RefusalNotice.h"
#include "app/services/phones/PhonesService.h"

#include <QEvent>
#include <QWidget>

RefusalPresenter::RefusalPresenter(PhonesService& phones, QWidget* anchor, QObject* parent)
    : QObject(parent)
    , _phones(phones)
    , _anchor(anchor) {
    connect(&phones, &PhonesService::refused, this, &RefusalPresenter::show);
    connect(&phones, &PhonesService::allowedChanged, this, [this] {
        if (_notice && _phones.allows(_notice->address()))
            dismiss();
    });
}

RefusalPresenter::~RefusalPresenter() {
    delete _notice;
}

RefusalNotice* RefusalPresenter::notice() const {
    return _notice;
}

void RefusalPresenter::show(const QString& address, contract::PowerAction action) {
    if (!_anchor)
        return;
    if (!_notice) {
        QWidget* window = _anchor->window();
        _notice = new RefusalNotice(window);
        connect(_notice, &RefusalNotice::allowClicked, this, [this](const QString& allowed) {
            _phones.allow(allowed);
            dismiss();
        });
        connect(_notice, &RefusalNotice::ignoreClicked, this, &RefusalPresenter::dismiss);
        // Installing the same filter again for a later card is harmless: Qt drops the earlier
        // entry first.
        window->installEventFilter(this);
        _anchor->installEventFilter(this);
    }
    _notice->setRefusal(address, action);
    place();
    _notice->show();
    // Above the window's content, below any dialog or popup open over it.
    const QList<Overlay*> layers = Overlay::layers(_anchor->window());
    if (layers.isEmpty())
        _notice->raise();
    else
        _notice->stackUnder(layers.first());
}

void RefusalPresenter::dismiss() {
    if (!_notice)
        return;
    _notice->hide();
    // Later: the click that got us here is still being delivered to one of its buttons.
    _notice->deleteLater();
    // Cleared at once, so a refusal arriving before the deferred deletion builds a new card.
    _notice.clear();
}

void RefusalPresenter::place() {
    if (!_notice || !_anchor)
        return;
    const QSize size(RefusalNotice::kWidth, _notice->preferredHeight());
    // With a 1000x700 anchor at (0, 50), a margin of 10 and a 300x100 card, the corner is (1000,
    // 750) and the card's top left (690, 640).
    const QPoint bottomRight = _anchor->mapTo(_anchor->window(), QPoint(_anchor->width(), _anchor->height()));
    const QPoint margin(RefusalNotice::kMargin, RefusalNotice::kMargin);
    _notice->setGeometry(QRect(bottomRight - margin - QPoint(size.width(), size.height()), size));
}

bool RefusalPresenter::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::LanguageChange:
        place();
        break;
    default:
        break;
    }
    // False lets the watched widget handle the event as well.
    return false;
}
