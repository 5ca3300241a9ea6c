#pragma once

// A bundle of the standalone form whose daemon is the recorder build of Halvane Server, with
// fake system programs that see and start only this bundle's daemon.

#include "app/services/system/SystemPrograms.h"
#include "tests/support/Async.h"
#include "tests/support/FakeSystemPrograms.h"
#include "tests/support/FreePort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>

namespace halvane::e2e {

using namespace std::chrono_literals;

// How long a wait for the daemon may take before the test calls it a hang. It only guards
// against hangs: sized for a sanitizer build on a loaded two-core machine.
constexpr std::chrono::milliseconds daemonLimit = 30s;

// Processes whose command line is exactly `program`.
inline QList<qint64> processesRunning(const QString& program) {
    QList<qint64> pids;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (numeric && cmdline.open(QIODevice::ReadOnly) &&
            cmdline.readAll() == QFile::encodeName(program) + '\0')
            pids << pid;
    }
    return pids;
}

inline int freePort() {
    return test::freeLoopbackPort();
}

// One exchange as a phone makes it: connect, send, read until the server closes the connection.
inline QByteArray exchange(int port, const QByteArray& message) {
    QTcpSocket phone;
    phone.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!phone.waitForConnected(2000))
        return {};
    phone.write(message);
    QByteArray reply;
    while (phone.waitForReadyRead(2000))
        reply += phone.readAll();
    return reply + phone.readAll();
}

inline bool answersOn(int port) {
    return exchange(port, "ZELK:2.2.0:status") == "ZELK:online\n";
}

class StandaloneBundle {
public:
    StandaloneBundle() {
        const QString contents = _root.filePath("Halvane Desktop.app/Contents");
        _executable = contents + "/MacOS/Halvane Desktop";
        _daemonPath = contents + "/Resources/server/Halvane Server";
        // pgrep -f takes a regular expression: keep to characters that stand for themselves.
        EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9/_ .-]+$").match(_daemonPath).hasMatch())
            << _daemonPath.toStdString();
        QDir().mkpath(QFileInfo(_daemonPath).path());
        QDir().mkpath(QFileInfo(_executable).path());
        QFile(contents + "/Resources/standalone.mode").open(QIODevice::WriteOnly);
        QFile(_executable).open(QIODevice::WriteOnly);
        EXPECT_TRUE(QFile::link(HALVANE_RECORDER_DAEMON, _daemonPath));

        QString pattern = _daemonPath;
        pattern.replace(".", "[.]");
        _fakes.setHook("pgrep", QStringLiteral("exec /usr/bin/pgrep -f -x '%1'\n").arg(pattern).toUtf8());
        // The service managers start the real daemon, as launchd and systemd would (systemd also
        // as it enables the unit with --now), and note its process id in "service.pid".
        const QByteArray startDaemon =
            QStringLiteral("case \" $* \" in *' kickstart '*|*' start '*|*' enable --now '*)\n"
                           "    ( cd '%1' && exec '%2' </dev/null >/dev/null 2>&1 ) &\n"
                           "    echo $! > \"$fakes/service.pid\"\n"
                           "esac\n")
                .arg(QFileInfo(_daemonPath).path(), _daemonPath)
                .toUtf8();
        _fakes.setHook("launchctl", startDaemon);
        _fakes.setHook("systemctl", startDaemon);
        // The administrator's prompt, granted: the fakes run what they were asked to run. osascript
        // gets its command as an AppleScript string literal.
        _fakes.setHook("osascript", R"sh(case "$2" in
'do shell script "'*'" with administrator privileges')
    body=${2#'do shell script "'}
    body=${body%'" with administrator privileges'}
    /bin/sh -c "$(printf '%s' "$body" | sed 's/\\\(.\)/\1/g')" || exit $?
    ;;
esac
)sh");
        _fakes.setHook("pkexec", "if [ \"$2\" = \"-c\" ]; then \"$1\" -c \"$3\" || exit $?; fi\n");
        _fakes.setHook("cp", "/bin/cp \"$@\" || exit $?\n");
    }

    ~StandaloneBundle() {
        // Whatever a failed test left running.
        for (const qint64 pid : processesRunning(_daemonPath))
            ::kill(pid_t(pid), SIGKILL);
    }

    StandaloneBundle(const StandaloneBundle&) = delete;
    StandaloneBundle& operator=(const StandaloneBundle&) = delete;

    QString path(const QString& relative) const { return _root.filePath(relative); }
    QString executable() const { return _executable; }
    QString daemonPath() const { return _daemonPath; }
    test::FakeSystemPrograms& fakes() { return _fakes; }

    SystemPrograms programs() const { return _fakes.programs(); }

    int daemonsRunning() const { return int(processesRunning(_daemonPath).size()); }
    QList<qint64> daemons() const { return processesRunning(_daemonPath); }
    // The daemon the fake service manager started last, or 0.
    qint64 serviceDaemon() const {
        QFile pid(_fakes.dir() + "/service.pid");
        return pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toLongLong() : 0;
    }
    bool daemonGone() const {
        return test::spinUntil([&] { return processesRunning(_daemonPath).isEmpty(); }, daemonLimit);
    }

    // The daemon's log under our HOME.
    static QByteArray daemonLog() {
        QFile log(qEnvironmentVariable("HOME") + "/.halvane/Halvane Server.log");
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

private:
    QTemporaryDir _root;
    QString _executable;
    QString _daemonPath;
    test::FakeSystemPrograms _fakes;
};

} // namespace halvane::e2e
