#pragma once

#include "app/core/BroadcastStream.h"
#include "app/generated/macos_native_api.g.h"
#include "app/models/LogEntry.h"
#include "app/models/PendingPowerAction.h"
#include "foundation/services/LoggerService.h"
#include "platform/BinaryMessenger.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AlarmClock;
class SessionEvents;

// Carries out the three power actions by asking the host over the bridge. A failure is logged
// and reported only as the result false.
//
// A peer's power command (a phone's, the web remote's) comes in through `request`. With no delay
// set it is carried out at once. With a delay it becomes the pending action, one at a time:
// - the same action asked again while it waits changes nothing (logged once);
// - a different action replaces it and the count starts again;
// - Cancel or Now on this computer, a stopped server, the application's quit and the end of the
//   session end the wait; only Now and the end of the count carry the action out.
// Each start and end of a wait is a line on `logStream`, the server's log.
class CommandService : public QObject {
    Q_OBJECT
public:
    enum class CancelReason { onThisComputer, serverStopped, quitting, sessionEnding };
    // The delay the person set; 0 s carries commands out at once.
    using DelaySource = std::function<std::chrono::seconds()>;

    struct Options {
        // None: the steady clock with a Qt timer.
        AlarmClock* clock = nullptr;
        // None: this application's session and quit.
        SessionEvents* session = nullptr;
    };

    CommandService(LoggerService& logger, BinaryMessenger& binaryMessenger, QObject* parent = nullptr);
    CommandService(LoggerService& logger, BinaryMessenger& binaryMessenger, Options options,
                   QObject* parent = nullptr);
    ~CommandService() override;

    QCoro::Task<void> init();

    // True when the host accepted the request and started the action.
    virtual QCoro::Task<bool> executeShutdown();
    virtual QCoro::Task<bool> executeRestart();
    virtual QCoro::Task<bool> executeSleep();

    // A peer asks for `action`; the peer has its reply already. `requestedBy` is the peer's
    // address text, for the web remote followed by " (web: <name>)", safe to log as it stands.
    void request(contract::PowerAction action, const QString& requestedBy);
    // Ends the wait without the action; nothing when none waits.
    void cancelPending(CancelReason reason);
    // Ends the wait and carries the action out; nothing when none waits.
    void carryOutPendingNow();
    const std::optional<PendingPowerAction>& pendingAction() const { return _pending; }

    // Read at each request: a change applies to the next wait, not to one under way.
    void setDelaySource(DelaySource source) { _delay = std::move(source); }
    std::chrono::seconds delay() const;
    const AlarmClock& clock() const { return *_clock; }

    // Broadcast streams (see BroadcastStream): the pending action at each change (none when the
    // wait ended), and the server log's lines about the waits.
    const BroadcastStream<std::optional<PendingPowerAction>>& pendingStream() const { return _pendingStream; }
    const BroadcastStream<LogEntry>& logStream() const { return _logStream; }

private:
    QCoro::Task<bool> execute(QString action, QCoro::Task<void> call);
    void carryOut(contract::PowerAction action);
    void startWait(contract::PowerAction action, const QString& requestedBy, std::chrono::seconds delay);
    void endWait();
    void onAlarm();
    void addLog(const QString& line);

    LoggerService& _logger;
    PowerCommandsApi _powerCommandsApi;
    std::unique_ptr<AlarmClock> _ownClock;
    AlarmClock* _clock;
    std::unique_ptr<SessionEvents> _ownSession;
    DelaySource _delay;
    std::optional<PendingPowerAction> _pending;
    // The same action asked again during this wait has been logged.
    bool _repeatLogged = false;
    BroadcastStream<std::optional<PendingPowerAction>> _pendingStream;
    BroadcastStream<LogEntry> _logStream;
};
