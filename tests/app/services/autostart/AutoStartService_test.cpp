#include "app/core/AppModeService.h"
#include "app/services/autostart/AutoStartService.h"
#include "app/services/autostart/SystemEventsGuiLoginItem.h"
#include "app/services/autostart/XdgAutostartGuiLoginItem.h"
#include "app/services/standalone/LaunchdServiceManager.h"
#include "app/services/standalone/SystemdServiceManager.h"
#include "platform/BinaryMessenger.h"
#include "platform/PreferencesStore.h"
#include "platform/ProcessRunner.h"
#include "tests/support/Async.h"
#include "tests/support/BridgePrinters.h"
#include "tests/support/FakeBridgePeer.h"
#include "tests/support/FakeSystemPrograms.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using halvane::test::await;
using halvane::test::FakeBridgePeer;
using halvane::test::FakeSystemPrograms;
using halvane::test::RecordingLogger;

namespace {

// The fake host finds its answers and recorded requests by channel name, so these must match the
// names the service sends on.
const QString isEnabledChannel =
    "halvane.bridge.halvane_desktop_app.LaunchAtStartupApi.launchAtStartupIsEnabled";
const QString setEnabledChannel =
    "halvane.bridge.halvane_desktop_app.LaunchAtStartupApi.launchAtStartupSetEnabled";

// Characters that a shell, AppleScript, XML, systemd or a desktop entry would take for syntax.
const QString awkward = "Zoë's \"apps\" & <$HOME> `x` 100% back\\slash";

// The administrator's prompt, granted: the fake runs what it was asked to run, with the recorder
// programs the command names. osascript's command comes as an AppleScript string literal.
const QByteArray grantingOsascript = R"sh(case "$2" in
'do shell script "'*'" with administrator privileges')
    body=${2#'do shell script "'}
    body=${body%'" with administrator privileges'}
    /bin/sh -c "$(printf '%s' "$body" | sed 's/\\\(.\)/\1/g')" || exit $?
    ;;
esac
)sh";
// Takes the arguments as shell, "-c" and command, and runs them as a granted prompt would. A
// failing command ends the program with its own exit code; a call of another shape is not run.
const QByteArray grantingPkexec = R"(if [ "$2" = "-c" ]; then "$1" -c "$3" || exit $?; fi
)";
// cp copies for real, so the definition lands in the temporary system root.
const QByteArray copyingCp = R"(/bin/cp "$@" || exit $?
)";

