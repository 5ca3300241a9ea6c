#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace halvane::test {

// Stand-ins for system programs: small sh scripts in a temporary folder that append one line per
// call to calls.log ("name [arg] [arg]") and answer as told. Tests point program tables at them,
// so no real power program ever runs. After its line, each one waits while the folder holds the
// file hold-power (hold() and release()), so tests can keep a program running.
class RecorderPrograms {
public:
    struct Answer {
        int exitCode = 0;
        QString standardError;
        int seconds = 0; // how long it runs before it writes "{name}.finished" and exits
    };

    RecorderPrograms() { EXPECT_TRUE(_dir.isValid()); }

    QString add(const QString& name, const Answer& answer) {
        const QString path = _dir.filePath(name);
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "line='%1'; for a in \"$@\"; do line=\"$line [$a]\"; done\n"
                                    "printf '%s\\n' \"$line\" >> '%2'\n"
                                    "printf '%s' '%3' >&2\n"
                                    "while [ -e '%4' ]; do sleep 0.05; done\n"
                                    "sleep %5\n"
                                    "touch '%6'\n"
                                    "exit %7\n")
                         .arg(name, _dir.filePath("calls.log"), answer.standardError, holdFile())
                         .arg(answer.seconds)
                         .arg(finishedMarker(name))
                         .arg(answer.exitCode)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString add(const QString& name) { return add(name, Answer{}); }

    // A path in the folder where no program is.
    QString missing(const QString& name) const { return _dir.filePath(name); }

    // The whole lines only, in case a program is writing its line right now.
    QStringList calls() const {
        QFile log(_dir.filePath("calls.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QByteArray written = log.readAll();
        written.truncate(written.lastIndexOf('\n') + 1);
        return QString::fromUtf8(written).split(u'\n', Qt::SkipEmptyParts);
    }

    bool finished(const QString& name) const { return QFileInfo::exists(finishedMarker(name)); }

    void hold() {
        QFile file(holdFile());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void release() { EXPECT_TRUE(QFile::remove(holdFile())); }

private:
    QString holdFile() const { return _dir.filePath("hold-power"); }
    QString finishedMarker(const QString& name) const { return _dir.filePath(name + ".finished"); }

    QTemporaryDir _dir;
};

} // namespace halvane::test
