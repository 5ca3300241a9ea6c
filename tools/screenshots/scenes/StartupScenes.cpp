// The settings popup with its start-up section: the open-at-login switch as it stands after the
// server's first start made the login entry.
#include "app/core/AppModeService.h"
#include "app/presentation/header/AppHeader.h"
#include "app/presentation/header/HeaderServices.h"
#include "app/services/autostart/AutoStartService.h"
#include "app/services/autostart/XdgAutostartGuiLoginItem.h"
#include "app/services/standalone/SystemdServiceManager.h"
#include "foundation/services/LoggerService.h"
#include "platform/BinaryMessenger.h"
#include "platform/MessageValue.h"
#include "platform/PreferencesStore.h"
#include "platform/ProcessRunner.h"
#include "platform/StandardMessageCodec.h"
#include "tools/screenshots/SceneRegistry.h"

#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Programs that do not exist: the embedded mode never runs one, and a picture must not either.
SystemPrograms nonePrograms() {
    const QString none = QStringLiteral("/nonexistent/halvane-screenshots");
    return {.pgrep = none,
            .osascript = none,
            .launchctl = none,
            .socketfilterfw = none,
            .pkexec = none,
            .sh = none,
            .systemctl = none,
            .cp = none,
            .chmod = none,
            .chown = none,
            .rm = none};
}

// The embedded mode's auto-start, living with `window`, over a temporary folder; the host answers
// that the login entry exists.
class OpensAtLogin : public QObject {
    QTemporaryDir _root;
    LoggerService _logger;
    QtPreferencesStore _preferences{_root.filePath("preferences.ini")};
    BinaryMessenger _messenger;
    SystemdServiceManager _serviceManager{_root.filePath("system"), nonePrograms()};
    XdgAutostartGuiLoginItem _loginItem{_root.filePath("config"), _root.filePath("Halvane Desktop")};
    QtProcessRunner _runner;
    AppModeService _appMode{_logger, _root.filePath("Halvane Desktop")};

public:
    explicit OpensAtLogin(QWidget* window)
        : QObject(window) {
        const QString channel = BinaryMessenger::channelName(
            QStringLiteral("halvane_desktop_app.LaunchAtStartupApi.launchAtStartupIsEnabled"), {});
        _messenger.setMessageHandler(channel, [](const QByteArray&, BinaryReply reply) {
            reply(StandardMessageCodec().encode(MessageValue::list({true})));
        });
    }
    AutoStartService autoStart{
        _logger,
        _appMode,
        _preferences,
        _messenger,
        _serviceManager,
        _loginItem,
        _runner,
        AutoStartService::Options{_root.filePath("Halvane Desktop"), _root.path(), _root.filePath("tmp")}};
    AppModeService& appMode() { return _appMode; }
};

const SceneRegistry::Registration registration({
    {"header-settings-popup-open-at-login",
     {935, 640},
     [](QWidget* w) {
         auto* world = new OpensAtLogin(w);
         HeaderServices services;
         services.autoStart = &world->autoStart;
         services.appMode = &world->appMode();
         auto* column = new QVBoxLayout(w);
         column->setContentsMargins(0, 0, 0, 0);
         auto* header = new AppHeader(std::move(services), w);
         column->addWidget(header);
         column->addStretch(1);
         w->show();
         w->layout()->activate();
         header->toggleSettings();
         return nullptr;
     }},
});

} // namespace
