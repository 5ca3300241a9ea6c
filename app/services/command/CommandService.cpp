/*
 * Turns power requests into calls to the host, either at once or after a wait that can be
 * cancelled. `request` decides between the two; `startWait` records the pending action and sets
 * the alarm, and `onAlarm`, `carryOutPendingNow` or `cancelPending` finish it through `endWait`.
 * The pending action is the shared state behind all of them: an empty one makes a late alarm or a
 * second cancel do nothing. Session end and application quit are wired to the cancelling path in
 * the constructor.
 */
#include "app/services/command/CommandService.h"

#include "platform/QtAlarmClock.h"
#include "platform/QtSessionEvents.h"

#include <algorithm>
#include <utility>

namespace {

const QString tag = QStringLiteral("CommandService");

QString cancelText(CommandService::CancelReason reason) {
    switch (reason) {
    case CommandService::CancelReason::onThisComputer:
        return QStringLiteral("cancelled on this computer");
    case CommandService::CancelReason::serverStopped:
        return QStringLiteral("cancelled: server stopped");
    case CommandService::CancelReason::quitting:
        return QStringLiteral("cancelled: application quit");
    case CommandService::CancelReason::sessionEnding:
        return QStringLiteral("cancelled: session ending");
    }
    // Reached only by a value outside the four enumerators, as the switch returns for each of
    // them.
    return QStringLiteral("cancelled");
}

} // namespace

CommandService::CommandService(LoggerService& logger, BinaryMessenger& binaryMessenger, QObject* parent)
    : CommandService(logger, binaryMessenger, Options{}, parent) {}

