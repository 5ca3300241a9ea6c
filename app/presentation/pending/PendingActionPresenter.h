#pragma once

#include "app/models/PendingPowerAction.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class CommandService;
class PendingActionBanner;
class QWidget;
class TrayService;

// Shows the power action that waits out its delay where the person sits: the window comes to
// the front with the banner across the top of `anchor` (above every layer the window opens, so
// Cancel stays in reach), and the tray gives a notification. The banner counts down; its Cancel
// and Now go to CommandService. When the wait ends the banner and the notification go.
class PendingActionPresenter : public QObject {
    Q_OBJECT
public:
    // How often the count is read again; the banner redraws only when it changed.
    static constexpr std::chrono::milliseconds kTick{100};

    // `bringToFront` shows and focuses the window; `tray` may be null.
    PendingActionPresenter(CommandService& commands, QWidget* anchor, TrayService* tray,
                           std::function<void()> bringToFront, QObject* parent = nullptr);
    ~PendingActionPresenter() override;

    // None while nothing waits.
    PendingActionBanner* banner() const;
    // Reads the time left from the command service's clock into the banner.
    void refresh();

    // The notification's title and text for `action`, in the current language.
    static QString notificationTitle(const PendingPowerAction& action);
    static QString notificationBody(const PendingPowerAction& action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(const std::optional<PendingPowerAction>& pending);
    void place();

    CommandService& _commands;
    QPointer<QWidget> _anchor;
    TrayService* _tray;
    std::function<void()> _bringToFront;
    QPointer<PendingActionBanner> _banner;
    QTimer _tick;
};
