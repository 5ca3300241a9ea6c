// The test build of Halvane Desktop on a real X display (Xvfb) with a real XEmbed tray host
// (trayer), driven with xdotool as a user would: the tray icon appears, a left click on it opens
// the window, the menu of a right click stops and starts the server, and its Exit asks first and
// then ends the process. Skipped when one of the programs is missing.
//
// The menu is worked with the keyboard once its window is on the screen (clicks at computed
// positions would depend on the style's metrics); the test build prints what each menu offers and
// when a dialog opens and closes, so every key goes where it is meant to.
#include "desktop_harness.h"
#include "virtual_display.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace halvane::test;

namespace {

const QString kShown = QStringLiteral("🪟 Window shown");
const QString kMenuShown = QStringLiteral("🪟 Menu shown: ");
const QString kExitDialogShown = QStringLiteral("🪟 Dialog shown: CloseAppDialog");
const QString kExitDialogClosed = QStringLiteral("🪟 Dialog closed: CloseAppDialog");

// How long one step of the user may take to show on the screen or at a phone.
constexpr int kStepMilliseconds = kHangLimit;
// Qt's double-click interval on X without a settings daemon is 400 ms.
constexpr int kDoubleClickMilliseconds = 600;

// A window embedded in trayer's panel with an icon's size, once the panel has placed it inside
// itself: the tray icon. (Just docked, an icon still sits where trayer first put it, outside.)
std::optional<Window> trayIcon(const QString& display) {
    std::optional<Window> panel;
    for (const Window& window : windowTree(display)) {
        if (!panel) {
            if (window.name == "\"panel\"")
                panel = window;
            continue;
        }
        if (window.depth <= panel->depth)
            break;
        const bool iconSized =
            window.width >= 16 && window.width <= 64 && window.height >= 16 && window.height <= 64;
        const bool inside = window.x >= panel->x && window.y >= panel->y &&
                            window.x + window.width <= panel->x + panel->width &&
                            window.y + window.height <= panel->y + panel->height;
        if (iconSized && inside)
            return window;
    }
    return std::nullopt;
}

// The items of a printed menu line: "🪟 Menu shown: [a, b, c]".
QStringList menuItems(const QString& line) {
    QString list = line.mid(kMenuShown.size());
    if (list.startsWith(u'[') && list.endsWith(u']'))
        list = list.mid(1, list.size() - 2);
    return list.split(QStringLiteral(", "));
}

class XTray : public testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "trayer", "xdotool", "xwininfo", "xprop"})
            if (QStandardPaths::findExecutable(program).isEmpty())
                GTEST_SKIP() << program << " is not installed (tools/install-deps.sh installs it)";

        ASSERT_TRUE(screen.start()) << screen.failure();
        display = screen.name();
        if (trayFirst()) {
            ASSERT_NO_FATAL_FAILURE(startTray());
        }

        ASSERT_NE(serverPort, 0);
        storeServerPort(home.path(), serverPort);
        // A returning user: the one-time notice of the first start would cover the exit question.
        QSettings(home.path() + "/.config/Halvane/Halvane Desktop.ini", QSettings::IniFormat)
            .setValue("migration_popup_shown", true);
    }
    void TearDown() override {
        desktop.reset();
        stopProcess(tray);
    }

    // Whether the tray is on the screen before the application starts; a login may start them
    // in either order.
    virtual bool trayFirst() const { return true; }

    // trayer, once its panel is on the screen.
    void startTray() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        tray.setProcessEnvironment(environment);
        tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
                              "--height", "32", "--transparent", "false", "--SetDockType", "true"});
        ASSERT_TRUE(tray.waitForStarted(10000));
        QDeadlineTimer deadline(20000);
        bool panel = false;
        while (!(panel = std::ranges::any_of(windowTree(display),
                                             [](const Window& w) { return w.name == "\"panel\""; })) &&
               !deadline.hasExpired())
            QThread::msleep(100);
        ASSERT_TRUE(panel) << "trayer showed no panel on " << display.toStdString()
                           << (tray.state() == QProcess::NotRunning ? " and ended: " : ": ")
                           << tray.readAllStandardError().toStdString();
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

    // The pointer needs no --sync: the server applies the move before the click either way, and a
    // synchronous move onto the spot where the pointer already is waits until xdotool gives up.
    // Two presses within the double-click interval are a double click to Qt, which a tray icon
    // ignores for the right button: a user's next click comes later than that, and so does ours
    // (counted from the end of the last one, when its press surely happened).
    void click(const Window& window, int button) {
        if (lastClick.isValid())
            desktop->runFor(int(qMax<qint64>(0, kDoubleClickMilliseconds - lastClick.elapsed())));
        run("xdotool",
            {"mousemove", QString::number(window.x + window.width / 2),
             QString::number(window.y + window.height / 2), "click", QString::number(button)},
            display);
        lastClick.start();
    }

    void typeKeys(const QStringList& keys) { run("xdotool", QStringList{"key"} + keys, display); }

    // The icon once the panel has laid it out: in the same place twice in a row.
    std::optional<Window> waitForIcon() {
        std::optional<Window> previous;
        QDeadlineTimer deadline(kStepMilliseconds);
        while (!deadline.hasExpired()) {
            const std::optional<Window> icon = trayIcon(display);
            if (icon && previous && icon->x == previous->x && icon->y == previous->y &&
                icon->width == previous->width && icon->height == previous->height)
                return icon;
            previous = icon;
            desktop->runFor(100);
        }
        return std::nullopt;
    }

    // Until `done` holds, the process ends or the time is up; whether `done` held.
    template <typename Condition> bool waitUntil(Condition done, int milliseconds = kStepMilliseconds) {
        QDeadlineTimer deadline(milliseconds);
        while (!done()) {
            if (deadline.hasExpired() || desktop->process().state() == QProcess::NotRunning)
                return false;
            desktop->runFor(50);
        }
        return true;
    }

    QStringList printedMenus() const {
        QStringList menus;
        for (const QString& line : desktop->lines())
            if (line.startsWith(kMenuShown))
                menus << line;
        return menus;
    }
    qsizetype linesEqualTo(const QString& text) const { return desktop->lines().count(text); }

    // A right click on the icon; the menu's items once its window is on the screen, or none.
    std::optional<QStringList> openMenu(const Window& icon) {
        const qsizetype before = printedMenus().size();
        click(icon, 3);
        if (!waitUntil([&] { return printedMenus().size() > before; }) ||
            !waitUntil([&] { return topLevelWindow(display, true).has_value(); }))
            return std::nullopt;
        return menuItems(printedMenus().constLast());
    }

    // Picks the menu's item at `position` (from 1, separators not counted) with the keyboard:
    // an open menu has no current item, so the first Down selects the first item.
    bool chooseFromMenu(int position) {
        QStringList keys;
        for (int i = 0; i < position; ++i)
            keys << "Down";
        typeKeys(keys << "Return");
        return waitUntil([&] { return !topLevelWindow(display, true).has_value(); });
    }

    // Opens the menu until the item at `position` reads other than `label` (the menu follows the
    // server's state a moment after the state changed) and picks that item; its new label.
    std::optional<QString> chooseChangedItem(const Window& icon, int position, const QString& label) {
        QDeadlineTimer deadline(kStepMilliseconds);
        while (!deadline.hasExpired()) {
            const std::optional<QStringList> items = openMenu(icon);
            if (!items || items->size() <= position - 1)
                return std::nullopt;
            const QString current = items->at(position - 1);
            if (current != label)
                return chooseFromMenu(position) ? std::optional(current) : std::nullopt;
            typeKeys({"Escape"});
            if (!waitUntil([&] { return !topLevelWindow(display, true).has_value(); }))
                return std::nullopt;
        }
        return std::nullopt;
    }

    // The application's own window has the keyboard (keys typed go to its focused control).
    bool windowHasKeyboard() {
        const std::optional<Window> window = topLevelWindow(display, false);
        if (!window)
            return false;
        const qulonglong focused = run("xdotool", {"getwindowfocus", "-f"}, display).trimmed().toULongLong();
        return focused != 0 && focused == window->id.toULongLong(nullptr, 0);
    }

    // The program's output, the windows on the screen and where the pointer is.
    std::string diagnostics() const {
        return (desktop->output() + desktop->errors()).toStdString() +
               run("xwininfo", {"-root", "-tree"}, display).toStdString() +
               run("xdotool", {"getmouselocation"}, display).toStdString();
    }

    VirtualDisplay screen;
    QTemporaryDir home;
    QProcess tray;
    QString display;
    const int serverPort = freePort();
    std::unique_ptr<DesktopProcess> desktop;
    QElapsedTimer lastClick;
};

