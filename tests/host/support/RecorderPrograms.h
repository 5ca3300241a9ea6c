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
// so no real power program ever runs.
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
        script.write(
            QStringLiteral(
                "#!/bin/sh\n"
                "{ printf '%s' '%1'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } >> '%2'\n"
                "printf '%s' '%3' >&2\n"
                "sleep %4\n"
                "touch '%5'\n"
                "exit %6\n")
                .arg(name, _dir.filePath("calls.log"), answer.standardError)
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

    QStringList calls() const {
        QFile log(_dir.filePath("calls.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    bool finished(const QString& name) const { return QFileInfo::exists(finishedMarker(name)); }

private:
    QString finishedMarker(const QString& name) const { return _dir.filePath(name + ".finished"); }

    QTemporaryDir _dir;
};

} // namespace halvane::test
