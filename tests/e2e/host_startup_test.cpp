// The start of the test build of Halvane Desktop as a user sees it from outside: one copy per
// user, the printed start-up lines, the services' initialisation order, the minimised start.
#include "desktop_harness.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace halvane::test;

namespace {

const QString kShown = QStringLiteral("🪟 Window shown");

class DesktopStart : public testing::Test {
protected:
    DesktopStart() { storeServerPort(home.path(), serverPort); }

    std::unique_ptr<DesktopProcess> launch(const QStringList& arguments) {
        auto process = std::make_unique<DesktopProcess>(home.path(), instancePort);
        process->start(HALVANE_DESKTOP, arguments);
        return process;
    }

    QTemporaryDir home;
    const int instancePort = freePort();
    const int serverPort = freePort();
};

// The positions of `wanted` in `lines`, in order; -1 for a line that is missing.
QList<qsizetype> positions(const QStringList& lines, const QStringList& wanted) {
    QList<qsizetype> out;
    for (const QString& line : wanted) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].contains(line)) {
                found = i;
                break;
            }
        out << found;
    }
    return out;
}

// The messages of the logger's lines (on standard error, "[time][tag][LEVEL] message") that mark
// the start-up's steps, from the logger's own: each service's "initialized", a step's failure, and
// the first and last line of the sequence.
QStringList startupSteps(const QString& errors) {
    static const QRegularExpression logLine(QStringLiteral("^\\[[^]]*\\]\\[[^]]*\\]\\[[A-Z]+\\] (.*)$"));
    QStringList steps;
    for (const QString& line : errors.split(u'\n')) {
        const QRegularExpressionMatch match = logLine.match(line);
        const QString message = match.captured(1);
        if (match.hasMatch() && steps.isEmpty() && message != "✅ Logger Service initialized")
            continue;
        if (match.hasMatch() &&
            ((message.startsWith("✅ ") && message.contains(" initialized")) ||
             message.startsWith("❌ Error initializing") || message == "🚀 Initializing services..." ||
             message == "🎉 All services initialized"))
            steps << message;
    }
    return steps;
}

} // namespace

TEST_F(DesktopStart, TwoStartsAtOnceLeaveOneCopyThatShowsItsWindow) {
    ASSERT_NE(instancePort, 0);
    auto a = launch({"--minimized"});
    auto b = launch({"--minimized"});

    // One of the two hands over and ends with status 0.
    DesktopProcess* second = nullptr;
    DesktopProcess* first = nullptr;
    QDeadlineTimer deadline(kHangLimit);
    while (!second && !deadline.hasExpired()) {
        if (a->waitForFinished(100)) {
            second = a.get();
            first = b.get();
        } else if (b->waitForFinished(100)) {
            second = b.get();
            first = a.get();
        }
    }
    ASSERT_NE(second, nullptr) << "neither copy ended\n"
                               << a->output().toStdString() << b->output().toStdString();
    EXPECT_EQ(second->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->process().exitCode(), 0) << second->errors().toStdString();
    EXPECT_FALSE(second->output().contains(kShown));
    // It ended before touching the window or the registry.
    EXPECT_FALSE(second->output().contains("🚀 Start minimized"));

    // The first, started hidden, shows its window for the second start and keeps running.
    EXPECT_TRUE(first->waitForLine(kShown)) << first->output().toStdString() << first->errors().toStdString();
    EXPECT_EQ(first->process().state(), QProcess::Running);
    EXPECT_EQ(first->output().count(kShown), 1);
}