// Whether a phone's connection to `port` is refused, asked until the time is up.
bool serverRefuses(int port, int milliseconds = kStepMilliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (!socket.waitForConnected(2000) && socket.error() == QAbstractSocket::ConnectionRefusedError)
            return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace

TEST_F(XTray, TheIconAppearsInTheTrayAndALeftClickOpensTheWindow) {
    startDesktop();
    const std::optional<Window> icon = waitForIcon();
    ASSERT_TRUE(icon.has_value()) << "no icon in the tray\n" << diagnostics();

    // Hidden at first, serving phones all the same.
    EXPECT_TRUE(serverAnswers(serverPort));
    EXPECT_FALSE(desktop->output().contains(kShown));

    click(*icon, 1);
    EXPECT_TRUE(desktop->waitForLine(kShown, kStepMilliseconds)) << diagnostics();
    EXPECT_EQ(desktop->process().state(), QProcess::Running);

    // Desktops on X find the package's entry (its name and icon) by the window's class.
    const std::optional<Window> window = topLevelWindow(display, false);
    ASSERT_TRUE(window.has_value());
    static const QRegularExpression windowClass(R"re(WM_CLASS\(STRING\) = ".*", "(.*)")re");
    static const QRegularExpression entryClass(R"(^StartupWMClass=(.*)$)",
                                               QRegularExpression::MultilineOption);
    QFile entry(QStringLiteral(HALVANE_DESKTOP_ENTRY));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << HALVANE_DESKTOP_ENTRY;
    const QRegularExpressionMatch entryMatch = entryClass.match(QString::fromUtf8(entry.readAll()));
    ASSERT_TRUE(entryMatch.hasMatch()) << "the desktop entry names no window class";
    const QRegularExpressionMatch windowMatch =
        windowClass.match(QString::fromUtf8(run("xprop", {"-id", window->id, "WM_CLASS"}, display)));
    ASSERT_TRUE(windowMatch.hasMatch());
    EXPECT_EQ(windowMatch.captured(1), entryMatch.captured(1));
}

TEST_F(XTray, TheMenuStopsAndStartsTheServerAsAPhoneSeesWhileTheWindowStaysHidden) {
    startDesktop();
    const std::optional<Window> icon = waitForIcon();
    ASSERT_TRUE(icon.has_value()) << "no icon in the tray\n" << diagnostics();
    ASSERT_TRUE(serverAnswers(serverPort)) << diagnostics();

    // Open, then the server's item, then Exit.
    const std::optional<QStringList> running = openMenu(*icon);
    ASSERT_TRUE(running.has_value()) << "no menu\n" << diagnostics();
    ASSERT_EQ(running->size(), 3) << running->join('|').toStdString();
    const QString stopLabel = running->at(1);
    ASSERT_TRUE(chooseFromMenu(2)) << "the menu stayed open\n" << diagnostics();
    EXPECT_TRUE(serverRefuses(serverPort)) << diagnostics();

    const std::optional<QString> startLabel = chooseChangedItem(*icon, 2, stopLabel);
    ASSERT_TRUE(startLabel.has_value()) << "the menu never offered to start\n" << diagnostics();
    EXPECT_TRUE(serverAnswers(serverPort, kStepMilliseconds)) << diagnostics();

    // Stopped and started again from the menu, which offers to stop once more.
    ASSERT_TRUE(chooseChangedItem(*icon, 2, *startLabel) == stopLabel) << diagnostics();
    EXPECT_TRUE(serverRefuses(serverPort)) << diagnostics();

    EXPECT_FALSE(desktop->output().contains(kShown)) << "the menu's server items opened the window";
    EXPECT_EQ(desktop->process().state(), QProcess::Running);
}

TEST_F(XTray, ExitAsksFirstKeepOpenedKeepsServingCloseAnywayEndsTheProcess) {
    startDesktop();
    const std::optional<Window> icon = waitForIcon();
    ASSERT_TRUE(icon.has_value()) << "no icon in the tray\n" << diagnostics();
    ASSERT_TRUE(serverAnswers(serverPort)) << diagnostics();

    // Exit shows the window with the question; its buttons are Keep opened, then Close anyway.
    const auto askToExit = [&](qsizetype dialogsBefore) {
        const std::optional<QStringList> items = openMenu(*icon);
        if (!items || items->size() != 3 || !chooseFromMenu(3))
            return false;
        return waitUntil([&] { return linesEqualTo(kExitDialogShown) > dialogsBefore; }) &&
               waitUntil([&] { return windowHasKeyboard(); });
    };

    ASSERT_TRUE(askToExit(0)) << "no question on Exit\n" << diagnostics();
    EXPECT_TRUE(desktop->output().contains(kShown));
    typeKeys({"Tab", "Return"});
    ASSERT_TRUE(waitUntil([&] { return linesEqualTo(kExitDialogClosed) == 1; })) << diagnostics();
    EXPECT_TRUE(serverAnswers(serverPort)) << diagnostics();
    EXPECT_EQ(desktop->process().state(), QProcess::Running);

    ASSERT_TRUE(askToExit(1)) << "no question on the second Exit\n" << diagnostics();
    typeKeys({"Tab", "Tab", "Return"});
    ASSERT_TRUE(desktop->waitForFinished(kStepMilliseconds)) << diagnostics();
    EXPECT_EQ(desktop->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(desktop->process().exitCode(), 0) << diagnostics();
    // The server stopped with it.
    EXPECT_TRUE(serverRefuses(serverPort, 2000));
}

// What the desktop sends every application at logout and shutdown: the process ends at once and
// cleanly, its tray icon taken down before the application object goes.
TEST_F(XTray, TheSystemsTerminationSignalEndsTheProcessCleanly) {
    startDesktop();
    const std::optional<Window> icon = waitForIcon();
    ASSERT_TRUE(icon.has_value()) << "no icon in the tray\n" << diagnostics();
    ASSERT_TRUE(serverAnswers(serverPort)) << diagnostics();

    desktop->process().terminate();
    ASSERT_TRUE(desktop->waitForFinished(kStepMilliseconds)) << diagnostics();
    EXPECT_EQ(desktop->process().exitStatus(), QProcess::NormalExit) << diagnostics();
    EXPECT_EQ(desktop->process().exitCode(), 0) << diagnostics();
    EXPECT_TRUE(serverRefuses(serverPort, 2000));
}

// At login the autostart entry may start the application before the panel with the tray.
class XTrayLate : public XTray {
protected:
    bool trayFirst() const override { return false; }
};

TEST_F(XTrayLate, TheIconDocksInATrayThatAppearsAfterTheApplication) {
    startDesktop();
    // Started through: the tray service has set its icon while no tray was there.
    ASSERT_TRUE(serverAnswers(serverPort)) << diagnostics();
    ASSERT_FALSE(trayIcon(display).has_value());

    ASSERT_NO_FATAL_FAILURE(startTray());
    const std::optional<Window> icon = waitForIcon();
    ASSERT_TRUE(icon.has_value()) << "no icon in the tray that came later\n" << diagnostics();
    click(*icon, 1);
    EXPECT_TRUE(desktop->waitForLine(kShown, kStepMilliseconds)) << diagnostics();
}
