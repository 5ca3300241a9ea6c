#include "host/HostAppLifecycleApi.h"

#include "host/AppDelegate.h"
#include "host/bridge/WrapError.h"

#include <QCoreApplication>

namespace host {

namespace {

// Two steps of the main queue later: the handler answers after this operation returns, and
// the answer itself travels one queued step.
void afterTheReply(std::function<void()> work) {
    QObject* queue = QCoreApplication::instance();
    QMetaObject::invokeMethod(
        queue,
        [queue, work = std::move(work)] { QMetaObject::invokeMethod(queue, work, Qt::QueuedConnection); },
        Qt::QueuedConnection);
}

} // namespace

HostAppLifecycleApi::HostAppLifecycleApi(HostApplication& application, PreferencesStore& preferences)
    : _application(application)
    , _preferences(preferences) {}

QCoro::Task<void> HostAppLifecycleApi::allowTermination() {
    AppDelegate::allowTermination = true;
    // Termination is allowed all the same; the caller learns that the next start may be hidden.
    if (const Result<void> saved = _preferences.setBool(AppDelegate::shouldStartHiddenKey, false); !saved)
        throwFailure(saved.failure());
    co_return;
}

QCoro::Task<void> HostAppLifecycleApi::terminateApp() {
    AppDelegate::allowTermination = true;
    afterTheReply([&application = _application] { application.terminate(); });
    co_return;
}

QCoro::Task<void> HostAppLifecycleApi::showInDock() {
    _application.setActivationPolicy(ActivationPolicy::regular);
    co_return;
}

QCoro::Task<void> HostAppLifecycleApi::hideFromDock() {
    const Result<void> saved = _preferences.setBool(AppDelegate::shouldStartHiddenKey, true);
    _application.setActivationPolicy(ActivationPolicy::accessory);
    // Hidden all the same; the caller learns that the next start will not be.
    if (!saved)
        throwFailure(saved.failure());
    co_return;
}

} // namespace host
