#pragma once

#include "app/services/system/SystemPrograms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace halvane::test {

// Recorder scripts standing in for system programs, in a temporary directory. Each call appends
// its arguments to "{name}.calls"; then the script runs "{name}.hook" if the test wrote one
// (sourced, with the call's arguments and $fakes set to the directory), prints "{name}.stdout"
// and "{name}.stderr", and exits with "{name}.exit" (0 when absent).
//
// While the object lives, PATH begins with the directory, so that even a program reached by
// name is a recorder and never the real one.
class FakeSystemPrograms {
public:
    // The programs a test of the daemon's management could reach.
    static QStringList standardNames() {
        return {"pgrep", "launchctl", "systemctl", "osascript",     "pkexec",
                "cp",    "chmod",     "chown",     "socketfilterfw"};
    }

    explicit FakeSystemPrograms(const QStringList& names = standardNames())
        : _previousPath(qgetenv("PATH")) {
        for (const QString& name : names)
            add(name);
        qputenv("PATH", QFile::encodeName(_dir.path()) + ":" + _previousPath);
    }
    ~FakeSystemPrograms() { qputenv("PATH", _previousPath); }
    FakeSystemPrograms(const FakeSystemPrograms&) = delete;
    FakeSystemPrograms& operator=(const FakeSystemPrograms&) = delete;

    QString dir() const { return _dir.path(); }
    QString path(const QString& name) const { return _dir.filePath(name); }

    // A program table in which every program is one of these recorders; only the shell stays,
    // and rm, which hooks use too: what an installation undoes lies in the test's own tree.
    SystemPrograms programs() const {
        SystemPrograms programs;
        for (QString* entry :
             {&programs.pgrep, &programs.osascript, &programs.launchctl, &programs.socketfilterfw,
              &programs.pkexec, &programs.systemctl, &programs.cp, &programs.chmod, &programs.chown})
            *entry = path(QFileInfo(*entry).fileName());
        return programs;
    }

    void setExitCode(const QString& name, int code) { write(name + ".exit", QByteArray::number(code)); }
    void setStdout(const QString& name, const QByteArray& text) { write(name + ".stdout", text); }
    void setStderr(const QString& name, const QByteArray& text) { write(name + ".stderr", text); }
    // Shell text run inside the recorder after the call is recorded.
    void setHook(const QString& name, const QByteArray& shellText) { write(name + ".hook", shellText); }

    // Every call so far, each as its argument list.
    QList<QStringList> calls(const QString& name) const {
        QFile file(_dir.filePath(name + ".calls"));
        QList<QStringList> calls;
        if (!file.open(QIODevice::ReadOnly))
            return calls;
        const QString text = QString::fromUtf8(file.readAll());
        QStringList records = text.split(QChar(0x1e));
        records.removeLast();
        for (const QString& record : records) {
            QStringList arguments = record.split(QChar(0x1f));
            arguments.removeLast();
            calls.append(arguments);
        }
        return calls;
    }

    void clearCalls(const QString& name) { QFile::remove(_dir.filePath(name + ".calls")); }

    // Runs `command` with /bin/sh, the recorders first on PATH; answers the exit code.
    int runShell(const QString& command) const {
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", _dir.path() + ":/usr/bin:/bin");
        shell.setProcessEnvironment(environment);
        shell.start("/bin/sh", {"-c", command});
        if (!shell.waitForFinished(10000))
            return -1;
        return shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
    }

private:
    void add(const QString& name) {
        const QString script =
            QStringLiteral(
                "#!/bin/sh\n"
                "fakes='%1'\n"
                "for argument in \"$@\"; do printf '%s\\037' \"$argument\"; done >> \"$fakes/%2.calls\"\n"
                "printf '\\036' >> \"$fakes/%2.calls\"\n"
                "[ -f \"$fakes/%2.hook\" ] && . \"$fakes/%2.hook\"\n"
                "[ -f \"$fakes/%2.stdout\" ] && cat \"$fakes/%2.stdout\"\n"
                "[ -f \"$fakes/%2.stderr\" ] && cat \"$fakes/%2.stderr\" >&2\n"
                "[ -f \"$fakes/%2.exit\" ] && exit \"$(cat \"$fakes/%2.exit\")\"\n"
                "exit 0\n")
                .arg(_dir.path(), name);
        write(name, script.toUtf8());
        QFile::setPermissions(_dir.filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void write(const QString& fileName, const QByteArray& content) {
        QFile file(_dir.filePath(fileName));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content);
    }

    QTemporaryDir _dir;
    QByteArray _previousPath;
};

} // namespace halvane::test
