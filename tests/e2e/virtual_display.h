#pragma once

// An X display of our own (Xvfb) and what a test sees of the windows on it, through the X
// utilities a user has (xwininfo, xdotool).
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <optional>

namespace halvane::test {

// The name X gives the application's windows.
inline const QString kAppName = QStringLiteral("\"Halvane Desktop\"");

struct Window {
    QString id;
    QString name;
    int width = 0;
    int height = 0;
    int x = 0; // absolute
    int y = 0;
    int depth = 0; // of the tree below the root
};

// A program run to its end; its standard output.
inline QByteArray run(const QString& program, const QStringList& arguments, const QString& display) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    return process.readAllStandardOutput();
}

// Every window below the root, in the order xwininfo lists them.
inline QList<Window> windowTree(const QString& display) {
    static const QRegularExpression line(
        R"(^(\s*)(0x[0-9a-f]+) (.*?): .*?\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+?(-?\d+)\+?(-?\d+)\s*$)");
    QList<Window> windows;
    for (const QString& text : QString::fromUtf8(run("xwininfo", {"-root", "-tree"}, display)).split(u'\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        windows << Window{
            m.captured(2),         m.captured(3),         m.captured(4).toInt(),    m.captured(5).toInt(),
            m.captured(6).toInt(), m.captured(7).toInt(), int(m.captured(1).size())};
    }
    return windows;
}

struct WindowState {
    bool viewable = false;
    bool overrideRedirect = false;
};

inline WindowState windowState(const QString& id, const QString& display) {
    const QByteArray info = run("xwininfo", {"-id", id}, display);
    return {info.contains("Map State: IsViewable"), info.contains("Override Redirect State: yes")};
}

// The application's windows on the screen directly below the root: its own window is managed,
// a popup menu bypasses the window manager (override-redirect).
inline std::optional<Window> topLevelWindow(const QString& display, bool popup) {
    const QList<Window> windows = windowTree(display);
    if (windows.isEmpty())
        return std::nullopt;
    const int topDepth = std::ranges::min(windows, {}, &Window::depth).depth;
    for (const Window& window : windows) {
        if (window.depth != topDepth || window.name != kAppName || window.width < 2 || window.height < 2)
            continue;
        const WindowState state = windowState(window.id, display);
        if (state.viewable && state.overrideRedirect == popup)
            return window;
    }
    return std::nullopt;
}

// Ends a helper program, politely first.
inline void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

class VirtualDisplay {
public:
    ~VirtualDisplay() { stopProcess(_xvfb); }

    // Xvfb picks a free display itself and writes its number to the file. Without -noreset the
    // server resets whenever its last client leaves (each xwininfo here), and a client connecting
    // meanwhile is turned away.
    bool start() {
        const QString numberFile = _scratch.filePath("display");
        _xvfb.start("/bin/sh",
                    {"-c", "exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>\"$1\"",
                     "sh", numberFile});
        for (QDeadlineTimer deadline(20000); _name.isEmpty() && !deadline.hasExpired();) {
            QFile file(numberFile);
            if (file.open(QIODevice::ReadOnly)) {
                // Complete once the line ends.
                const QByteArray number = file.readAll();
                if (number.endsWith('\n') && number.trimmed().size() > 0)
                    _name = ":" + QString::fromLatin1(number.trimmed());
            }
            if (_name.isEmpty())
                QThread::msleep(50);
        }
        return !_name.isEmpty();
    }
    std::string failure() { return "Xvfb did not start: " + _xvfb.readAllStandardError().toStdString(); }
    const QString& name() const { return _name; }

private:
    QTemporaryDir _scratch;
    QProcess _xvfb;
    QString _name;
};

} // namespace halvane::test