CommandService::CommandService(LoggerService& logger, BinaryMessenger& binaryMessenger, Options options,
                               QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _powerCommandsApi(binaryMessenger) {
    // `options` is a copy, so the fallback object can be put into it and the code below need not
    // care who owns the clock. The session is handled the same way, but no pointer to a supplied
    // one is kept: it is used just for the two connections.
    if (!options.clock) {
        _ownClock = std::make_unique<QtAlarmClock>();
        options.clock = _ownClock.get();
    }
    _clock = options.clock;
    connect(_clock, &AlarmClock::alarm, this, &CommandService::onAlarm);
    if (!options.session) {
        _ownSession = std::make_unique<QtSessionEvents>();
        options.session = _ownSession.get();
    }
    connect(options.session, &SessionEvents::sessionEnding, this,
            [this] { cancelPending(CancelReason::sessionEnding); });
    connect(options.session, &SessionEvents::quitting, this,
            [this] { cancelPending(CancelReason::quitting); });
}

// A clock supplied through the options may outlive this service, so the alarm is taken back here.
// An own clock is still alive at this point, because members are destroyed after the destructor's
// body.
CommandService::~CommandService() {
    if (_clock)
        _clock->cancelAlarm();
}

QCoro::Task<void> CommandService::init() {
    _logger.log(QStringLiteral("✅ CommandService initialized"), tag, LogLevel::success);
    co_return;
}

QCoro::Task<bool> CommandService::executeShutdown() {
    _logger.log(QStringLiteral("⏻ Executing SHUTDOWN"), tag, LogLevel::warning);
    return execute(QStringLiteral("shutdown"), _powerCommandsApi.shutdown());
}

QCoro::Task<bool> CommandService::executeRestart() {
    _logger.log(QStringLiteral("🔄 Executing RESTART"), tag, LogLevel::warning);
    return execute(QStringLiteral("restart"), _powerCommandsApi.restart());
}

QCoro::Task<bool> CommandService::executeSleep() {
    _logger.log(QStringLiteral("😴 Executing SLEEP"), tag, LogLevel::warning);
    return execute(QStringLiteral("sleep"), _powerCommandsApi.sleep());
}

// Shared end of the three execute methods. `call` is the host request, already made by the caller;
// an exception it ended with is rethrown at the `co_await` and becomes a log line and false.
// `action` is taken by value because the coroutine may outlive the caller's string.
QCoro::Task<bool> CommandService::execute(QString action, QCoro::Task<void> call) {
    try {
        co_await std::move(call);
        co_return true;
    } catch (const std::exception& error) {
        _logger.log(QStringLiteral("❌ Error executing %1: %2").arg(action, QString::fromUtf8(error.what())),
                    tag, LogLevel::error);
    }
    co_return false;
}

// Without a source the delay is 0 s, and a negative answer is raised to 0 s: a source returning -5
// s means "at once".
std::chrono::seconds CommandService::delay() const {
    return _delay ? std::max(_delay(), std::chrono::seconds(0)) : std::chrono::seconds(0);
}

void CommandService::request(contract::PowerAction action, const QString& requestedBy) {
    // `std::exchange` returns the old flag while setting it, so the first repeat is logged and the
    // following ones are silent. The deadline is left as it was.
    if (_pending && _pending->action == action) {
        // A phone that repeats itself neither restarts the count nor fills the log.
        if (!std::exchange(_repeatLogged, true))
            addLog(QStringLiteral("%1 asked again by %2, still waiting")
                       .arg(powerActionLogOpening(action), requestedBy));
        return;
    }
    const std::chrono::seconds wait = delay();
    if (wait > std::chrono::seconds(0)) {
        startWait(action, requestedBy, wait);
        return;
    }
    // The delay was switched off while another action waited: the newer request wins at once.
    if (_pending) {
        // Example: a shutdown waits 60 s, the delay is then set to 0 s and a restart is requested.
        // The shutdown is logged as replaced, its wait ends, and the restart goes to the host now.
        addLog(QStringLiteral("%1 cancelled: replaced by %2")
                   .arg(powerActionLogOpening(_pending->action), powerActionLogName(action)));
        endWait();
    }
    carryOut(action);
}

void CommandService::startWait(contract::PowerAction action, const QString& requestedBy,
                               std::chrono::seconds delay) {
    // Kept aside before `_pending` is overwritten, since both the new record and the log line name
    // the action that lost its place.
    std::optional<contract::PowerAction> replaced;
    if (_pending)
        replaced = _pending->action;
    _pending = PendingPowerAction{action, requestedBy, delay, _clock->now() + delay, replaced};
    _repeatLogged = false;
    QString line = QStringLiteral("%1 in %2 s, requested by %3")
                       .arg(powerActionLogOpening(action))
                       .arg(delay.count())
                       .arg(requestedBy);
    if (replaced)
        line += QStringLiteral(", replaces %1").arg(powerActionLogName(*replaced));
    addLog(line);
    // The alarm is set from the stored deadline, the same value `onAlarm` compares with. Listeners
    // are told last, when record and alarm are both in place.
    _clock->setAlarm(_pending->deadline);
    _pendingStream.add(_pending);
}

void CommandService::cancelPending(CancelReason reason) {
    if (!_pending)
        return;
    addLog(powerActionLogOpening(_pending->action) + u' ' + cancelText(reason));
    endWait();
}

void CommandService::carryOutPendingNow() {
    if (!_pending)
        return;
    // Copied first, because `endWait` empties `_pending`.
    const contract::PowerAction action = _pending->action;
    addLog(powerActionLogOpening(action) + QStringLiteral(" carried out now on this computer"));
    endWait();
    carryOut(action);
}

void CommandService::onAlarm() {
    if (!_pending)
        return;
    // A timer may ring a little early; the count is only over at the deadline.
    if (_clock->now() < _pending->deadline) {
        // With a deadline at 130 s, a ring at 129.9 s sets the alarm again for 130 s. The same
        // check covers a ring left over from a replaced action whose deadline was earlier.
        _clock->setAlarm(_pending->deadline);
        return;
    }
    const PendingPowerAction done = *_pending;
    addLog(QStringLiteral("%1 carried out after %2 s")
               .arg(powerActionLogOpening(done.action))
               .arg(done.delay.count()));
    // The wait ends before the action starts, so listeners see "none pending" first and the same
    // action cannot be carried out twice from one wait.
    endWait();
    carryOut(done.action);
}

// The one place where a wait is closed: state, repeat flag and alarm are cleared before the stream
// reports none, so a listener that asks for `pendingAction` finds it empty too.
void CommandService::endWait() {
    _pending.reset();
    _repeatLogged = false;
    _clock->cancelAlarm();
    _pendingStream.add(std::nullopt);
}

void CommandService::carryOut(contract::PowerAction action) {
    // Not awaited: the peer has its reply already and the outcome is logged. A dropped task runs
    // on and frees itself when done.
    switch (action) {
    case contract::PowerAction::shutdown:
        static_cast<void>(executeShutdown());
        return;
    case contract::PowerAction::restart:
        static_cast<void>(executeRestart());
        return;
    case contract::PowerAction::sleep:
        static_cast<void>(executeSleep());
        return;
    }
}

void CommandService::addLog(const QString& line) {
    _logStream.add(LogEntry::now(line));
    _logger.log(line, tag, LogLevel::info);
}