TEST_F(DesktopStart, AMinimisedStartPrintsItsLinesKeepsTheWindowHiddenAndServesAPhone) {
    ASSERT_NE(serverPort, 0);
    // --verbose: the logger's lines on standard error, in every build type.
    auto desktop = launch({"--minimized", "--verbose"});
    ASSERT_TRUE(desktop->waitForLine("🚀 Start minimized: true")) << desktop->output().toStdString();
    EXPECT_EQ(positions(desktop->lines(), {"🚀 App started with args: [--minimized, --verbose]",
                                           "🚀 Platform.executableArguments: [--minimized, --verbose]",
                                           "🚀 Start minimized: true"}),
              (QList<qsizetype>{0, 1, 2}))
        << desktop->output().toStdString();

    EXPECT_TRUE(serverAnswers(serverPort)) << desktop->errors().toStdString();
    desktop->runFor(500);
    EXPECT_FALSE(desktop->output().contains(kShown)) << desktop->output().toStdString();

    // Every service was initialised, each once, in the fixed order (the logger's lines). The
    // remote configuration cannot reach its loopback source: the start does not wait for it, and
    // the failed fetch is said when it is known.
    EXPECT_TRUE(desktop->waitUntil([&] {
        return desktop->errors().contains("⚠️ Remote config fetch failed: ");
    })) << desktop->errors().toStdString();
    const QStringList steps = startupSteps(desktop->errors());
    const QStringList expected = {"✅ Logger Service initialized",
                                  "🚀 Initializing services...",
                                  "✅ Firebase Service initialized",
                                  "✅ Firebase Crashlytics Service initialized",
                                  "✅ Remote Config Service initialized",
                                  "✅ Guides Service initialized",
                                  "✅ Localization Service initialized",
                                  "✅ SettingsService initialized",
                                  "✅ AppModeService initialized (mode: embedded)",
                                  "✅ ThemeService initialized",
                                  "✅ VpnService initialized",
                                  "✅ NetworkInfoService initialized",
                                  "✅ CommandService initialized",
                                  "✅ TcpServerService initialized (embedded mode)",
                                  "✅ PhonesService initialized (0 phones, only allowed: off)",
                                  "✅ DiscoveryService initialized",
                                  "✅ WebRemoteService initialized (off, 0 paired)",
                                  "✅ TrayService initialized",
                                  "✅ AutoStartService initialized (auto-start: disabled)",
                                  "✅ UpdateService initialized (v2.2.0)",
                                  "🎉 All services initialized"};
    ASSERT_EQ(steps.size(), expected.size()) << steps.join(u'\n').toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(steps[i].startsWith(expected[i])) << "step " << i << ": " << steps[i].toStdString();
}

TEST_F(DesktopStart, ANormalStartShowsTheMainScreenWhoseStartButtonServesAPhone) {
    DesktopProcess desktop(home.path(), instancePort);
    QProcessEnvironment environment = desktop.environment();
    environment.insert("HALVANE_TEST_PRESS_START", "1");
    desktop.setEnvironment(environment);
    desktop.start(HALVANE_DESKTOP, {});
    EXPECT_TRUE(desktop.waitForLine("🪟 Main screen shown"))
        << desktop.output().toStdString() << desktop.errors().toStdString();
    EXPECT_TRUE(desktop.lines().contains(kShown));
    EXPECT_TRUE(desktop.lines().contains("🚀 Start minimized: false"));
    EXPECT_TRUE(serverAnswers(serverPort)) << desktop.errors().toStdString();
}

TEST_F(DesktopStart, TheVariableStartsMinimisedOnlyWhenExactlyTrue) {
    for (const auto& [value, minimized] : QList<std::pair<QString, bool>>{{"true", true}, {"TRUE", false}}) {
        DesktopProcess desktop(home.path(), freePort());
        QProcessEnvironment environment = desktop.environment();
        environment.insert("HALVANE_MINIMIZED", value);
        desktop.setEnvironment(environment);
        desktop.start(HALVANE_DESKTOP, {});
        const QString expected = minimized ? "🚀 Start minimized: true" : "🚀 Start minimized: false";
        EXPECT_TRUE(desktop.waitForLine(expected)) << value.toStdString() << "\n"
                                                   << desktop.output().toStdString();
    }
}

// Each user has a copy of their own. A copy started while another user's copy runs (here a
// stand-in listening where that user's copy would) runs on, says so, and sends that copy
// nothing, so the other user's window stays as it is.
TEST_F(DesktopStart, ACopyStartedWhileAnotherUsersCopyRunsRunsOnAndSaysSo) {
    QTcpServer otherUsersCopy;
    ASSERT_TRUE(otherUsersCopy.listen(QHostAddress::LocalHost, 0));
    // That user's server holds the port this user stored.
    QTcpServer otherUsersServer;
    ASSERT_TRUE(otherUsersServer.listen(QHostAddress::AnyIPv4, static_cast<quint16>(serverPort)));

    DesktopProcess desktop(home.path(), instancePort);
    QProcessEnvironment environment = desktop.environment();
    environment.insert("HALVANE_TEST_OTHER_USERS_PORTS", QString::number(otherUsersCopy.serverPort()));
    desktop.setEnvironment(environment);
    desktop.start(HALVANE_DESKTOP, {"--minimized"});
    ASSERT_TRUE(desktop.waitForLine("⚠️ Halvane Desktop already runs for another user on this computer"))
        << desktop.output().toStdString();
    ASSERT_TRUE(desktop.waitForLine("🚀 Start minimized: true")) << desktop.output().toStdString();
    desktop.runFor(500);
    EXPECT_EQ(desktop.process().state(), QProcess::Running);

    // It looked, and asked nothing.
    ASSERT_TRUE(otherUsersCopy.hasPendingConnections() || otherUsersCopy.waitForNewConnection(2000));
    QTcpSocket* looked = otherUsersCopy.nextPendingConnection();
    looked->waitForReadyRead(200);
    EXPECT_TRUE(looked->readAll().isEmpty());
}
