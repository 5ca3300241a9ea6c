// The test build of Halvane Desktop on a real X display (Xvfb) with a real XEmbed tray host
// (trayer), driven with xdotool: the tray icon appears and a left click on it opens the window.
// Skipped when one of the programs is missing.
#include "desktop_harness.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace halvane::test;

namespace {

const QString kShown = QStringLiteral("🪟 Window shown");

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
QByteArray run(const QString& program, const QStringList& arguments, const QString& display) {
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
QList<Window> windowTree(const QString& display) {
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

// The windows trayer's panel holds, below its own socket window.
QList<Window> panelChildren(const QString& display) {
    const QList<Window> windows = windowTree(display);
    QList<Window> children;
    int panelDepth = -1;
    for (const Window& window : windows) {
        if (panelDepth >= 0 && window.depth <= panelDepth)
            break;
        if (panelDepth >= 0)
            children << window;
        if (panelDepth < 0 && window.name == "\"panel\"")
            panelDepth = window.depth;
    }
    return children;
}

// A window embedded in the panel with an icon's size: the tray icon.
std::optional<Window> trayIcon(const QString& display) {
    for (const Window& window : panelChildren(display))
        if (window.width >= 16 && window.width <= 64 && window.height >= 16 && window.height <= 64)
            return window;
    return std::nullopt;
}

class XTray : public testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "trayer", "xdotool", "xwininfo"})
            if (QStandardPaths::findExecutable(program).isEmpty())
                GTEST_SKIP() << program << " is not installed (tools/install-deps.sh installs it)";

        // Xvfb picks a free display itself and writes its number to the file.
        const QString numberFile = scratch.filePath("display");
        xvfb.start("/bin/sh", {"-c", "exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>\"$1\"",
                               "sh", numberFile});
        QDeadlineTimer deadline(20000);
        while (display.isEmpty() && !deadline.hasExpired()) {
            QFile file(numberFile);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray number = file.readAll().trimmed();
                if (!number.isEmpty())
                    display = ":" + QString::fromLatin1(number);
            }
            if (display.isEmpty())
                QThread::msleep(50);
        }
        ASSERT_FALSE(display.isEmpty())
            << "Xvfb did not start: " << xvfb.readAllStandardError().toStdString();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        tray.setProcessEnvironment(environment);
        tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
                              "--height", "32", "--transparent", "false", "--SetDockType", "true"});
        ASSERT_TRUE(tray.waitForStarted(10000));
        deadline = QDeadlineTimer(20000);
        bool panel = false;
        while (!(panel = !windowTree(display).isEmpty() &&
                         std::ranges::any_of(windowTree(display),
                                             [](const Window& w) { return w.name == "\"panel\""; })) &&
               !deadline.hasExpired())
            QThread::msleep(100);
        ASSERT_TRUE(panel) << "trayer showed no panel";

        ASSERT_NE(serverPort, 0);
        storeServerPort(home.path(), serverPort);
    }
    void TearDown() override {
        desktop.reset();
        for (QProcess* process : {&tray, &xvfb})
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished(2000);
                }
            }
    }

    // The test build on the X display, hidden at first, with the tray of the XEmbed protocol.
    void startDesktop() {
        desktop = std::make_unique<DesktopProcess>(home.path(), freePort());
        QProcessEnvironment environment = desktop->environment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", display);
        // No session bus: Qt then uses the XEmbed tray rather than a status notifier.
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.remove("WAYLAND_DISPLAY");
        desktop->setEnvironment(environment);
        desktop->start(HALVANE_DESKTOP, {"--minimized"});
    }

    void click(const Window& window, int button) {
        run("xdotool",
            {"mousemove", "--sync", QString::number(window.x + window.width / 2),
             QString::number(window.y + window.height / 2), "click", QString::number(button)},
            display);
    }

    std::optional<Window> waitForIcon() {
        std::optional<Window> icon;
        QDeadlineTimer deadline(20000);
        while (!(icon = trayIcon(display)) && !deadline.hasExpired())
            desktop->runFor(100);
        return icon;
    }

    QTemporaryDir scratch;
    QTemporaryDir home;
    QProcess xvfb;
    QProcess tray;
    QString display;
    const int serverPort = freePort();
    std::unique_ptr<DesktopProcess> desktop;
};

} // namespace

TEST_F(XTray, TheIconAppearsInTheTrayAndALeftClickOpensTheWindow) {
    startDesktop();
    const std::optional<Window> icon = waitForIcon();
    ASSERT_TRUE(icon.has_value()) << "no icon in the tray\n"
                                  << desktop->output().toStdString() << desktop->errors().toStdString();

    // Hidden at first, serving phones all the same.
    EXPECT_TRUE(serverAnswers(serverPort));
    EXPECT_FALSE(desktop->output().contains(kShown));

    click(*icon, 1);
    EXPECT_TRUE(desktop->waitForLine(kShown, 10000))
        << desktop->output().toStdString() << desktop->errors().toStdString();
    EXPECT_EQ(desktop->process().state(), QProcess::Running);
}