// Creates the parent folders first, since QFile does not. An existing file is emptied. The ASSERT
// leaves only this function, not the calling test.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// A missing file reads like an empty one, so a test that has to tell them apart uses
// QFile::exists().
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AutoStartServiceTest : public testing::Test {
protected:
    AutoStartServiceTest()
        : preferences(root.filePath("preferences.ini")) {
        // By default cp copies and both prompts are granted; a test that wants a refusal replaces
        // the hook.
        fakes.setHook("cp", copyingCp);
        fakes.setHook("osascript", grantingOsascript);
        fakes.setHook("pkexec", grantingPkexec);
        QDir().mkpath(temporaryDirectory);
    }

    // The service in `mode`, with the macOS or the Linux forms, for an executable in a bundle
    // whose path holds every awkward character.
    AutoStartService& build(OperationMode mode, bool macOS = true) {
        const QString contents = root.filePath(awkward + "/Halvane Desktop.app/Contents");
        executable = contents + "/MacOS/Halvane Desktop";
        serverPath = contents + "/Resources/server/Halvane Server";
        touch(executable);
        // The marker file makes AppModeService report standalone. It stays in the root afterwards,
        // so a test that builds both modes has to build embedded first.
        if (mode == OperationMode::standalone) {
            touch(contents + "/Resources/standalone.mode");
            touch(serverPath);
        }
        // A second build() replaces these objects, so a reference returned by an earlier call must
        // no longer be used.
        appMode = std::make_unique<AppModeService>(modeLogger, executable);
        await(appMode->init());
        EXPECT_EQ(appMode->mode(), mode);
        return make(macOS);
    }

    // Separate from build() so that a test can change executable in between and get a service for
    // the new path with the same mode.
    AutoStartService& make(bool macOS) {
        const SystemPrograms programs = fakes.programs();
        // Definition files go below this folder, which keeps the tests out of the real system
        // directories.
        const QString systemRoot = root.filePath("system");
        if (macOS) {
            serviceManager = std::make_unique<LaunchdServiceManager>(systemRoot, programs);
            loginItem = std::make_unique<SystemEventsGuiLoginItem>(
                runner, SystemEventsGuiLoginItem::macOSAppBundlePath(executable), programs);
        } else {
            serviceManager = std::make_unique<SystemdServiceManager>(systemRoot, programs);
            loginItem = std::make_unique<XdgAutostartGuiLoginItem>(root.filePath("config"), executable);
            QDir().mkpath(systemRoot + "/run/systemd/system"); // systemd runs this system
        }
        // cp does not create missing folders, so the one for the definition has to be there before
        // an install.
        QDir().mkpath(QFileInfo(serviceManager->definitionPath()).path());
        service = std::make_unique<AutoStartService>(
            logger, *appMode, preferences, messenger, *serviceManager, *loginItem, runner,
            AutoStartService::Options{executable, home, temporaryDirectory, user});
        return *service;
    }

    // last() needs a non-empty list, hence the ASSERT first; it ends this helper while the test
    // continues.
    void expectLastLine(const QString& message, LogLevel level) {
        ASSERT_FALSE(logger.entries.isEmpty());
        EXPECT_EQ(logger.entries.last().message, message);
        EXPECT_EQ(logger.entries.last().level, level);
        EXPECT_EQ(logger.entries.last().tag, "AutoStartService");
    }

    // Looks at the programs of both systems, so the tests need not ask which form they run.
    bool promptShown() const { return !fakes.calls("pkexec").isEmpty() || !adminOsascriptCalls().isEmpty(); }

    QList<QStringList> adminOsascriptCalls() const {
        QList<QStringList> calls = fakes.calls("osascript");
        // osascript also lists and adds login items without a prompt; only scripts starting with
        // "do shell script" count here. value(1) gives an empty string when a call has no second
        // argument, so short calls drop out too.
        calls.removeIf([](const QStringList& call) { return !call.value(1).startsWith("do shell script"); });
        return calls;
    }

    bool temporaryDirectoryIsEmpty() const {
        // Hidden entries are included, so a leftover dot file counts as well.
        return QDir(temporaryDirectory).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Comes first because the preferences file and the temporary directory take their paths from
    // it, and members are initialized in order of declaration.
    QTemporaryDir root;
    const QString temporaryDirectory = root.filePath("tmp " + awkward);
    // Ends up inside the definition text, so it carries quotes, XML characters, a dollar sign and
    // a percent sign of its own.
    const QString home = "/home/o'brien \"q\" & <$x> 100%";
    const QString user = "o'brien";
    FakeSystemPrograms fakes;
    RecordingLogger logger, modeLogger;
    QtPreferencesStore preferences;
    BinaryMessenger messenger;
    FakeBridgePeer host{messenger};
    QtProcessRunner runner;
    std::unique_ptr<AppModeService> appMode;
    // Held by base class, so one fixture serves both systems. The service below refers to these
    // objects and is destroyed before them.
    std::unique_ptr<ServiceManager> serviceManager;
    std::unique_ptr<GuiLoginItem> loginItem;
    std::unique_ptr<AutoStartService> service;
    QString executable, serverPath;
};

// --- embedded mode: the application's login item through the host ------------------------------------

TEST_F(AutoStartServiceTest, EmbeddedInitAsksTheHost) {
    for (const bool enabled : {true, false}) {
        host.answer(isEnabledChannel, MessageValue::list({enabled}));
        AutoStartService& autoStart = build(OperationMode::embedded);
        await(autoStart.init());
        EXPECT_EQ(autoStart.isEnabled(), enabled);
        expectLastLine(QStringLiteral("✅ AutoStartService initialized (auto-start: %1)")
                           .arg(enabled ? "enabled" : "disabled"),
                       LogLevel::success);
    }
    // The embedded mode asks the host alone; System Events is left out of it.
    EXPECT_TRUE(fakes.calls("osascript").isEmpty());
}

TEST_F(AutoStartServiceTest, EmbeddedOnAnOldSystemReadsDisabledAndCannotEnable) {
    // Three elements make an error reply: code, message and details, as the BridgeError text below
    // prints them. A list of one element is a success with that value.
    const MessageValue unsupported = MessageValue::list({"UNSUPPORTED", "Requires macOS 13+", nullptr});
    host.answer(isEnabledChannel, unsupported);
    host.answer(setEnabledChannel, unsupported);
    AutoStartService& autoStart = build(OperationMode::embedded);
    await(autoStart.init());
    EXPECT_FALSE(autoStart.isEnabled());
    expectLastLine(
        "❌ Error initializing AutoStartService: BridgeError(UNSUPPORTED, Requires macOS 13+, null)",
        LogLevel::error);

    // The failure is the host's own error, not "not initialized": a failed init() still lets a
    // later enable() reach the host.
    EXPECT_FALSE(await(autoStart.enable()));
    expectLastLine("❌ Failed to enable auto-start: BridgeError(UNSUPPORTED, Requires macOS 13+, null)",
                   LogLevel::error);
    EXPECT_FALSE(autoStart.isEnabled());
}

TEST_F(AutoStartServiceTest, EmbeddedEnableRegistersTheLoginItemAndReadsItBack) {
    host.answer(isEnabledChannel, MessageValue::list({false}));
    host.answer(setEnabledChannel, MessageValue::list({nullptr}));
    AutoStartService& autoStart = build(OperationMode::embedded);
    await(autoStart.init());

    // Changed after init() and before enable(), so the true that follows can only come from
    // reading the state back.
    host.answer(isEnabledChannel, MessageValue::list({true}));
    EXPECT_TRUE(await(autoStart.enable()));
    EXPECT_TRUE(autoStart.isEnabled());
    EXPECT_EQ(host.requests(setEnabledChannel), QList<MessageValue>({MessageValue::list({true})}));
    // The log says what that means for the user, and where to undo it.
    ASSERT_GE(logger.entries.size(), 2);
    // enable() ends with two lines, the result and then the explanation, so the result is the last
    // but one.
    EXPECT_EQ(logger.entries[logger.entries.size() - 2].message, "🚀 Auto-start enabled");
    EXPECT_EQ(logger.entries[logger.entries.size() - 2].level, LogLevel::success);
    expectLastLine("🚀 Halvane Desktop now opens at login, hidden, with the server started; "
                   "Settings → Open at login turns this off",
                   LogLevel::info);
    EXPECT_FALSE(promptShown());
}

// The settings' switch: the login item through the host in the embedded mode, the GUI
// auto-start in the standalone mode; each answers the state the system reports afterwards.
TEST_F(AutoStartServiceTest, EmbeddedOpensAtLoginShowsAndChangesTheLoginItem) {
    host.answer(isEnabledChannel, MessageValue::list({true}));
    host.answer(setEnabledChannel, MessageValue::list({nullptr}));
    AutoStartService& autoStart = build(OperationMode::embedded);
    await(autoStart.init());
    EXPECT_TRUE(autoStart.opensAtLogin());
    EXPECT_TRUE(autoStart.enableOpensAtLogin());

    host.answer(isEnabledChannel, MessageValue::list({false}));
    // False is the new state here, not a failure.
    EXPECT_FALSE(await(autoStart.setOpensAtLogin(false)));
    EXPECT_EQ(host.requests(setEnabledChannel), QList<MessageValue>({MessageValue::list({false})}));
    EXPECT_FALSE(autoStart.opensAtLogin());

    // Made again by hand: read when asked.
    host.answer(isEnabledChannel, MessageValue::list({true}));
    await(autoStart.refreshOpensAtLogin());
    EXPECT_TRUE(autoStart.opensAtLogin());
}

TEST_F(AutoStartServiceTest, EnableBeforeInitFails) {
    host.answer(setEnabledChannel, MessageValue::list({nullptr}));
    // Embedded has to come first: the standalone build leaves its marker file in the shared root,
    // and an embedded build after it would read standalone.
    for (const OperationMode mode : {OperationMode::embedded, OperationMode::standalone}) {
        AutoStartService& autoStart = build(mode);
        // Drops earlier entries, so that the count of one below belongs to enable().
        logger.entries.clear();
        EXPECT_FALSE(await(autoStart.enable()));
        ASSERT_EQ(logger.entries.size(), 1);
        EXPECT_EQ(logger.entries[0].message,
                  "❌ Failed to enable auto-start: AutoStartService is not initialized");
        EXPECT_EQ(logger.entries[0].level, LogLevel::error);
    }
    // The check for initialization comes before any request, so the host hears nothing although it
    // has an answer ready.
    EXPECT_TRUE(host.requests(setEnabledChannel).isEmpty());
    EXPECT_FALSE(promptShown());
}

// --- standalone mode, both forms ---------------------------------------------------------------------

struct Form {
    // Becomes the suffix of the test name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    bool macOS;
};

class AutoStartStandaloneTest : public AutoStartServiceTest, public testing::WithParamInterface<Form> {
protected:
    AutoStartService& standalone() { return build(OperationMode::standalone, GetParam().macOS); }

    // Makes the login item look present or absent to the service.
    void setLoginItemPresent(bool present) {
        // On macOS the item exists if its name is in the list osascript prints; on Linux, if its
        // desktop file exists. Absent needs no step on Linux, as the temporary folder starts
        // without the file.
        if (GetParam().macOS)
            fakes.setStdout("osascript", present ? "Music, Halvane Desktop\n" : "Music\n");
        else if (present)
            touch(root.filePath("config/autostart/halvane-desktop.desktop"));
    }

    bool loginItemAdded() const {
        // The entry a test puts there is empty; the service's starts the application.
        if (!GetParam().macOS)
            return readFile(root.filePath("config/autostart/halvane-desktop.desktop")).contains("\nExec=");
        // On macOS nothing is written to disk, so the recorded script that makes the item is the
        // evidence.
        for (const QStringList& call : fakes.calls("osascript"))
            if (call.value(1).contains("make login item"))
                return true;
        return false;
    }

    QString definitionName() const { return GetParam().macOS ? "LaunchDaemon" : "systemd unit"; }
    QString adminProgram() const { return GetParam().macOS ? "osascript" : "pkexec"; }
};

TEST_P(AutoStartStandaloneTest, InitReadsTheInstalledDefinition) {
    setLoginItemPresent(true);
    // False goes first because the definition file created in the second pass stays in the root.
    for (const bool installed : {false, true}) {
        AutoStartService& autoStart = standalone();
        // After standalone(), which creates the service manager that knows the path, and before
        // init(), which reads the file.
        if (installed)
            touch(serviceManager->definitionPath());
        await(autoStart.init());
        EXPECT_EQ(autoStart.isEnabled(), installed);
        EXPECT_TRUE(autoStart.guiAutoStartEnabled());
        expectLastLine(QStringLiteral("✅ AutoStartService initialized (auto-start: %1)")
                           .arg(installed ? "enabled" : "disabled"),
                       LogLevel::success);
    }
    EXPECT_FALSE(loginItemAdded());
}

TEST_P(AutoStartStandaloneTest, FirstRunAddsTheLoginItem) {
    setLoginItemPresent(false);
    AutoStartService& autoStart = standalone();
    await(autoStart.init());
    EXPECT_TRUE(loginItemAdded());
    EXPECT_TRUE(autoStart.guiAutoStartEnabled());
    // No preference was stored before. A missing value counts as a wish for the login item, and
    // init() writes it down.
    EXPECT_EQ(preferences.getBool("gui_autostart_enabled"), true);
    if (GetParam().macOS) {
        // The awkward folder name as an AppleScript literal: a quote becomes \" and a backslash
        // becomes \\, while the other characters stay as they are. The path ends at the .app
        // folder, not at the executable inside it.
        EXPECT_TRUE(
            fakes.calls("osascript")
                .last()
                .value(1)
                .endsWith(
                    "{path:\"" +
                    root.filePath("Zoë's \\\"apps\\\" & <$HOME> `x` 100% back\\\\slash/Halvane Desktop.app") +
                    "\", hidden:true}"));
    }
}

TEST_P(AutoStartStandaloneTest, LoginItemTheUserSwitchedOffStaysOff) {
    setLoginItemPresent(false);
    // A stored false differs from no value at all: with none, init() would add the item.
    ASSERT_TRUE(preferences.setBool("gui_autostart_enabled", false));
    AutoStartService& autoStart = standalone();
    await(autoStart.init());
    EXPECT_FALSE(loginItemAdded());
    EXPECT_FALSE(autoStart.guiAutoStartEnabled());
    EXPECT_EQ(preferences.getBool("gui_autostart_enabled"), false);
}

TEST_P(AutoStartStandaloneTest, SwitchingTheLoginItemStoresTheWish) {
    setLoginItemPresent(true);
    AutoStartService& autoStart = standalone();
    await(autoStart.init());

    EXPECT_TRUE(await(autoStart.disableGuiAutoStart()));
    // On macOS the fake osascript still lists the item at this point, so the state follows the
    // successful removal, not a new look at the list.
    EXPECT_FALSE(autoStart.guiAutoStartEnabled());
    EXPECT_EQ(preferences.getBool("gui_autostart_enabled"), false);

    EXPECT_TRUE(await(autoStart.enableGuiAutoStart()));
    EXPECT_TRUE(autoStart.guiAutoStartEnabled());
    EXPECT_EQ(preferences.getBool("gui_autostart_enabled"), true);
    EXPECT_TRUE(loginItemAdded());
}

TEST_P(AutoStartStandaloneTest, LoginItemThatCannotBeAddedIsLoggedAndStillWanted) {
    setLoginItemPresent(false);
    AutoStartService& autoStart = standalone();
    if (GetParam().macOS)
        QFile::remove(fakes.path("osascript"));
    else
        touch(root.filePath("config/autostart")); // a file where the folder should be
    // Called without init(): unlike enable(), the login item's switch does not require it.
    EXPECT_FALSE(await(autoStart.enableGuiAutoStart()));
    EXPECT_FALSE(autoStart.guiAutoStartEnabled());
    // The wish and the result are kept apart: true is stored although the item could not be added.
    EXPECT_EQ(preferences.getBool("gui_autostart_enabled"), true);
    ASSERT_FALSE(logger.entries.isEmpty());
    EXPECT_TRUE(logger.entries.last().message.startsWith("⚠️ Error adding login item: "));
    EXPECT_EQ(logger.entries.last().level, LogLevel::warning);
}

TEST_P(AutoStartStandaloneTest, InstalledDefinitionNeedsNoPrompt) {
    setLoginItemPresent(true);
    AutoStartService& autoStart = standalone();
    // In place before init(), so the service starts out enabled and enable() has nothing to
    // install.
    touch(serviceManager->definitionPath());
    await(autoStart.init());
    EXPECT_TRUE(await(autoStart.enable()));
    EXPECT_FALSE(promptShown());
    EXPECT_TRUE(temporaryDirectoryIsEmpty());
    expectLastLine("🚀 Auto-start enabled", LogLevel::success);
}

// The definition reaches the system unchanged, through the administrator's shell, for a daemon
// path full of characters that mean something to a shell, AppleScript, XML or systemd.
TEST_P(AutoStartStandaloneTest, EnableInstallsTheDefinitionWithOnePrompt) {
    setLoginItemPresent(true);
    AutoStartService& autoStart = standalone();
    await(autoStart.init());
    // Only with RequestedBy::person may enable() show a prompt; the plain call in the next test
    // shows none.
    EXPECT_TRUE(await(autoStart.enable(RequestedBy::person)));
    EXPECT_TRUE(autoStart.isEnabled());

    const QString definition = serviceManager->definitionPath();
    // Compared byte for byte with freshly made text, so a character lost or doubled in quoting on
    // the way through the shell would show.
    EXPECT_EQ(readFile(definition), serviceManager->definitionText(serverPath, home).toUtf8());
    ASSERT_EQ(fakes.calls("cp").size(), 1);
    // The temporary path is the service's choice, so it is taken from the recorded copy and then
    // checked for name, folder and removal.
    const QString temporary = fakes.calls("cp")[0].value(0);
    EXPECT_EQ(fakes.calls("cp")[0], QStringList({temporary, definition}));
    EXPECT_EQ(QFileInfo(temporary).fileName(), serviceManager->definitionFileName());
    EXPECT_TRUE(temporary.startsWith(temporaryDirectory + "/"));
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_TRUE(temporaryDirectoryIsEmpty());
    EXPECT_EQ(fakes.calls("chmod"), QList<QStringList>({{"644", definition}}));
    // Owner and follow-up differ: root:wheel, launchctl enable and two firewall calls on macOS;
    // root:root, daemon-reload and then enable --now on Linux. Comparing whole lists fixes the
    // order of the calls and rules out extra ones.
    if (GetParam().macOS) {
        EXPECT_EQ(adminOsascriptCalls().size(), 1);
        EXPECT_EQ(fakes.calls("chown"), QList<QStringList>({{"root:wheel", definition}}));
        EXPECT_EQ(fakes.calls("launchctl"), QList<QStringList>({{"enable", "system/com.halvane.server"}}));
        EXPECT_EQ(fakes.calls("socketfilterfw"),
                  QList<QStringList>({{"--add", serverPath}, {"--unblockapp", serverPath}}));
    } else {
        EXPECT_EQ(fakes.calls("pkexec").size(), 1);
        EXPECT_EQ(fakes.calls("chown"), QList<QStringList>({{"root:root", definition}}));
        EXPECT_EQ(fakes.calls("systemctl"),
                  QList<QStringList>({{"daemon-reload"}, {"enable", "--now", "com.halvane.server.service"}}));
    }
    EXPECT_TRUE(
        logger.contains(GetParam().macOS ? "✅ macOS LaunchDaemon created" : "✅ Linux systemd unit created",
                        LogLevel::success));
    expectLastLine("🚀 Auto-start enabled", LogLevel::success);

    // Installed once, never asked again.
    fakes.clearCalls(adminProgram());
    // The definition is in place now, so even a person's request goes through without a second
    // prompt.
    EXPECT_TRUE(await(autoStart.enable(RequestedBy::person)));
    EXPECT_FALSE(promptShown());
}

// Only a press of Start asks: a hidden start, a restart on a new port or the second call of the
// same start leave the person alone.
TEST_P(AutoStartStandaloneTest, EnableThePersonDidNotAskForAsksNobody) {
    setLoginItemPresent(true);
    AutoStartService& autoStart = standalone();
    await(autoStart.init());
    EXPECT_FALSE(await(autoStart.enable()));
    EXPECT_FALSE(autoStart.isEnabled());
    EXPECT_FALSE(promptShown());
    EXPECT_FALSE(QFile::exists(serviceManager->definitionPath()));
    EXPECT_TRUE(logger.contains(
        QStringLiteral("⏸️ %1 not created: only a press of Start asks for an administrator")
            .arg(definitionName()),
        LogLevel::info));
}

TEST_P(AutoStartStandaloneTest, CancelledPromptLeavesNothingBehind) {
    setLoginItemPresent(true);
    AutoStartService& autoStart = standalone();
    await(autoStart.init());
    // What each system's prompt says and answers when the user cancels it.
    const QByteArray cancelled = GetParam().macOS
                                     ? "0:143: execution error: User canceled. (-128)\n"
                                     : "Error executing command as another user: Request dismissed\n";
    // An empty hook replaces the granting one, so the command is not run; the program only reports
    // the cancel, with exit code 1 for osascript or 126 for pkexec.
    fakes.setHook(adminProgram(), "");
    fakes.setStderr(adminProgram(), cancelled);
    fakes.setExitCode(adminProgram(), GetParam().macOS ? 1 : 126);

    EXPECT_FALSE(await(autoStart.enable(RequestedBy::person)));
    EXPECT_FALSE(autoStart.isEnabled());
    EXPECT_TRUE(promptShown());
    EXPECT_FALSE(QFile::exists(serviceManager->definitionPath()));
    EXPECT_TRUE(temporaryDirectoryIsEmpty());
    EXPECT_TRUE(logger.contains(
        QStringLiteral("⚠️ Failed to create %1: %2").arg(definitionName(), QString::fromUtf8(cancelled)),
        LogLevel::warning));
    expectLastLine("🚀 Auto-start enabled", LogLevel::success);
}

TEST_P(AutoStartStandaloneTest, PromptThatCannotRunIsLogged) {
    setLoginItemPresent(true);
    AutoStartService& autoStart = standalone();
    await(autoStart.init());
    // Removed after init(), which on macOS needs osascript to list the login items.
    QFile::remove(fakes.path(adminProgram()));
    EXPECT_FALSE(await(autoStart.enable(RequestedBy::person)));
    EXPECT_TRUE(temporaryDirectoryIsEmpty());
    // Searched for by its beginning: the rest is the system's own error text, and other lines may
    // follow it.
    const auto line = std::find_if(logger.entries.begin(), logger.entries.end(), [&](const auto& entry) {
        return entry.message.startsWith("⚠️ Error creating " + definitionName() + ": ");
    });
    ASSERT_NE(line, logger.entries.end());
    EXPECT_EQ(line->level, LogLevel::warning);
}

TEST_P(AutoStartStandaloneTest, NothingToInstallOutsideABundle) {
    setLoginItemPresent(true);
    build(OperationMode::standalone, GetParam().macOS);
    // build() has settled the mode from a proper bundle; now the path points outside one, and
    // make() builds the service again for it.
    executable = root.filePath("bin/halvane");
    AutoStartService& autoStart = make(GetParam().macOS);
    await(autoStart.init());
    EXPECT_FALSE(await(autoStart.enable(RequestedBy::person)));
    EXPECT_FALSE(promptShown());
}

TEST_F(AutoStartServiceTest, LinuxWithoutSystemdAsksNobody) {
    AutoStartService& autoStart = build(OperationMode::standalone, false);
    // build() created run/systemd/system, the sign that systemd runs the system. Removing it
    // before enable() makes the install stop ahead of the prompt.
    QDir(root.filePath("system/run")).removeRecursively();
    await(autoStart.init());
    EXPECT_FALSE(await(autoStart.enable(RequestedBy::person)));
    EXPECT_FALSE(promptShown());
    EXPECT_TRUE(logger.contains("⚠️ Error creating systemd unit: systemd does not run this system",
                                LogLevel::warning));
}

// Beside the unit, where polkit reads JavaScript rules: the rule that lets the installing user
// start and stop the unit later without a second prompt.
TEST_F(AutoStartServiceTest, LinuxInstallAddsThePolkitRuleForTheInstallingUser) {
    for (const bool rulesRead : {true, false}) {
        SCOPED_TRACE(rulesRead ? "polkit reads rules" : "an older polkit");
        // Clears the unit and rule of the pass before. It has to precede build(), which creates
        // the folders the install needs.
        QDir(root.filePath("system")).removeRecursively();
        fakes.clearCalls("cp");
        AutoStartService& autoStart = build(OperationMode::standalone, false);
        // The cast holds because build() was called with macOS false, which makes a
        // SystemdServiceManager.
        const auto& systemd = static_cast<const SystemdServiceManager&>(*serviceManager);
        if (rulesRead)
            QDir().mkpath(root.filePath("system/etc/polkit-1/rules.d"));
        await(autoStart.init());
        EXPECT_TRUE(await(autoStart.enable(RequestedBy::person)));
        // Without the rules folder no rule is written, and readFile() gives an empty array for the
        // missing file.
        EXPECT_EQ(readFile(systemd.polkitRulePath()),
                  rulesRead ? SystemdServiceManager::polkitRuleText(user).toUtf8() : QByteArray());
        // Two copies are the unit and the rule, one is the unit alone. The calls were cleared at
        // the start of the pass, so the count covers this pass only.
        EXPECT_EQ(fakes.calls("cp").size(), rulesRead ? 2 : 1);
        EXPECT_TRUE(temporaryDirectoryIsEmpty());
    }
}

// Runs each TEST_P once per form and ends its name in the form's, for example
// FirstRunAddsTheLoginItem/macOS.
INSTANTIATE_TEST_SUITE_P(Forms, AutoStartStandaloneTest,
                         testing::Values(Form{"macOS", true}, Form{"Linux", false}),
                         [](const testing::TestParamInfo<Form>& info) { return info.param.name; });

} // namespace
