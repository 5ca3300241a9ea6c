/*
 * Decides whether a quit request ends the process or only hides the application. An event filter
 * on the application object catches each quit event, adds the session-end reason if one was
 * announced, and asks applicationShouldTerminate. Launch and re-open switch the activation policy,
 * and a re-open also opens a short period in which quits are refused. Timers end that period and
 * expire a session-end announcement.
 */
#include "host/AppDelegate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <chrono>

using namespace std::chrono_literals;

namespace host {

namespace {

constexpr auto reopenCallDelay = 100ms;
constexpr auto reopenWindow = 1s;

} // namespace

AppDelegate::AppDelegate(HostApplication& application, PreferencesStore& preferences, QStringList arguments,
                         QObject* parent)
    : QObject(parent)
    , _application(application)
    , _preferences(preferences)
    , _arguments(std::move(arguments)) {
    _sessionEndExpiry.setSingleShot(true);
    _sessionEndExpiry.setInterval(defaultSessionEndGrace);
    connect(&_sessionEndExpiry, &QTimer::timeout, this, &AppDelegate::sessionContinues);
    // A filter on the application object sees the events of other objects too, which is why
    // eventFilter tests `watched` first.
    QCoreApplication::instance()->installEventFilter(this);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
        // Direct, so the session-end flag is already set when the signal returns and a quit right
        // after it carries the reason.
        connect(gui, &QGuiApplication::commitDataRequest, this, &AppDelegate::sessionWillEnd,
                Qt::DirectConnection);
    }
}

void AppDelegate::applicationDidFinishLaunching() {
    const bool hidden = _arguments.contains(QStringLiteral("--minimized")) ||
                        _preferences.getBool(shouldStartHiddenKey).value_or(false);
    if (hidden) {
        _application.setActivationPolicy(ActivationPolicy::accessory);
        _application.orderOutAllWindows();
    } else {
        _application.setActivationPolicy(ActivationPolicy::regular);
    }
}

bool AppDelegate::applicationShouldHandleReopen(bool) {
    sessionContinues();
    _isReopening = true;
    _application.setActivationPolicy(ActivationPolicy::regular);
    _application.activateIgnoringOtherApps();
    QTimer::singleShot(reopenCallDelay, this, [this] {
        // Before the application has installed its handler this fails; nothing to do about it.
        if (_appReopenApi)
            _appReopenApi->onAppReopen([](std::optional<BridgeError>) {});
    });
    QTimer::singleShot(reopenWindow, this, [this] { _isReopening = false; });
    return false;
}

// The order of the tests matters. Without allowTermination, a plain quit 300 ms after a re-open is
// cancelled and leaves the windows alone, while the same quit two seconds after it hides them and
// moves to the accessory policy. Both answer terminateCancel, so the process keeps running.
AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate(QuitReason reason) {
    if (allowTermination)
        return TerminateReply::terminateNow;
    if (_isReopening)
        return TerminateReply::terminateCancel;
    if (reason != QuitReason::none)
        return TerminateReply::terminateNow;
    _application.orderOutAllWindows();
    _application.setActivationPolicy(ActivationPolicy::accessory);
    return TerminateReply::terminateCancel;
}

void AppDelegate::sessionWillEnd() {
    _sessionEnding = true;
    // Starting a running timer restarts it, so a repeated announcement gets the full grace period
    // again.
    _sessionEndExpiry.start();
}

void AppDelegate::sessionContinues() {
    _sessionEndExpiry.stop();
    _sessionEnding = false;
}

void AppDelegate::systemWillTerminate() {
    terminateNow();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit)
        return QObject::eventFilter(watched, event);
    const QuitReason reason = _sessionEnding ? QuitReason::sessionEnd : QuitReason::none;
    if (applicationShouldTerminate(reason) == TerminateReply::terminateNow) {
        event->accept();
        terminateNow();
    } else {
        event->ignore();
    }
    // Granted or not, the quit is ours: Qt's own handling would close the windows first, and the
    // application library may refuse to close its window.
    return true;
}

void AppDelegate::terminateNow() {
    // Set before the call, so code that runs during the shutdown already sees isTerminating() as
    // true.
    _isTerminating = true;
    _application.terminateNow();
}

} // namespace host
