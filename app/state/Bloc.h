#pragma once

#include "app/core/ErrorHandler.h"
#include "foundation/di/ServiceLocator.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

// An event-driven state machine between the services and the screens.
//
// Events are queued and each is handed, in its own later turn of the event loop and in the order
// of arrival, to the one handler registered for its type. A handler that awaits does not hold up
// the next event: the next handler starts while the first one's awaited call is still running.
// A published state replaces the current one at once when it differs by value; listeners get it
// through the machine's state signal in a later turn of the event loop, so never from inside
// `add` or a handler. Whatever a handler throws goes to the ErrorHandler; the machine goes on.
//
// A concrete machine declares the Qt signal for its states and sends it from `emitState`.
template <typename State, typename Event> class Bloc : public QObject {
public:
    ~Bloc() override = default;

    const State& state() const { return _state; }
    bool isClosed() const { return _closed; }

    // Queues the event. After `close` events are dropped.
    template <std::derived_from<Event> E> void add(E event) {
        if (_closed)
            return;
        const auto handler = _handlers.find(std::type_index(typeid(E)));
        if (handler == _handlers.end()) {
            ErrorHandler::instance().handleError(
                QStringLiteral("%1 has no handler for %2").arg(machineName(), eventName<E>()), QString());
            return;
        }
        auto held = std::make_shared<const E>(std::move(event));
        QMetaObject::invokeMethod(
            this,
            [this, held, handle = &handler->second] {
                if (_closed)
                    return;
                launch([handle, held] { return (*handle)(*held); }, eventName<E>());
            },
            Qt::QueuedConnection);
    }

    // Takes no more events and publishes nothing more, then finishes once the handlers still
    // running have finished (they reach into the machine, so it must outlive them). A machine
    // with more to release overrides this and calls it last.
    virtual QCoro::Task<void> close() {
        _closed = true;
        co_await Idle{*this};
    }

protected:
    explicit Bloc(State initial, QObject* parent = nullptr)
        : QObject(parent)
        , _state(std::move(initial)) {}

    // Registers the handler of events of type E: a callable taking `const E&` and returning
    // QCoro::Task<void> or nothing. One handler per type.
    template <std::derived_from<Event> E, typename Handler> void on(Handler handler) {
        const std::type_index type(typeid(E));
        if (_handlers.contains(type))
            throw std::logic_error(QStringLiteral("%1 has two handlers for %2")
                                       .arg(machineName(), eventName<E>())
                                       .toStdString());
        _handlers.emplace(type, [handler = std::move(handler)](const Event& event) -> QCoro::Task<void> {
            const E& typed = static_cast<const E&>(event);
            if constexpr (std::is_void_v<std::invoke_result_t<Handler&, const E&>>) {
                handler(typed);
                return nothing();
            } else {
                return handler(typed);
            }
        });
    }

    // Makes `next` the state when it differs from the current one, and signals it later.
    void publish(State next) {
        if (_closed || next == _state)
            return;
        _state = std::move(next);
        QMetaObject::invokeMethod(
            this,
            [this, published = _state] {
                if (!_closed)
                    emitState(published);
            },
            Qt::QueuedConnection);
    }

    // Runs work of the machine's own, not started by an event, on a handler's terms: not
    // awaited, its failure reported, and `close` waits for it. `what` names it in a report.
    void launch(std::function<QCoro::Task<void>()> work, const QString& what) {
        ++_running;
        // Not awaited: a Task let go of runs on and frees itself when it ends.
        run(std::move(work), what);
    }

    // Sends the machine's state signal.
    virtual void emitState(const State& state) = 0;

private:
    using Handler = std::function<QCoro::Task<void>(const Event&)>;

    // Awaited by `close` until no handler runs.
    struct Idle {
        Bloc& bloc;
        bool await_ready() const noexcept { return bloc._running == 0; }
        void await_suspend(std::coroutine_handle<> waiter) { bloc._idleWaiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<void> nothing() { co_return; }

    QCoro::Task<void> run(std::function<QCoro::Task<void>()> work, QString what) {
        try {
            co_await work();
        } catch (...) {
            // A detached task would drop the exception unseen.
            ErrorHandler::instance().handleError(
                std::current_exception(), QStringLiteral("in %1 handling %2").arg(machineName(), what));
        }
        if (--_running == 0)
            resumeIdleWaiters();
    }

    void resumeIdleWaiters() {
        // Resumed from the event loop, not from inside the coroutine that is just ending.
        for (std::coroutine_handle<> waiter : std::exchange(_idleWaiters, {}))
            QMetaObject::invokeMethod(
                this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    QString machineName() const { return QString::fromLatin1(metaObject()->className()); }

    template <typename E> static QString eventName() {
        return QString::fromStdString(ServiceLocator::typeName<E>());
    }

    State _state;
    std::unordered_map<std::type_index, Handler> _handlers;
    int _running = 0;
    std::vector<std::coroutine_handle<>> _idleWaiters;
    bool _closed = false;
};
