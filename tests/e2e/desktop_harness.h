#pragma once

#include "tests/support/FreePort.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace halvane::test {

// How long a wait for something that must happen may take before the test calls it a hang, in
// milliseconds. It only guards against hangs: sized for a sanitizer build on a loaded two-core
// machine, so a test that reaches it has found wrong behaviour, not a slow machine.
constexpr int kHangLimit = 30000;

inline int freePort() {
    return freeLoopbackPort();
}

// Whether something listens on the loopback `port`.
inline bool portTaken(int port) {
    QTcpServer probe;
    return !probe.listen(QHostAddress::Any, static_cast<quint16>(port));
}

// Sends one message as a phone would and returns everything read until the server closes.
inline QByteArray askServer(int port, const QByteArray& message) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(message);
    socket.waitForBytesWritten(2000);
    QByteArray reply;
    QDeadlineTimer deadline(kHangLimit);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        reply += socket.readAll();
    }
    return reply + socket.readAll();
}

// Asks until the server answers a status probe as running, or the time is up.
inline bool serverAnswers(int port, int milliseconds = kHangLimit) {
    QDeadlineTimer serving(milliseconds);
    while (!serving.hasExpired())
        if (askServer(port, "ZELK:2.2.0:status") == "ZELK:online\n")
            return true;
    return false;
}

// One run of Halvane Desktop (or of a script that starts it), offscreen, with the given HOME,
// collecting its standard output and error.
class DesktopProcess {
public:
    DesktopProcess(const QString& home, int singleInstancePort) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        environment.insert("XDG_CONFIG_HOME", home + "/.config");
        environment.insert("XDG_DATA_HOME", home + "/.local/share");
        environment.insert("XDG_CACHE_HOME", home + "/.cache");
        environment.insert("XDG_RUNTIME_DIR", home);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("HALVANE_MINIMIZED");
        environment.insert("HALVANE_TEST_SINGLE_INSTANCE_PORT", QString::number(singleInstancePort));
        // A build that is not the test build (tools/run.sh) would announce itself through this
        // machine's Avahi, on its real network: the system bus is a file, not a network.
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + home + "/no-system-bus");
        _process.setProcessEnvironment(environment);
        _process.setWorkingDirectory(home);
    }
    ~DesktopProcess() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }

    QProcessEnvironment environment() const { return _process.processEnvironment(); }
    void setEnvironment(const QProcessEnvironment& environment) {
        _process.setProcessEnvironment(environment);
    }

    void start(const QString& program, const QStringList& arguments) {
        _process.start(program, arguments);
        ASSERT_TRUE(_process.waitForStarted(kHangLimit)) << _process.errorString().toStdString();
    }

    // Reads until standard output holds `line`, the process ends or the time is up.
    bool waitForLine(const QString& line, int milliseconds = kHangLimit) {
        QDeadlineTimer deadline(milliseconds);
        while (!lines().contains(line)) {
            if (deadline.hasExpired() || _process.state() == QProcess::NotRunning)
                return false;
            _process.waitForReadyRead(100);
            collect();
        }
        return true;
    }

    // A line on the test build's standard input: one of its test commands
    // (app/core/TestBuildCommands.h).
    void command(const QByteArray& line) {
        _process.write(line + "\n");
        _process.waitForBytesWritten(2000);
    }
    // What follows `prefix` on the last line of standard output that starts with it, once at
    // least `count` such lines came; empty when they do not come in time.
    QString printed(const QString& prefix, int count = 1, int milliseconds = 15000) {
        QDeadlineTimer deadline(milliseconds);
        while (true) {
            QStringList values;
            for (const QString& line : lines())
                if (line.startsWith(prefix))
                    values << line.mid(prefix.size()).trimmed();
            if (values.size() >= count)
                return values.last();
            if (deadline.hasExpired() || _process.state() == QProcess::NotRunning)
                return {};
            _process.waitForReadyRead(50);
            collect();
        }
    }

    // Reads until `done()` holds, the process ends or the time is up; returns whether it held.
    template <typename Pred> bool waitUntil(Pred done, int milliseconds = kHangLimit) {
        QDeadlineTimer deadline(milliseconds);
        while (!done()) {
            if (deadline.hasExpired() || _process.state() == QProcess::NotRunning)
                return done();
            _process.waitForReadyRead(100);
            collect();
        }
        return true;
    }

    bool waitForFinished(int milliseconds) {
        const bool finished = _process.waitForFinished(milliseconds);
        collect();
        return finished;
    }
    // Lets the process run for a while, collecting what it writes.
    void runFor(int milliseconds) {
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired() && _process.state() != QProcess::NotRunning) {
            _process.waitForReadyRead(50);
            collect();
        }
    }

    // Each reads what the process wrote so far, so failure messages show it too.
    QStringList lines() const { return output().split(u'\n'); }
    const QString& output() const {
        collect();
        return _output;
    }
    const QString& errors() const {
        collect();
        return _errors;
    }
    // Both streams, for failure messages: QProcess reads its pipes only while waiting.
    QString transcript() const {
        for (int reads = 0; reads < 20 && _process.waitForReadyRead(50); ++reads)
            collect();
        return output() + errors();
    }
    QProcess& process() { return _process; }

private:
    void collect() const {
        _output += QString::fromUtf8(_process.readAllStandardOutput());
        _errors += QString::fromUtf8(_process.readAllStandardError());
    }

    mutable QProcess _process;
    mutable QString _output;
    mutable QString _errors;
};

// The application's preferences under `home`: the port its command server serves on.
inline void storeServerPort(const QString& home, int port) {
    QSettings preferences(home + "/.config/Halvane/Halvane Desktop.ini", QSettings::IniFormat);
    preferences.setValue("server_port", port);
}

} // namespace halvane::test
