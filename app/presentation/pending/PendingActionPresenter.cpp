/*
 * Turns the command service's pending action into a banner over the window, a tray notification
 * and a call to bring the window forward. Each stream event leads to show, which builds, updates
 * or removes the banner; `_tick` then drives refresh, which copies the time left into it. The
 * banner's buttons go back to the service, and its answer returns through the stream. The event
 * filter keeps the banner on its anchor and above newly opened layers.
 */
#include "app/presentation/pending/PendingActionPresenter.h"

#include "app/presentation/pending/PendingActionBanner.h"
#include "app/services/command/CommandService.h"
#include "app/services/tray/TrayService.h"
#include "foundation/locales/Translate.h"
#include "platform/AlarmClock.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

PendingActionPresenter::PendingActionPresenter(CommandService& commands, QWidget* anchor, TrayService* tray,
                                               std::function<void()> bringToFront, QObject* parent)
    : QObject(parent)
    , _commands(commands)
    , _anchor(anchor)
    , _tray(tray)
    , _bringToFront(std::move(bringToFront)) {
    _tick.setInterval(kTick);
    connect(&_tick, &QTimer::timeout, this, &PendingActionPresenter::refresh);
    // The stream's values trail the service by a turn; what waits now is what counts.
    commands.pendingStream().listen(
        this, [this](const std::optional<PendingPowerAction>&) { show(_commands.pendingAction()); });
    // Covers an action that was already waiting when this object is built.
    if (commands.pendingAction())
        show(commands.pendingAction());
}

PendingActionPresenter::~PendingActionPresenter() {
    // The banner is a child of the window, not of this object, so it would otherwise outlive its
    // presenter.
    delete _banner;
}

PendingActionBanner* PendingActionPresenter::banner() const {
    return _banner;
}

QString PendingActionPresenter::notificationTitle(const PendingPowerAction& action) {
    const char* key = action.action == contract::PowerAction::shutdown  ? "delay.title_shutdown"
                      : action.action == contract::PowerAction::restart ? "delay.title_restart"
                                                                        : "delay.title_sleep";
    // Gives the whole delay rather than the time left, since the notification is sent once and
    // does not count down.
    return locales::text(key, {{QStringLiteral("seconds"), QString::number(action.delay.count())}});
}

QString PendingActionPresenter::notificationBody(const PendingPowerAction& action) {
    return locales::text("delay.notification", {{QStringLiteral("requester"), action.requestedBy}});
}

void PendingActionPresenter::show(const std::optional<PendingPowerAction>& pending) {
    if (!pending) {
        _tick.stop();
        if (_banner) {
            _banner->hide();
            // Deletion is deferred because this may run while the banner's own button is still
            // emitting its click; hiding takes it off the screen at once.
            _banner->deleteLater();
        }
        if (_tray)
            _tray->clearNotification();
        return;
    }
    // The same wait seen twice (the stream caught up with it) is not news.
    if (_banner && _banner->action() == pending)
        return;
    // A banner already there is reused when one action replaces another. Without an anchor none is
    // made, yet the notification and the call to the front still happen.
    if (!_banner && _anchor) {
        QWidget* window = _anchor->window();
        _banner = new PendingActionBanner(window);
        connect(_banner, &PendingActionBanner::cancelClicked, this,
                [this] { _commands.cancelPending(CommandService::CancelReason::onThisComputer); });
        connect(_banner, &PendingActionBanner::nowClicked, this, [this] { _commands.carryOutPendingNow(); });
        // Both are watched: the anchor for its own moves and resizes, the window also for new
        // children.
        window->installEventFilter(this);
        _anchor->installEventFilter(this);
    }
    if (_banner) {
        _banner->setAction(*pending);
        place();
        _banner->show();
        _banner->raise();
    }
    // setAction has just put the time left at the full delay; this corrects it at once instead of
    // at the first tick.
    refresh();
    _tick.start();
    if (_tray)
        _tray->notify(notificationTitle(*pending), notificationBody(*pending));
    if (_bringToFront)
        _bringToFront();
}

void PendingActionPresenter::refresh() {
    const std::optional<PendingPowerAction>& pending = _commands.pendingAction();
    if (!pending || !_banner)
        return;
    // The time left is worked out from the service's clock on every tick, not counted down here,
    // so late or missed ticks add no error.
    const auto now = _commands.clock().now();
    _banner->setTimeLeft(pending->secondsLeft(now), pending->fractionLeft(now));
}

void PendingActionPresenter::place() {
    if (!_banner || !_anchor)
        return;
    // The banner is the window's child, so the anchor's corner is mapped to window coordinates: an
    // anchor at (200, 40) and 800 wide gets a banner there of 800 by 64.
    const QPoint topLeft = _anchor->mapTo(_anchor->window(), QPoint(0, 0));
    _banner->setGeometry(QRect(topLeft, QSize(_anchor->width(), PendingActionBanner::kHeight)));
}

bool PendingActionPresenter::eventFilter(QObject* watched, QEvent* event) {
    if (!_banner || !_anchor)
        return false;
    // These events are observed, not consumed: each path returns false, so window and anchor still
    // handle them.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        place();
        break;
    case QEvent::ChildAdded:
        // A layer the window opens now (a dialog, a popup) goes on top; the banner goes back
        // above it once it is in place.
        if (watched == _anchor->window())
            QTimer::singleShot(0, _banner.data(), [banner = _banner] {
                // The banner may be gone by the time the event loop gets here.
                if (banner)
                    banner->raise();
            });
        break;
    default:
        break;
    }
    return false;
}
