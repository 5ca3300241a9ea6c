#include "host/HostAppLifecycleApi.h"

#include "host/AppDelegate.h"
#include "host/WarnIfNotSaved.h"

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
    // Termination is allowed all the same; only the next start may be hidden.
    warnIfNotSaved(_preferences.setBool(AppDelegate::shouldStartHiddenKey, false));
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
    // Hidden all the same; only the next start will not be.
    warnIfNotSaved(_preferences.setBool(AppDelegate::shouldStartHiddenKey, true));
    _application.setActivationPolicy(ActivationPolicy::accessory);
    co_return;
}

} // namespace host
