#pragma once

#include "host/HostApplication.h"
#include "host/bridge/AppReopenApiProtocol.h"
#include "platform/PreferencesStore.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <memory>

namespace host {

// Answers the system for the application: whether a launch starts hidden, what a re-open does,
// and whether a quit request ends the process or only hides it.
//
// On Linux every QEvent::Quit that reaches the application (a Quit action or shortcut,
// QCoreApplication::quit, the session manager's "die") is a quit request and passes the quit
// rules. The session manager's commit-data request announces the end of the session, so the quit
// request that follows it carries the system's reason. SIGTERM ends the process at once.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The reason a quit request carries. The first three are the Apple event's quit reasons
    // "shut", "rest" and "rlgo" (log out without asking).
    enum class QuitReason { none, shutDown, restart, logOut, sessionEnd };
    enum class TerminateReply { terminateNow, terminateCancel };

    static constexpr const char* shouldStartHiddenKey = "shouldStartHidden";

    // When true every quit request is granted at once. Set by the power commands and the
    // lifecycle operations; never reset.
    static inline bool allowTermination = false;

    // `arguments` are the command-line arguments; `preferences` the host's own.
    AppDelegate(HostApplication& application, PreferencesStore& preferences, QStringList arguments,
                QObject* parent = nullptr);

    // The hidden-start decision, once per launch after the main window's set-up.
    void applicationDidFinishLaunching();
    // The user opened the running application again. Always false: the sequence is ours.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    TerminateReply applicationShouldTerminate(QuitReason reason);
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }

    // The session manager asks for the application's data: the session is ending. The quit
    // request that follows carries that reason, for `sessionEndGrace` at most.
    void sessionWillEnd();
    // The session goes on (a log-out was cancelled, or the user opened the application again):
    // a later quit request is the user's again and only hides.
    void sessionContinues();
    bool isSessionEnding() const { return _sessionEnding; }
    // How long a session-end announcement holds without the quit that ends the session.
    static constexpr std::chrono::milliseconds defaultSessionEndGrace{60000};
    void setSessionEndGrace(std::chrono::milliseconds grace) { _sessionEndExpiry.setInterval(grace); }
    // SIGTERM: the system ends the process; no quit rule holds it back.
    void systemWillTerminate();

    bool isReopening() const { return _isReopening; }
    // Whether a quit has been granted and the event loop is ending.
    bool isTerminating() const { return _isTerminating; }

    AppReopenApiProtocol* appReopenApi() const { return _appReopenApi.get(); }
    void setAppReopenApi(std::unique_ptr<AppReopenApiProtocol> api) { _appReopenApi = std::move(api); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void terminateNow();

    HostApplication& _application;
    PreferencesStore& _preferences;
    QStringList _arguments;
    std::unique_ptr<AppReopenApiProtocol> _appReopenApi;
    bool _isReopening = false;
    bool _sessionEnding = false;
    // Neither platform says when a log-out is cancelled; an announcement not followed by its
    // quit within this time means the session went on.
    QTimer _sessionEndExpiry;
    bool _isTerminating = false;
};

} // namespace host
